/*
 * Holds the reason in one function-local static that the getter and the setter share.
 */
#include "core/DesktopNotificationState.h"

#include "support/NotificationCenter.h"

namespace {
QString &problem()
{
    static QString reason;
    return reason;
}
} // namespace

QString desktopNotificationProblem() { return problem(); }

void setDesktopNotificationProblem(const QString &reason)
{
    if (problem() == reason)
        return;
    // Stored before the post, so that observers reading it back get the new reason.
    problem() = reason;
    tq::NotificationCenter::defaultCenter().post(kCheckPerformedNotification);
}
