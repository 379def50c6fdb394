// vigilon: the disk-health monitor. `--headless` runs the monitor without a display (a server,
// a session without a tray); `--simulate FILE` monitors a simulated machine instead of this one.
#include "app/vigilon/Monitor.h"

#include "core/Defaults.h"
#include "core/SingleInstance.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Tamsel.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

namespace {

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: vigilon [--headless] [--simulate FILE [--time-scale N]]\n\n"
                 "  --headless        run the monitor without a window or tray icon\n"
                 "  --simulate FILE   monitor the simulated machine FILE describes instead of this computer\n"
                 "  --time-scale N    with --simulate: N simulated seconds pass per real second\n"
                 "  --version         print the version\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(tq::appName());
    QCoreApplication::setApplicationVersion(tq::appVersionString());

    MonitorOptions options;
    bool headless = false;
    double timeScale = 0;
    const QStringList args = app.arguments().mid(1);
    for (int k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a == QLatin1String("--headless")) {
            headless = true;
        } else if (a == QLatin1String("--simulate") && k + 1 < args.size()) {
            options.simulateFile = args[++k];
        } else if (a == QLatin1String("--time-scale") && k + 1 < args.size()) {
            bool ok = false;
            timeScale = args[++k].toDouble(&ok);
            if (!ok || !(timeScale > 0)) {
                std::fprintf(stderr, "vigilon: --time-scale takes a number above 0\n");
                return 1;
            }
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
    if (timeScale > 0 && options.simulateFile.isEmpty()) {
        std::fprintf(stderr, "vigilon: --time-scale is for a simulated machine (--simulate FILE)\n");
        return 1;
    }
    // The simulated machine's clock; every timer, delay and "now" of the monitor follows it,
    // to the end of the process (it is never deleted).
    if (timeScale > 0)
        tq::setMainLoop(new tq::ScaledMainLoop(timeScale));
    if (!headless)
        std::fprintf(stderr, "vigilon: the window and tray icon are not part of this build yet; running without them\n");

    registerDefaults();
    tq::Tamsel::create();

    // One monitor per user: a second start hands over to the running one and exits with 0.
    SingleInstance instance(tq::supportDirectory());
    QString claimError;
    switch (instance.claim(&claimError)) {
    case SingleInstance::Claim::Running: {
        qint64 pid = 0;
        QString why;
        if (instance.handOver(headless ? QStringLiteral("headless") : QStringLiteral("show"), &pid, &why))
            std::fprintf(stderr, "vigilon: Vigilon is already running for this user (process %lld); this start ends here\n", pid);
        else
            std::fprintf(stderr, "vigilon: Vigilon is already running for this user (process %lld) and did not answer (%s); this start ends here\n",
                         pid, qPrintable(why));
        return 0;
    }
    case SingleInstance::Claim::Failed:
        std::fprintf(stderr, "vigilon: cannot make sure that no other Vigilon runs for this user: %s\n", qPrintable(claimError));
        return 1;
    case SingleInstance::Claim::First:
        break;
    }
    QObject::connect(&instance, &SingleInstance::requested, [](const QString &request) {
        tq_log_level(kLogNotice, "Vigilon was started again (%@); this instance goes on running", request);
    });

    Monitor monitor;
    // Before the start, which reads files that may be slow: a stop during it is a stop too.
    installTerminationHandlers([&monitor](const QString &reason) { monitor.stop(reason); });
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
