// The monitor as a whole, without a window: defaults, the support folder, the log file, the
// history store, the platform, the checks and the controller, and a clean stop on SIGTERM and
// SIGINT. The tray application and `vigilon --headless` both run it.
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

struct MonitorOptions {
    QString simulateFile; // empty: the real machine
};

class Monitor : public QObject {
    Q_OBJECT
public:
    explicit Monitor(QObject *parent = nullptr);
    ~Monitor() override;

    // False (with the reason in *error) when the machine cannot be set up.
    bool start(const MonitorOptions &options, QString *error);
    // Saves the history and the settings.
    void stop();

    Vigilon *controller() const { return controller_.get(); }

private:
    std::unique_ptr<tq::Platform> machine_;
    std::unique_ptr<NotificationChannels> channels_;
    std::unique_ptr<ProblemDispatcher> dispatcher_;
    std::unique_ptr<EmailService> mail_;
    std::unique_ptr<EmailThresholdNotifier> thresholdMail_;
    std::unique_ptr<Vigilon> controller_;
};

// The four checks in the order smart, ioerror, raid, diskspace, each scheduled.
std::vector<std::unique_ptr<Check>> makeMonitorChecks();
// Ends the event loop with status 0 on SIGTERM and SIGINT, after calling onStop.
void installTerminationHandlers(std::function<void()> onStop);
