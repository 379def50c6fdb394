// vigilon: the disk-health monitor. Without options it is the tray application of the desktop
// session; `--headless` runs the same monitor without a display (a server, a session without a
// tray); `--simulate FILE` monitors a simulated machine instead of this one.
#include "app/vigilon/Monitor.h"

#include "core/Defaults.h"
#include "core/ReportHostInformation.h"
#include "core/SingleInstance.h"
#include "export/MetricsServer.h"
#include "history/Summaries.h"
#include "history/HistoryStore.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Memory.h"
#include "support/Tamsel.h"
#include "support/Translations.h"
#ifndef VIGILON_HEADLESS_ONLY
#include "ui/lifecycle/AppDelegate.h"
#include "ui/lifecycle/WindowScript.h"
#include "ui/panels/WidgetAlertPresenter.h"

#include <QApplication>
#endif
#include <QCoreApplication>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <climits>
#include <libgen.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: vigilon [--headless [--metrics-listen ADDRESS:PORT]] [--simulate FILE [--time-scale N]\n"
                 "               [--simulation-folder DIR | --real-files]] [--show-icon] [--window-script FILE]\n\n"
                 "  --headless        run the monitor without a window or tray icon\n"
                 "  --metrics-listen ADDRESS:PORT\n"
                 "                    serve the metrics at http://ADDRESS:PORT/metrics (Prometheus' text format);\n"
                 "                    PORT alone listens on 127.0.0.1\n"
                 "  --simulate FILE   monitor the simulated machine FILE describes instead of this computer\n"
                 "  --time-scale N    with --simulate: N simulated seconds pass per real second\n"
                 "  --simulation-folder DIR\n"
                 "                    with --simulate: keep the log, history and settings in DIR (default:\n"
                 "                    ~/.local/share/Vigilon/Simulated), apart from this user's real ones\n"
                 "  --real-files      with --simulate: use this user's real log, history and settings\n"
                 "  --show-icon       show Vigilon in the taskbar again when its settings hide every icon\n"
                 "                    (holding Alt while it starts does the same)\n"
                 "  --window-script FILE\n"
                 "                    drive the windows by the steps in FILE and print what they show (a test\n"
                 "                    interface; with QT_QPA_PLATFORM=offscreen it needs no display)\n"
                 "  --version         print the version\n");
}

struct Options {
    MonitorOptions monitor;
    bool headless = false;
    bool showIcon = false;
    double timeScale = 0;
    QString windowScript;
    QString simulationFolder;
    bool realFiles = false;
};

// Status 0: go on; otherwise the process's exit status (-1 for 0 after --help or --version).
int parse(int argc, char **argv, Options *options)
{
    for (int k = 1; k < argc; ++k) {
        const char *a = argv[k];
        if (!std::strcmp(a, "--headless")) {
            options->headless = true;
        } else if (!std::strcmp(a, "--show-icon")) {
            options->showIcon = true;
        } else if (!std::strcmp(a, "--window-script") && k + 1 < argc) {
            options->windowScript = QString::fromLocal8Bit(argv[++k]);
        } else if (!std::strcmp(a, "--simulate") && k + 1 < argc) {
            options->monitor.simulateFile = QString::fromLocal8Bit(argv[++k]);
        } else if (!std::strcmp(a, "--simulation-folder") && k + 1 < argc) {
            options->simulationFolder = QString::fromLocal8Bit(argv[++k]);
        } else if (!std::strcmp(a, "--real-files")) {
            options->realFiles = true;
        } else if (!std::strcmp(a, "--metrics-listen") && k + 1 < argc) {
            options->monitor.metricsListen = QString::fromLocal8Bit(argv[++k]);
            QString why;
            if (!metrics::parseListenAddress(options->monitor.metricsListen, &why)) {
                std::fprintf(stderr, "vigilon: --metrics-listen: %s\n", qPrintable(why));
                return 1;
            }
        } else if (!std::strcmp(a, "--time-scale") && k + 1 < argc) {
            bool ok = false;
            options->timeScale = QByteArray(argv[++k]).toDouble(&ok);
            if (!ok || !(options->timeScale > 0)) {
                std::fprintf(stderr, "vigilon: --time-scale takes a number above 0\n");
                return 1;
            }
        } else if (!std::strcmp(a, "--version")) {
            std::printf("%s %s\n", qPrintable(tq::appName()), qPrintable(tq::appVersionString()));
            return -1;
        } else if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            usage(stdout);
            return -1;
        } else {
            std::fprintf(stderr, "vigilon: unknown argument '%s'\n", a);
            usage(stderr);
            return 1;
        }
    }
    if (!options->windowScript.isEmpty() && options->headless) {
        std::fprintf(stderr, "vigilon: --window-script drives the windows, which --headless has none of\n");
        return 1;
    }
    if (options->timeScale > 0 && options->monitor.simulateFile.isEmpty()) {
        std::fprintf(stderr, "vigilon: --time-scale is for a simulated machine (--simulate FILE)\n");
        return 1;
    }
    if ((options->realFiles || !options->simulationFolder.isEmpty()) && options->monitor.simulateFile.isEmpty()) {
        std::fprintf(stderr, "vigilon: --simulation-folder and --real-files are for a simulated machine (--simulate FILE)\n");
        return 1;
    }
    if (options->realFiles && !options->simulationFolder.isEmpty()) {
        std::fprintf(stderr, "vigilon: --simulation-folder and --real-files exclude each other\n");
        return 1;
    }
    return 0;
}

// A simulated run keeps its log, history and settings in a folder of its own, so that a demo
// never writes into the user's real history; --real-files asks for the real ones.
bool useSimulationFolder(const Options &options)
{
    if (options.monitor.simulateFile.isEmpty() || options.realFiles)
        return true;
    const QString folder = options.simulationFolder.isEmpty() ? tq::supportDirectory() + QStringLiteral("/Simulated")
                                                              : QFileInfo(options.simulationFolder).absoluteFilePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vigilon: cannot create the simulation's folder %s\n", qPrintable(folder));
        return false;
    }
    tq::setFilesFolder(folder);
    return true;
}

// The simulated machine's clock; every timer, delay and "now" of the monitor follows it, to the
// end of the process (it is never deleted).
void useTimeScale(const Options &options)
{
    if (options.timeScale > 0)
        tq::setMainLoop(new tq::ScaledMainLoop(options.timeScale));
}

// After the event loop: work that ignored the stop still runs, and destructors would take its
// machine away from under it.
int finish(const Monitor &monitor, int status)
{
    if (!monitor.backgroundIdle()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

#ifndef VIGILON_HEADLESS_ONLY
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
#endif

// One monitor per user: a second start hands over to the running one and ends with status 0.
// Returns -1 when this process is the first, else its exit status.
int claimInstance(SingleInstance &instance, const QString &request)
{
    QString claimError;
    switch (instance.claim(&claimError)) {
    case SingleInstance::Claim::Running: {
        qint64 pid = 0;
        QString why;
        if (instance.handOver(request, &pid, &why))
            std::fprintf(stderr, "vigilon: Vigilon is already running for this user (process %lld); this start ends here\n", pid);
        else
            std::fprintf(stderr, "vigilon: Vigilon is already running for this user (process %lld) and did not answer (%s); this start ends here\n",
                         pid, qPrintable(why));
        return 0;
    }
    case SingleInstance::Claim::Failed:
        // A monitor that may run twice is better than none.
        std::fprintf(stderr, "vigilon: cannot make sure that no other Vigilon runs for this user (%s); running all the same\n",
                     qPrintable(claimError));
        break;
    case SingleInstance::Claim::First:
        break;
    }
    return -1;
}

// The main thread waits in Qt's own poll loop rather than GLib's: nothing on it needs a GLib
// context, and the monitor then maps less of GLib. Threads started later (the secret store's,
// whose Secret Service calls answer through a GLib context) get GLib's loop as before.
//
// Regular expressions are matched by PCRE2's interpreter: the monitor's patterns are short and
// its lines few, so the JIT's executable pages (about 130 kB resident) bought no time that shows
// (a status run of 256 simulated disks costs the same either way). Qt reads its switch once, at
// the first pattern it compiles, which is made here; neither switch is left to the programs the
// monitor starts.
std::unique_ptr<QCoreApplication> makeHeadlessApplication(int &argc, char **argv)
{
    const bool loopChosen = qEnvironmentVariableIsSet("QT_NO_GLIB");
    const bool jitChosen = qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT");
    if (!loopChosen)
        qputenv("QT_NO_GLIB", "1");
    if (!jitChosen) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
        QRegularExpression(QStringLiteral("^$")).optimize();
        qunsetenv("QT_ENABLE_REGEXP_JIT");
    }
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    if (!loopChosen)
        qunsetenv("QT_NO_GLIB");
    return app;
}

int runHeadless(int argc, char **argv, const Options &options)
{
    const std::unique_ptr<QCoreApplication> application = makeHeadlessApplication(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(tq::appName());
    QCoreApplication::setApplicationVersion(tq::appVersionString());
    tq::installTranslations(); // before the defaults: their table holds translated texts
    // First of all: a stop that comes while the monitor starts is a stop too (it runs once the
    // event loop does), not the end by the signal's default action.
    Monitor monitor;
    installTerminationHandlers([&monitor](const QString &reason) { monitor.stop(reason); });
    useTimeScale(options);
    registerDefaults();
    tq::Tamsel::create();
    installHostInformationForReports();

    SingleInstance instance(tq::supportDirectory());
    if (const int status = claimInstance(instance, QStringLiteral("headless")); status >= 0)
        return status;

    QString error;
    if (!monitor.start(options.monitor, &error)) {
        std::fprintf(stderr, "vigilon: %s\n", qPrintable(error));
        return 1;
    }
    return finish(monitor, app.exec());
}

#ifndef VIGILON_HEADLESS_ONLY
// `vigilon --headless` continues as vigilon-headless, the same program without the GUI
// libraries (a few megabytes less for a monitor that runs all the time). It sits beside us in
// the build tree and in <prefix>/libexec/vigilon when installed. Returns only when it is
// not there.
void becomeHeadlessProgram(char **argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = 0;
    const std::string dir = ::dirname(self);
    for (const std::string &candidate : {dir + "/vigilon-headless", dir + "/../libexec/vigilon/vigilon-headless"})
        if (::access(candidate.c_str(), X_OK) == 0)
            ::execv(candidate.c_str(), argv);
}

int runDesktop(int argc, char **argv, Options options)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(tq::appName());
    QApplication::setApplicationVersion(tq::appVersionString());
    QApplication::setDesktopFileName(tq::appBundleIdentifier());
    tq::installTranslations(); // before the defaults: their table holds translated texts
    Monitor monitor;
    installTerminationHandlers([&monitor](const QString &reason) {
        if (monitor.controller())
            monitor.stop(reason);
    });
    useTimeScale(options);
    registerDefaults();
    installWidgetAlertPresenter();
    tq::Tamsel::create();

    // Alt held while starting: the counterpart of a modifier key at launch elsewhere.
    options.showIcon = options.showIcon || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    SingleInstance instance(tq::supportDirectory());
    if (const int status = claimInstance(instance, options.showIcon ? QStringLiteral("show-icon") : QStringLiteral("show")); status >= 0)
        return status;

    AppDelegate::Hooks hooks;
    options.monitor.panels = true;
    hooks.startMonitor = [&monitor, &options]() -> Vigilon * {
        QString error;
        if (!monitor.start(options.monitor, &error)) {
            std::fprintf(stderr, "vigilon: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
            return nullptr;
        }
        return monitor.controller();
    };
    hooks.releaseInstance = [&instance] { instance.release(); };
    hooks.exit = [&monitor](int status) {
        if (monitor.controller())
            monitor.stop();
        QCoreApplication::exit(status);
    };
    AppDelegate delegate(hooks);
    delegate.statusItem()->setSummaryTexts([] { return recentTemperatureAttributes(HistoryStore::shared()); },
                                           [] { return recentSSDHealthAttributes(HistoryStore::shared()); });
    QObject::connect(&instance, &SingleInstance::requested, &delegate, &AppDelegate::handleRequest);
    delegate.init(options.showIcon);
    std::unique_ptr<WindowScript> script;
    if (!options.windowScript.isEmpty()) {
        script = std::make_unique<WindowScript>(delegate, hooks.exit);
        QString error;
        if (!script->load(options.windowScript, &error)) {
            std::fprintf(stderr, "vigilon: --window-script: %s\n", qPrintable(error));
            return 1;
        }
    }
    delegate.applicationDidFinishLaunching();
    if (script)
        script->start();
    return finish(monitor, app.exec());
}
#endif

} // namespace

// The usual soft limit of 1,024 descriptors is low for a resident program that serves an endpoint
// beside its checks: raised to the hard limit, though to no more than 65,536, since the drive
// tools inherit it and some close every descriptor up to it.
static void raiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int main(int argc, char **argv)
{
    tq::limitAllocatorArenas();
    Options options;
    if (const int status = parse(argc, argv, &options); status != 0)
        return status < 0 ? 0 : status;
    if (!useSimulationFolder(options))
        return 1;
    raiseDescriptorLimit();
#ifdef VIGILON_HEADLESS_ONLY
    options.headless = true;
#else
    if (options.headless)
        becomeHeadlessProgram(argv);
#endif
    if (options.headless)
        return runHeadless(argc, argv, options);
#ifndef VIGILON_HEADLESS_ONLY
    if (!hasDisplay()) {
        std::fprintf(stderr, "vigilon: there is no display to show the tray icon and windows on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set).\nStart it in a desktop session, or run the monitor without them: vigilon --headless\n");
        return 2;
    }
    return runDesktop(argc, argv, options);
#endif
}
