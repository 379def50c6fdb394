// drive_runs: what the S.M.A.R.T. check costs per drive on this computer, beside the drive tool
// alone. Runs the monitor's own check object (the registered S.M.A.R.T. check on this machine's
// platform, its disk list kept between device events as in the monitor) in a process of its own,
// so that process start-up is not counted, and times each run by the wall clock and by the CPU
// of the process and of every child it waited for (getrusage SELF + CHILDREN).
//
//   drive_runs measure REPS   every listed disk, REPS times each (after one warm-up run):
//                             smartctl -H, smartctl -a, the status run, the attribute collection
//   drive_runs measure REPS parts   also the parts of a run, and the drive tool with other arguments
//   drive_runs once           one status run of every listed disk (the boot-disk run and the
//                             other-disks run, as at the monitor's start) between two markers
//                             written to standard error ("@@run-begin", "@@run-end"), for a
//                             system-call count under strace -f
//
// The status run is the boot-disk run of the check: on a machine where only one disk is listed
// (tests/vm's bench mounts one drive at a time) it is that disk's run. The attribute collection
// ends with the history's save, as the monitor's does. Output: one line per measure and disk,
// "MEASURE NAME DEVICE REPS WALL-MEDIAN WALL-MEAN CPU-MEDIAN CPU-MEAN WALL-MIN WALL-MAX" (seconds).
#include "checks/SMARTCheck.h"
#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "disks/DriveToolRun.h"
#include "history/HistoryStore.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxMachine.h"
#include "support/DateFormat.h"
#include "support/Loop.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double wallNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// CPU of this process (all threads) and of every child it has waited for.
double cpuNow()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

struct Sample {
    double wall = 0;
    double cpu = 0;
};

Sample timed(const std::function<void()> &work)
{
    const double w0 = wallNow(), c0 = cpuNow();
    work();
    return {wallNow() - w0, cpuNow() - c0};
}

// The drive tool as a person types it: smartctl ARGUMENTS... DEVICE, its output discarded.
void runSmartctl(const QStringList &arguments, const QByteArray &device)
{
    std::vector<QByteArray> words{QByteArrayLiteral("smartctl")};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    words.push_back(device);
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv("/usr/sbin/smartctl", argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

void report(const char *measure, const QString &name, const QString &device, const std::vector<Sample> &samples)
{
    std::vector<double> walls, cpus;
    for (const Sample &s : samples) {
        walls.push_back(s.wall);
        cpus.push_back(s.cpu);
    }
    const auto [lo, hi] = std::minmax_element(walls.begin(), walls.end());
    std::printf("MEASURE %s %s %s %zu %.4f %.4f %.4f %.4f %.4f %.4f\n", measure, QString(name).replace(u' ', u'_').toUtf8().constData(),
                device.toUtf8().constData(), samples.size(), median(walls), mean(walls), median(cpus), mean(cpus), *lo, *hi);
    std::fflush(stdout);
}

void marker(const char *text)
{
    const ssize_t written = ::write(2, text, std::strlen(text));
    (void)written;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vigilon"));
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const int reps = args.value(1, QStringLiteral("10")).toInt();
    const bool parts = args.value(2) == u"parts";
    if ((mode != u"measure" && mode != u"once") || reps < 1) {
        std::fprintf(stderr, "usage: drive_runs measure REPS | drive_runs once\n");
        return 2;
    }

    // Settings of this run only; the history is the user's (the monitor's own file).
    QTemporaryDir scratch;
    tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(scratch.filePath(QStringLiteral("settings.plist"))));
    registerDefaults();
    const CheckDescription *smart = nullptr;
    for (const CheckDescription &check : checkRegistry()) {
        setDefaultInt(check.settingsKey("_enabled"), 0);
        if (QLatin1String(check.name) == QLatin1String("smart"))
            smart = &check;
    }
    if (!smart) {
        std::fprintf(stderr, "drive_runs: no S.M.A.R.T. check is registered\n");
        return 1;
    }
    setDefaultInt(smart->settingsKey("_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 0);
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 0); // collections only when this bench asks

    int exitStatus = 0;
    {
        tq::LinuxMachine machine;
        machine.startEvents(); // the disk list is kept between device events, as in the monitor
        tq::ScopedPlatform platform(machine);
        std::unique_ptr<Check> made = smart->make();
        auto &check = static_cast<SMARTCheck &>(*made);
        // The monitor's main loop (Qt's), so that nothing polls that the monitor does not.
        int performed = 0;
        const quint64 observer =
            tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [&performed] { ++performed; });
        const auto quiet = [] { return tq::suddenTerminationDisabledCount() == 0 && tq::waitForBackgroundWork(0); };
        // Runs the main loop until done() holds, looking every millisecond.
        const auto runUntil = [](const std::function<bool()> &done) {
            QEventLoop loop;
            QTimer look;
            look.setInterval(1);
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                if (done())
                    loop.quit();
            });
            look.start();
            loop.exec();
        };
        // The check's own first runs after its schedule is set up (the boot-disk and the other
        // disks' run): they find the history and the watch records as a running monitor has them.
        runUntil([&] { return performed >= 2 && quiet(); });

        const auto statusRun = [&] {
            const int before = performed;
            check.performCheck({});
            runUntil([&] { return performed > before && quiet(); });
        };
        const auto attributeRun = [&] {
            check.attributeCheck();
            runUntil(quiet);
            if (HistoryStore *history = HistoryStore::shared())
                history->saveAction(); // the monitor's save after a collection
        };

        const DiskList disks = ZuHostInformation::mountedHarddisks(true).value_or(DiskList());
        if (disks.isEmpty()) {
            std::fprintf(stderr, "drive_runs: no disk is listed (only disks with a mounted file system are)\n");
            exitStatus = 1;
        } else if (mode == u"once") {
            // The loop looks every 100 ms whether both runs have ended and no background work is
            // left (a few system calls each time), then waits 1.5 s more for the settings'
            // writer, which stores the watch records a moment after them.
            const auto runUntilEvery = [](int intervalMs, const std::function<bool()> &done) {
                QEventLoop loop;
                QTimer look;
                look.setInterval(intervalMs);
                QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                    if (done())
                        loop.quit();
                });
                look.start();
                loop.exec();
            };
            const int until = performed + 2;
            marker("@@run-begin\n");
            check.performCheck({});
            check.performCheck({{QStringLiteral("userInfo"), SMARTCheck::kModeOther}});
            runUntilEvery(100, [&] { return performed >= until && quiet(); });
            runUntilEvery(1500, [] { return true; });
            marker("@@run-end\n");
            std::fprintf(stderr, "drive_runs: one status run of %lld listed disks; %d run ends\n", static_cast<long long>(disks.size()),
                         performed - until + 2);
        } else {
            const DiskRecord &disk = disks.first();
            const int number = disk.value(kDiskNumberKey).toInt();
            const QString name = disk.value(kDiskNameKey).toString();
            const QString device = tq::platform().diskNames().driveToolDevice(number);
            const QByteArray path = device.toLocal8Bit();
            std::vector<Sample> health, all, status, attributes;
            for (int rep = 0; rep <= reps; ++rep) {
                const Sample h = timed([&] { runSmartctl({QStringLiteral("-H")}, path); });
                const Sample a = timed([&] { runSmartctl({QStringLiteral("-a")}, path); });
                const Sample s = timed(statusRun);
                const Sample c = timed(attributeRun);
                if (rep == 0)
                    continue; // the first of each: caches, the history's new names
                health.push_back(h);
                all.push_back(a);
                status.push_back(s);
                attributes.push_back(c);
            }
            report("smartctl-H", name, device, health);
            report("smartctl-a", name, device, all);
            report("status-run", name, device, status);
            report("attributes", name, device, attributes);
            if (parts) {
                // Where a run's time goes: the pass-through's summary status, the drive tool as the
                // check starts it for each use, and the tool with some of the check's arguments.
                const QList<std::pair<const char *, std::function<void()>>> pieces{
                    {"passthrough", [&] { queryDisk(number); }},
                    {"tool-watch", [&] { runDriveTool(number, DriveToolUse::WatchReading); }},
                    {"tool-all", [&] { runDriveTool(number, DriveToolUse::AllInformation); }},
                    {"smartctl-smart-on-a", [&] { runSmartctl({QStringLiteral("--smart=on"), QStringLiteral("-a")}, path); }},
                    {"smartctl-standby-a", [&] { runSmartctl({QStringLiteral("-n"), QStringLiteral("standby"), QStringLiteral("-a")}, path); }},
                    {"smartctl-drivedb-a", [&] { runSmartctl({QStringLiteral("--drivedb=/usr/share/smartmontools/drivedb.h"), QStringLiteral("-a")}, path); }},
                    {"smartctl-HAls",
                     [&] {
                         runSmartctl({QStringLiteral("-n"), QStringLiteral("standby"), QStringLiteral("-H"), QStringLiteral("-A"), QStringLiteral("-l"),
                                      QStringLiteral("error"), QStringLiteral("-l"), QStringLiteral("selftest")},
                                     path);
                     }},
                    {"smartctl-i", [&] { runSmartctl({QStringLiteral("-i")}, path); }},
                };
                for (const auto &[piece, work] : pieces) {
                    std::vector<Sample> samples;
                    for (int rep = 0; rep <= reps; ++rep) {
                        const Sample sample = timed(work);
                        if (rep > 0)
                            samples.push_back(sample);
                    }
                    report(piece, name, device, samples);
                }
            }
            if (disks.size() > 1)
                std::fprintf(stderr, "drive_runs: %lld disks are listed; the runs were of the first, %s\n", static_cast<long long>(disks.size()),
                             device.toLocal8Bit().constData());
        }
        tq::NotificationCenter::defaultCenter().removeObserver(observer);
        made.reset();
        runUntil(quiet);
    }
    HistoryStore::resetShared();
    tq::SettingsStore::resetShared();
    return exitStatus;
}
