// The monitor as a whole, without a window: defaults, the support folder, the log file, the
// history store, the platform, the checks and the controller, and a clean stop on SIGTERM,
// SIGINT and SIGHUP. The tray application and `vigilon --headless` both run it.
#pragma once

#include "core/ProblemNotifications.h"
#include "core/Vigilon.h"
#include "platform/Platform.h"

#include <QObject>
#include <QString>

#include <memory>

class HistoryStore;
class EmailService;
class EmailThresholdNotifier;
class ThresholdNotifier;
namespace metrics {
class MetricsExporter;
}

struct MonitorOptions {
    QString simulateFile; // empty: the real machine
    bool panels = false;  // problems and threshold crossings in panels (a desktop session)
    QString metricsListen; // "ADDRESS:PORT" of the /metrics endpoint; empty: none
};

class Monitor : public QObject {
    Q_OBJECT
public:
    explicit Monitor(QObject *parent = nullptr);
    ~Monitor() override;

    // False (with the reason in *error) when the machine cannot be set up.
    bool start(const MonitorOptions &options, QString *error);
    // Ends running programs, waits a few seconds for background work and the values it
    // measured, saves the history and the settings, and logs the "stopping" line with reason.
    void stop(const QString &reason = {});
    // After stop(): whether background work had ended. When it had not, the process must end
    // without running destructors (they would pull the machine from under that work).
    bool backgroundIdle() const { return backgroundIdle_; }

    Vigilon *controller() const { return controller_.get(); }
    metrics::MetricsExporter *metricsExporter() const { return exporter_.get(); }

private:
    static constexpr int kStopWaitMs = 6000; // a stuck program: 2 s of SIGTERM, then SIGKILL
    bool backgroundIdle_ = true;
    std::unique_ptr<tq::Platform> machine_;
    std::unique_ptr<NotificationChannels> channels_;
    std::unique_ptr<ProblemDispatcher> dispatcher_;
    std::unique_ptr<EmailService> mail_;
    std::unique_ptr<ThresholdNotifier> thresholdPanels_;
    std::unique_ptr<EmailThresholdNotifier> thresholdMail_;
    std::unique_ptr<Vigilon> controller_;
    std::unique_ptr<metrics::MetricsExporter> exporter_;
};

// SIGTERM, SIGINT and SIGHUP (a closed terminal) stop the monitor: onStop runs on the main
// thread with the signal's name, then the event loop ends with status 0. A stop that has not
// ended the process after watchdogSeconds ends it with status 0 from another thread. SIGPIPE
// is ignored. Install before anything slow starts.
void installTerminationHandlers(std::function<void(const QString &)> onStop, double watchdogSeconds = 15);
