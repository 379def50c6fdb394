/*
 * Takes one problem through two stages: the stored "problems" list is extended or emptied, then
 * each channel is tried in turn. A channel passes its switch for the check, then its repeat
 * policy, and only then is handed the filled-in texts. The date saved per check and channel after
 * a successful hand-over is what the policy reads next time, so channels hold back independently.
 * The logging channels at the end write log lines instead of delivering.
 */
#include "core/ProblemNotifications.h"

#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QPointer>

const QStringList &notificationChannelNames()
{
    static const QStringList names = {QStringLiteral("alert"), QStringLiteral("onscreen"), QStringLiteral("email"),
                                      QStringLiteral("launch")};
    return names;
}

bool repeatPolicyAllows(qint64 policy, const QDateTime &lastAnnouncement, const QDateTime &now, int lastStatus)
{
    // An invalid date counts as 1970, so a channel that has not announced yet passes the timed
    // policies.
    const QDateTime last = lastAnnouncement.isValid() ? lastAnnouncement : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const double since = double(last.msecsTo(now)) / 1000.0;
    switch (policy) {
    case 0: return true;
    // The comparison is strict: after an announcement at 10:00:00, exactly 11:00:00 gives 3600 and
    // is still refused, 11:00:01 passes.
    case 1: return since > 3600;
    case 2: return since > 7200;
    case 3: return since > 21600;
    // Announces on the change into the error state: refused while the status before this run was
    // already an error.
    case 4: return lastStatus != kStatusError;
    default: return false;
    }
}

void dispatchProblemNotifications(Check &check, const ProblemRecord &problem, NotificationChannels &channels)
{
    const QDateTime now = tq::tq_now();
    const QString name = check.checkDefaultsName();

    if (defaultInt(QStringLiteral("status_email")) != 0) {
        QVariantList stored = defaultArray(QStringLiteral("problems"));
        ProblemRecord withDate = problem;
        withDate.insert(QStringLiteral("DATE"), now);
        stored.append(withDate);
        setDefaultArray(QStringLiteral("problems"), stored);
    } else {
        // With the daily report off the list is emptied, so switching it on later does not bring
        // up old problems.
        setDefaultArray(QStringLiteral("problems"), {});
    }

    for (const QString &channel : notificationChannelNames()) {
        if (defaultInt(makeString("%@_notification_%@", name, channel)) == 0)
            continue;
        const qint64 policy = defaultInt(makeString("notification_interval_%@", channel));
        const QString lastKey = makeString("%@_last_notification_%@", name, channel);
        const QDateTime last = defaultDate(lastKey);
        const QString subject = Check::performPlaceholdReplacements(defaultString(QStringLiteral("email_subject")), &problem);
        const QString textKey = problem.value(kProblemTextKey).toString();
        // A record's own text key wins; without one, "smart" reads "smart_notification_text".
        const QString message = Check::performPlaceholdReplacements(
            defaultString(textKey.isEmpty() ? makeString("%@_notification_text", name) : textKey), &problem);
        const QString appendix = Check::performPlaceholdReplacements(defaultString(QStringLiteral("email_appendix")), &problem);
        if (!repeatPolicyAllows(policy, last, now, check.lastStatus()))
            continue;

        if (channel == QLatin1String("alert")) {
            // The action may outlive the check (the alert shows later): it must not run then.
            ProblemAction action = check.problemAction(problem);
            if (action) {
                // The guard turns null once the check is destroyed, and the button then does
                // nothing.
                action.run = [guard = QPointer<Check>(&check), run = std::move(action.run)] {
                    if (guard)
                        run();
                };
            }
            // Texts and action are copied into the delayed call, but channels is held by reference
            // and must outlive the delay.
            dispatch_after_main([&channels, subject, message, action] { channels.showAlert(subject, message, action); }, 0.1f);
        } else if (channel == QLatin1String("onscreen")) {
            if (!channels.postOnscreen(check, subject, message))
                continue;
        } else if (channel == QLatin1String("email")) {
            if (!channels.sendMail(subject, makeString("%@\n\n%@", message, appendix), 120, true))
                continue;
        } else {
            const QUrl target = defaultURL(QStringLiteral("notification_launch_url"));
            if (!channels.launch(target)) {
                tq_log_level(kLogError,
                             "Error: there is a disk problem and 'launch application' notification is switched on, but there was no success launching the selected application (Check: %@ Application: %@",
                             name, target.toString());
                continue;
            }
        }
        // Failed channels skip this by continue, so their next problem is not held back. The date
        // is per check, not per problem: under policy 1, a second problem of the same run is
        // refused here.
        setDefaultDate(lastKey, now);
    }
}

void LoggingNotificationChannels::showAlert(const QString &title, const QString &message, const ProblemAction &)
{
    tq_log_level(kLogNotice, "Alert: %@ - %@", title, message);
}

bool LoggingNotificationChannels::postOnscreen(Check &, const QString &title, const QString &message)
{
    tq_log_level(kLogNotice, "Notification: %@ - %@", title, message);
    // Returning true makes the dispatch record the date, so repeat policies apply to logged
    // notifications too.
    return true;
}

bool LoggingNotificationChannels::sendMail(const QString &subject, const QString &, double, bool)
{
    tq_log_level(kLogError, "Error: e-mail '%@' not sent: no e-mail delivery is available", subject);
    return false;
}

bool LoggingNotificationChannels::launch(const QUrl &application)
{
    tq_log_level(kLogError, "Error: launching %@ is not available", application.toString());
    return false;
}
