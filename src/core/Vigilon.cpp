/*
 * Owns the checks and condenses their results into one state and tooltip, and keeps the timers for
 * the e-mail test and the daily status mail. A notification from the checks leads to
 * checkPerformed(), which weighs their states and the health of the notification channels and then
 * emits stateChanged(). Settings changed by another program arrive through an observer, are moved
 * to the main thread and reach only the checks and timers they concern. The launch flags that
 * checkPerformed() reads are refreshed by verifyLaunchSettings(), so that has to run first.
 */
#include "core/Vigilon.h"

#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "core/DesktopNotificationState.h"
#include "core/LaunchTarget.h"
#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"

#include <QFileInfo>

// Without a mail object the built-in noMail_ stands in, so mail_ is never null and is used below
// without a test.
Vigilon::Vigilon(CheckFactory makeChecks, MonitorMail *mail, QObject *parent)
    : QObject(parent), mail_(mail ? mail : &noMail_)
{
    checks_ = makeChecks ? makeChecks() : std::vector<std::unique_ptr<Check>>();
    observer_ = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { checkPerformed(); });
    verifyLaunchSettings();
    mail_->calculateEmailStatus();
    scheduleInitialEmailCheck();
    tooltip_.clear();
    disks_.clear();
    changeStatusmailTime();
    // The queued call may run after this object is gone. The weak pointer holds no ownership, so
    // lock() then fails and the change is dropped.
    settingsObserver_ = tq::observeExternalSettingsChanges([alive = std::weak_ptr<bool>(alive_), this](const QStringList &keys) {
        dispatch_async_main([alive, this, keys] {
            if (alive.lock())
                settingsChangedElsewhere(keys);
        });
    });
}

Vigilon::~Vigilon()
{
    tq::stopObservingExternalSettingsChanges(settingsObserver_);
    tq::NotificationCenter::defaultCenter().removeObserver(observer_);
}

// The checks stay owned by checks_; callers must not delete the result and must expect nullptr for
// an unknown name.
Check *Vigilon::checkNamed(const QString &defaultsName) const
{
    for (const auto &c : checks_)
        if (c->checkDefaultsName() == defaultsName)
            return c.get();
    return nullptr;
}

void Vigilon::checkPerformed()
{
    int state = kStatusOK;
    for (const auto &c : checks_) {
        const int s = c->status();
        // A lower number is worse and 0 does not count. States 2, 1 and 0 give 1, provided the
        // check with 1 has its icon notification switched on.
        if (s != 0 && s < state && defaultInt(c->checkDefaultsName() + QStringLiteral("_notification_icon")) != 0)
            state = s;
    }
    QString tooltip;
    // Setup problems are looked at only when no check has raised the state, so they never cover up
    // a real problem.
    if (state == kStatusOK) {
        bool wantsMail = false;
        bool wantsLaunch = false;
        for (const auto &c : checks_) {
            const QString name = c->checkDefaultsName();
            if (defaultInt(name + QStringLiteral("_enabled")) == 0)
                continue;
            wantsMail |= defaultInt(name + QStringLiteral("_notification_email")) != 0;
            wantsLaunch |= defaultInt(name + QStringLiteral("_notification_launch")) != 0;
        }
        if (wantsLaunch && (!isLaunchConfigured_ || !isLaunchConfigurationValid_)) {
            tooltip = tq::localized(QStringLiteral("Configuration problem warning: target for launch notification no longer available.\n\n"));
            state = kStatusWarning;
        }
        if (wantsMail && (!mail_->isEmailConfigured() || !mail_->isEmailConfigurationValid())) {
            // Assigned, not appended: when launch target and mail are both unusable, the mail text
            // is the one shown.
            tooltip = tq::localized(QStringLiteral("Configuration problem warning: e-mail configuration no longer valid.\n\n"));
            state = kStatusWarning;
        }
    }
    // Desktop notifications that cannot be shown: said whatever the state, problems then open panels.
    bool wantsOnscreen = false;
    for (const auto &c : checks_) {
        const QString name = c->checkDefaultsName();
        wantsOnscreen |= defaultInt(name + QStringLiteral("_enabled")) != 0 && defaultInt(name + QStringLiteral("_notification_onscreen")) != 0;
    }
    if (wantsOnscreen && !desktopNotificationProblem().isEmpty()) {
        tooltip += makeLocalizedString("Desktop notifications cannot be shown (%@): problems open a panel instead.\n\n",
                                           desktopNotificationProblem());
        // Only an OK state is raised to a warning; an error found above stays an error.
        if (state == kStatusOK)
            state = kStatusWarning;
    }
    // Stored before the signal, so that a slot asking for state or tooltip gets the new values.
    // The signal goes out after every run, even when nothing changed.
    state_ = state;
    tooltip_ = tooltip;
    emit stateChanged(state_);
}

void Vigilon::checkEnabledChanged(const QString &name)
{
    if (Check *check = checkNamed(name))
        check->checkEnabledChanged();
}

void Vigilon::checkIntervalChanged(const QString &name)
{
    if (Check *check = checkNamed(name))
        check->checkIntervalChanged();
}

void Vigilon::settingsChangedElsewhere(const QStringList &keys)
{
    // Collects the keys acted upon, for the log line at the end; other keys are ignored silently.
    QStringList relevant;
    for (const auto &check : checks_) {
        const QString name = check->checkDefaultsName();
        const QString enabledKey = name + QStringLiteral("_enabled");
        QStringList scheduleKeys{name + QStringLiteral("_interval")};
        // A check's other schedules are set up with its main one.
        if (const CheckDescription *description = checkDescription(name))
            for (const char *key : description->scheduleKeys)
                scheduleKeys.append(QString::fromLatin1(key));
        bool reschedule = false;
        for (const QString &key : std::as_const(scheduleKeys))
            if (keys.contains(key)) {
                relevant.append(key);
                reschedule = true;
            }
        // The enabled key wins: if a check's "_enabled" and "_interval" both changed, only
        // checkEnabledChanged() runs and the schedule is not set up twice.
        if (keys.contains(enabledKey)) {
            relevant.append(enabledKey);
            check->checkEnabledChanged(); // sets the schedule up again as well
        } else if (reschedule) {
            check->checkIntervalChanged();
        }
    }
    if (keys.contains(QStringLiteral("status_email")) || keys.contains(QStringLiteral("status_email_time"))) {
        relevant.append(QStringLiteral("status_email"));
        changeStatusmailTime();
    }
    if (keys.contains(QStringLiteral("notification_launch_url"))) {
        relevant.append(QStringLiteral("notification_launch_url"));
        verifyLaunchSettings();
        // Evaluated again at once, so that a launch warning appears or goes without waiting for
        // the next check.
        checkPerformed();
    }
    if (!relevant.isEmpty())
        tq_log_level(kLogNotice, "Settings changed by another program, applied: %@", relevant.join(QStringLiteral(", ")));
}

void Vigilon::verifyLaunchSettings()
{
    const LaunchTarget target = configuredLaunchTarget();
    // Configured and valid are separate: a local file that is not usable keeps its name in the
    // description, but checkPerformed() warns about it.
    isLaunchConfigured_ = target.url.isLocalFile();
    isLaunchConfigurationValid_ = target.state == LaunchTarget::Usable;
    // completeBaseName() drops only the last suffix, so "backup.daily.sh" reads 'backup.daily'.
    launchDescription_ = isLaunchConfigured_ ? makeString("'%@'", QFileInfo(target.path).completeBaseName())
                                             : tq::localized(QStringLiteral("N/A"));
}

void Vigilon::refreshDisks()
{
    // Without a platform the previous list stays; a query that gives no list empties it.
    if (!tq::hasPlatform())
        return;
    const auto list = ZuHostInformation::mountedHarddisks(true);
    disks_ = list ? *list : QList<QVariantMap>();
}

void Vigilon::scheduleInitialEmailCheck()
{
    // No test is planned when verification is off or when no enabled check sends mail.
    if (defaultInt(QStringLiteral("verify_settings")) == 0)
        return;
    int wanted = 0;
    for (const auto &check : checks_) {
        const QString n = check->checkDefaultsName();
        if (defaultInt(n + QStringLiteral("_enabled")) != 0 && defaultInt(n + QStringLiteral("_notification_email")) != 0)
            ++wanted;
    }
    if (wanted == 0)
        return;
    QDateTime last = defaultDate(QStringLiteral("lastTestDate"));
    // Never tested counts as tested in 1970, which makes the test overdue.
    if (!last.isValid())
        last = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QDateTime due = last.addSecs(qint64(intervalSeconds(QStringLiteral("verify_settings_interval"), IntervalUnit::Day)));
    // With the last test 2 days ago and an interval of 7 days, the delay is 5 days, or 432000
    // seconds. An overdue test gives a negative difference and runs after 10 seconds.
    const double delay = std::max(10.0, double(tq::tq_now().msecsTo(due)) / 1000.0);
    log_to_prefs(makeString("performEmailCheck. - scheduling next: %f", delay));
    scheduleEmailCheck(delay);
}

void Vigilon::scheduleEmailCheck(double delaySeconds)
{
    emailCheckTimer_ = tq::Timer(delaySeconds, 0, [this] { mail_->performEmailCheck(); });
}

void Vigilon::changeStatusmailTime()
{
    // Both the old timer and a pending retry are cancelled first, so that repeated calls do not
    // leave two schedules running.
    if (statusEmailTimer_) {
        statusEmailTimer_->invalidate();
        statusEmailTimer_.reset();
    }
    statusMailRetry_.invalidate();
    if (defaultInt(QStringLiteral("status_email")) != 0) {
        const QDateTime now = tq::tq_now().toLocalTime();
        const QDateTime midnight(now.date(), QTime(0, 0), Qt::LocalTime);
        QDateTime due = midnight.addSecs(defaultInt(QStringLiteral("status_email_time")) * 3600);
        // A time already past or at most a minute away moves on by a day. With the hour set to 7,
        // 06:30 gives today at 07:00, but 06:59:30 gives tomorrow.
        if (now.msecsTo(due) <= 60000)
            due = due.addSecs(86400);
        // The second callback does not reschedule directly, since changeStatusmailTime() destroys
        // the timer that is calling it. A separate timer does so 60 seconds later and works out
        // the due time afresh.
        statusEmailTimer_ = std::make_unique<ZuCorrectTimer>(
            due, [this] { mail_->sendStatusMail(); },
            [this] { statusMailRetry_ = tq::Timer(60, 0, [this] { changeStatusmailTime(); }); });
    }
    // Emitted even when the status mail is switched off, as that is a change too.
    emit emailConfigurationChanged();
}

QString Vigilon::version() const
{
    return makeString("Version: %@", tq::appVersionString());
}

QString Vigilon::build() const
{
    return makeString("%@ %i", tq::localized(QStringLiteral("Build:")), 1);
}
