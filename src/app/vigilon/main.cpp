// vigilon: the disk-health monitor. `--headless` runs the monitor without a display (a server,
// a session without a tray); `--simulate FILE` monitors a simulated machine instead of this one.
#include "app/vigilon/Monitor.h"

#include "core/Defaults.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Tamsel.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

namespace {

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: vigilon [--headless] [--simulate FILE]\n\n"
                 "  --headless        run the monitor without a window or tray icon\n"
                 "  --simulate FILE   monitor the simulated machine FILE describes instead of this computer\n"
                 "  --version         print the version\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(tq::appName());
    QCoreApplication::setApplicationVersion(tq::appVersionString());
    // First of all: a stop that comes while the monitor starts is a stop too (it runs once the
    // event loop does), not the end by the signal's default action.
    Monitor monitor;
    installTerminationHandlers([&monitor](const QString &reason) { monitor.stop(reason); });

    MonitorOptions options;
    bool headless = false;
    const QStringList args = app.arguments().mid(1);
    for (int k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a == QLatin1String("--headless")) {
            headless = true;
        } else if (a == QLatin1String("--simulate") && k + 1 < args.size()) {
            options.simulateFile = args[++k];
        } else if (a == QLatin1String("--version")) {
            std::printf("%s %s\n", qPrintable(tq::appName()), qPrintable(tq::appVersionString()));
            return 0;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vigilon: unknown argument '%s'\n", qPrintable(a));
            usage(stderr);
            return 1;
        }
    }
    if (!headless)
        std::fprintf(stderr, "vigilon: the window and tray icon are not part of this build yet; running without them\n");

    registerDefaults();
    tq::Tamsel::create();

    QString error;
    if (!monitor.start(options, &error)) {
        std::fprintf(stderr, "vigilon: %s\n", qPrintable(error));
        return 1;
    }
    const int status = app.exec();
    if (!monitor.backgroundIdle()) {
        // Work that ignored the stop still runs: destructors would take its machine away.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
