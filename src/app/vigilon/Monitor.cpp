#include "app/vigilon/Monitor.h"

#include "app/vigilon/DesktopChannels.h"

#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "export/MetricsExporter.h"
#include "history/HistoryStore.h"
#include "history/Thresholds.h"
#include "mail/EmailService.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/DateFormat.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Memory.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Monitor::Monitor(QObject *parent) : QObject(parent) {}

Monitor::~Monitor()
{
    exporter_.reset();
    controller_.reset();
    setThresholdNotifier(nullptr);
    EmailService::setShared(nullptr);
    setCheckDelegate(nullptr);
    if (machine_)
        tq::setPlatform(nullptr);
}

bool Monitor::start(const MonitorOptions &options, QString *error)
{
    if (options.simulateFile.isEmpty()) {
        auto real = std::make_unique<tq::LinuxMachine>();
        // Mounts, sleep and wake: the I/O-error check and the daily report's timer follow them.
        real->startEvents();
        machine_ = std::move(real);
    } else {
        QString why;
        auto simulated = tq::sim::SimulatedMachine::load(options.simulateFile, &why);
        if (!simulated) {
            *error = makeString("the simulated machine %@ cannot be used: %@", options.simulateFile, why);
            return false;
        }
        machine_ = std::move(simulated);
    }
    tq::setPlatform(machine_.get());

    tq_log_enablecapturetofile(tq::supportDirectory() + QStringLiteral("/Vigilon.log"), 26214400, kLogNotice);
    tq_log_level(kLogNotice, "%@ %@ starting (%@)", tq::appName(), tq::appVersionString(),
                 options.simulateFile.isEmpty()   ? QStringLiteral("this machine")
                 : tq::filesFolder().isEmpty() ? makeString("simulated machine %@, with this user's real log, history and settings",
                                                            options.simulateFile)
                                               : makeString("simulated machine %@; its log, history and settings are in %@, apart "
                                                            "from the real ones",
                                                            options.simulateFile, tq::filesFolder()));

    // The purge waits until the first checks have run; then it comes once a day.
    if (HistoryStore *history = HistoryStore::shared())
        history->startMaintenance(300);

    channels_ = std::make_unique<DesktopChannels>(options.panels);
    dispatcher_ = std::make_unique<ProblemDispatcher>(*channels_);
    dispatcher_->onSaveHistory = [] {
        if (HistoryStore *history = HistoryStore::shared())
            history->saveAction();
    };
    setCheckDelegate(dispatcher_.get());

    EmailService::upgradeEmailSettings();
    EmailService::accessEmailPassword();
    mail_ = std::make_unique<EmailService>([] { return HistoryStore::shared(); });
    EmailService::setShared(mail_.get());
    if (options.panels)
        thresholdPanels_ = std::make_unique<PanelThresholdNotifier>();
    thresholdMail_ = std::make_unique<EmailThresholdNotifier>(*mail_, thresholdPanels_.get());
    setThresholdNotifier(thresholdMail_.get());

    controller_ = std::make_unique<Vigilon>(makeRegisteredChecks, mail_.get());
    mail_->setController(controller_.get());
    exporter_ = std::make_unique<metrics::MetricsExporter>(*controller_);
    if (!options.metricsListen.isEmpty()) {
        QString why;
        const auto where = metrics::parseListenAddress(options.metricsListen, &why);
        if (!where) {
            *error = makeString("--metrics-listen: %@", why);
            return false;
        }
        exporter_->startEndpoint(*where);
    }
    connect(controller_.get(), &Vigilon::stateChanged, this, [](int state) {
        tq::returnFreeMemorySoon(); // a check run is done
        static int last = -1;
        if (state != last)
            tq_log_level(kLogNotice, "Status: %@", state == 1 ? QStringLiteral("error") : state == 2 ? QStringLiteral("warning") : QStringLiteral("O.K."));
        last = state;
    });
    return true;
}

void Monitor::stop(const QString &reason)
{
    // Drive tools and other programs are ended now (a stuck one is killed after a grace
    // period) and none starts any more, so that the work waiting for them finishes; what it
    // measured reaches the history through the main thread while we wait here.
    tq::stopAllPrograms();
    QElapsedTimer waited;
    waited.start();
    while ((tq::suddenTerminationDisabledCount() > 0 || !tq::waitForBackgroundWork(0)) && waited.elapsed() < kStopWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    backgroundIdle_ = tq::waitForBackgroundWork(0);
    if (HistoryStore *history = HistoryStore::shared())
        history->applicationShouldTerminate();
    if (!backgroundIdle_)
        tq_log_level(kLogError, "Error: background work did not end within %i seconds; Vigilon ends without waiting for it",
                     kStopWaitMs / 1000);
    tq_log_level(kLogNotice, "%@ stopping%@", tq::appName(), reason.isEmpty() ? QString() : makeString(" (%@)", reason));
    tq_defaults_synchronize();
    if (machine_)
        machine_->prepareForExit();
}

namespace {
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_signal = 0;

void onSignal(int number)
{
    g_signal = number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(number);
    }
}
} // namespace

void installTerminationHandlers(std::function<void(const QString &)> onStop, double watchdogSeconds)
{
    // A reader that went away (a closed terminal, a pipe into `head`) is a failed write, not
    // the end of the monitor.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    // The handler never blocks; the thread below blocks on the read end.
    ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    // The signal is taken by a thread of its own, not by the main loop: the stop is handed to
    // the main thread, and when that does not end the process in time (a main thread stuck
    // in a call, background work that ignores the stop), the watchdog ends it.
    std::thread([onStop = std::move(onStop), watchdogSeconds] {
        char byte;
        while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const QString name = signalName(g_signal);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [onStop, name] {
            onStop(name);
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::duration<double>(watchdogSeconds));
        tq_log_level(kLogError, "Error: %@ did not stop within %i seconds after %@; ending it now", tq::appName(),
                     int(watchdogSeconds), name);
        tq_log_level(kLogNotice, "%@ stopping (%@)", tq::appName(), name);
        ::_exit(0);
    }).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}
