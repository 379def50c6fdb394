#include "app/vigilon/Monitor.h"

#include "app/vigilon/DesktopChannels.h"

#include "core/Defaults.h"
#include "history/HistoryStore.h"
#include "history/Thresholds.h"
#include "mail/EmailService.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/DateFormat.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Monitor::Monitor(QObject *parent) : QObject(parent) {}

Monitor::~Monitor()
{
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
                 options.simulateFile.isEmpty() ? QStringLiteral("this machine") : makeString("simulated machine %@", options.simulateFile));

    if (HistoryStore *history = HistoryStore::shared())
        history->purgeEntries();

    channels_ = std::make_unique<DesktopChannels>();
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
    thresholdMail_ = std::make_unique<EmailThresholdNotifier>(*mail_);
    setThresholdNotifier(thresholdMail_.get());

    controller_ = std::make_unique<Vigilon>(makeMonitorChecks, mail_.get());
    mail_->setController(controller_.get());
    connect(controller_.get(), &Vigilon::stateChanged, this, [](int state) {
        static int last = -1;
        if (state != last)
            tq_log_level(kLogNotice, "Status: %@", state == 1 ? QStringLiteral("error") : state == 2 ? QStringLiteral("warning") : QStringLiteral("O.K."));
        last = state;
    });
    return true;
}

void Monitor::stop()
{
    // A run in progress gets a moment to finish what it writes.
    QElapsedTimer waited;
    waited.start();
    while (tq::suddenTerminationDisabledCount() > 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    tq::waitForBackgroundWork(5);
    if (HistoryStore *history = HistoryStore::shared())
        history->applicationShouldTerminate();
    tq_log_level(kLogNotice, "%@ stopping", tq::appName());
    tq_defaults_synchronize();
}

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void installTerminationHandlers(std::function<void()> onStop)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onStop = std::move(onStop), notifier] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        notifier->setEnabled(false);
        onStop();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
