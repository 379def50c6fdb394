// A program that misbehaves on request, for the tests of external-program handling. The
// arguments are steps, done in order:
//
//   out TEXT          write TEXT to standard output
//   err TEXT          write TEXT to standard error
//   raw HEX           write the bytes given in hex to standard output (invalid UTF-8, NUL)
//   bytes N           write N bytes ('x', a line break every 64) to standard output
//   sleep SECONDS     sleep (fractions allowed)
//   ignore-term       ignore SIGTERM from now on
//   hang              sleep until killed
//   crash             abort()
//   spawn-child SECONDS TEXT
//                     fork a child that keeps standard output open, sleeps, writes TEXT and
//                     exits; this program goes on at once
//   exit N            exit with status N
//   cwd               write the working directory to standard output
//   pad ANYTHING      nothing (room for long argument lists)
//
// Without an exit step the program exits with status 0 after the last step.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

namespace {

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::exit(120);
        }
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void sleepSeconds(double seconds)
{
    timespec t{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    std::exit(121);
}

[[noreturn]] void usage(const char *step)
{
    std::fprintf(stderr, "task_helper: bad step '%s'\n", step);
    std::exit(122);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        auto next = [&]() -> const char * {
            if (i + 1 >= argc)
                usage(step.c_str());
            return argv[++i];
        };
        if (step == "out") {
            writeText(STDOUT_FILENO, next());
        } else if (step == "err") {
            writeText(STDERR_FILENO, next());
        } else if (step == "raw") {
            const std::string hex = next();
            std::string bytes;
            for (size_t k = 0; k + 1 < hex.size(); k += 2)
                bytes.push_back(char(hexValue(hex[k]) * 16 + hexValue(hex[k + 1])));
            writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
        } else if (step == "bytes") {
            const long count = std::atol(next());
            std::string block(64 * 1024, 'x');
            for (size_t k = 63; k < block.size(); k += 64)
                block[k] = '\n';
            for (long written = 0; written < count;) {
                const size_t n = size_t(std::min<long>(count - written, long(block.size())));
                writeAll(STDOUT_FILENO, block.data(), n);
                written += long(n);
            }
        } else if (step == "sleep") {
            sleepSeconds(std::atof(next()));
        } else if (step == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (step == "hang") {
            for (;;)
                ::pause();
        } else if (step == "crash") {
            std::abort();
        } else if (step == "spawn-child") {
            const double seconds = std::atof(next());
            const char *text = next();
            if (::fork() == 0) {
                sleepSeconds(seconds);
                writeText(STDOUT_FILENO, text);
                std::_Exit(0);
            }
        } else if (step == "exit") {
            return std::atoi(next());
        } else if (step == "cwd") {
            char path[4096];
            if (!::getcwd(path, sizeof path))
                std::exit(123);
            writeText(STDOUT_FILENO, path);
        } else if (step == "pad") {
            next();
        } else {
            usage(step.c_str());
        }
    }
    return 0;
}
