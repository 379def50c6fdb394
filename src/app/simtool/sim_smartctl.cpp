// Stand-in for smartctl on the simulated machine. Called with smartctl's arguments
//   --tolerance=permissive --drivedb=TABLE --smart=on ARGUMENTS... DEVICE
// it looks up DEVICE and ARGUMENTS in TABLE (written by the simulated machine: one answer per
// line, tab-separated: device or "*", arguments joined by blanks, exit status, seconds to sleep,
// hang 0/1, output file), prints the output file, then sleeps or hangs as asked and exits with
// the status. Without an answer it prints what smartctl prints for a missing device.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

static std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

int main(int argc, char **argv)
{
    std::string table;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--drivedb=", 0) == 0)
            table = arg.substr(10);
        else if (arg.rfind("--tolerance=", 0) != 0 && arg.rfind("--smart=", 0) != 0)
            rest.push_back(arg);
    }
    if (rest.empty()) {
        std::fprintf(stdout, "smartctl: no device given\n");
        return 1;
    }
    const std::string device = rest.back();
    rest.pop_back();
    std::string arguments;
    for (const std::string &a : rest)
        arguments += (arguments.empty() ? "" : " ") + a;

    std::ifstream answers(table);
    std::string line;
    while (std::getline(answers, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() < 6 || (f[0] != "*" && f[0] != device) || f[1] != arguments)
            continue;
        std::ifstream output(f[5], std::ios::binary);
        std::cout << output.rdbuf();
        std::cout.flush();
        const double seconds = std::atof(f[3].c_str());
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (f[4] == "1")
            for (;;)
                pause();
        return std::atoi(f[2].c_str());
    }
    std::fprintf(stdout, "smartctl 7.3 2022-02-28 r5338 (simulated)\n\nSmartctl open device: %s failed: No such device\n", device.c_str());
    return 2;
}
