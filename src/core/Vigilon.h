// The monitor controller: owns the checks, combines their states into the one state the
// status icon shows (with the configuration warnings of the e-mail and launch channels),
// schedules the periodic e-mail check and the daily status e-mail, and keeps the disk list.
#pragma once

#include "core/Check.h"
#include "core/ZuCorrectTimer.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// The e-mail side the controller relies on; the e-mail subsystem provides the real one.
class MonitorMail {
public:
    virtual ~MonitorMail() = default;
    // Recomputes the e-mail status; the two flags below read its result.
    virtual void calculateEmailStatus() {}
    virtual bool isEmailConfigured() const { return false; }
    virtual bool isEmailConfigurationValid() const { return false; }
    // The periodic test of the e-mail settings; it schedules its own next run.
    virtual void performEmailCheck() {}
    // The daily status e-mail; calls Vigilon::changeStatusmailTime() when done.
    virtual void sendStatusMail() {}
};

class Vigilon : public QObject {
    Q_OBJECT
    Q_PROPERTY(int state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY stateChanged)

public:
    using CheckFactory = std::function<std::vector<std::unique_ptr<Check>>()>;

    // makeChecks creates the checks (each schedules itself; makeRegisteredChecks() in the
    // program). mail may be nullptr: no e-mail delivery is available.
    Vigilon(CheckFactory makeChecks, MonitorMail *mail, QObject *parent = nullptr);
    ~Vigilon() override;

    const std::vector<std::unique_ptr<Check>> &checks() const { return checks_; }
    Check *checkNamed(const QString &defaultsName) const;

    // The combined state 1, 2 or 3 of the last aggregation, and the configuration warning.
    int state() const { return state_; }
    QString tooltip() const { return tooltip_; }

    void checkPerformed();
    // The check of that name follows its switch or its schedule settings.
    void checkEnabledChanged(const QString &name);
    void checkIntervalChanged(const QString &name);
    // Settings another program changed while the monitor runs (`vigilon-defaults write`): the
    // same operations follow as when the window changes them.
    void settingsChangedElsewhere(const QStringList &keys);

    void verifyLaunchSettings();
    bool isLaunchConfigured() const { return isLaunchConfigured_; }
    bool isLaunchConfigurationValid() const { return isLaunchConfigurationValid_; }
    QString launchDescription() const { return launchDescription_; }

    void refreshDisks();
    QList<QVariantMap> disks() const { return disks_; }

    void changeStatusmailTime();
    const ZuCorrectTimer *statusEmailTimer() const { return statusEmailTimer_.get(); }
    // Schedules the next periodic e-mail check after the given delay (the e-mail part calls it
    // after each check with the configured interval).
    void scheduleEmailCheck(double delaySeconds);
    QDateTime nextEmailCheck() const { return emailCheckTimer_.fireDate(); }

    QString version() const;
    QString build() const;

signals:
    // The state changed or was recomputed; the status icon shows it.
    void stateChanged(int state);
    void emailConfigurationChanged();

private:
    void scheduleInitialEmailCheck();

    MonitorMail *mail_;
    MonitorMail noMail_;
    quint64 settingsObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::unique_ptr<Check>> checks_;
    quint64 observer_ = 0;
    int state_ = kStatusOK;
    QString tooltip_;
    bool isLaunchConfigured_ = false;
    bool isLaunchConfigurationValid_ = false;
    QString launchDescription_;
    QList<QVariantMap> disks_;
    std::unique_ptr<ZuCorrectTimer> statusEmailTimer_;
    tq::Timer emailCheckTimer_;
    tq::Timer statusMailRetry_;
};
