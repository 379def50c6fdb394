/*
 * Shows alerts and check messages on the desktop and routes the clicks that come back to whoever
 * is waiting for them. Both showAlert without panels and postOnscreen go through notify, which
 * hands back the id the server gave the notification; offered_ keeps a problem's action under that
 * id, posted_ the check. The two D-Bus slots look the id up and drop the entry once it is used or
 * the notification closes. With panels, showAlert asks directly and needs no id, and postOnscreen
 * can fall back to a panel.
 */
#include "app/vigilon/DesktopChannels.h"

#include "core/DesktopNotificationState.h"
#include "mail/EmailService.h"
#include "platform/DesktopEntry.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"
#include "support/Text.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {
// Also passed as the interface name, which is the same string in this protocol.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopChannels::DesktopChannels(bool panels, QObject *parent) : QObject(parent), panels_(panels)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slots are found by these strings at run time, so a change to a slot's parameters
        // must be repeated here; otherwise connect fails without a compile error.
        connected_ = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
}

// A computer without a desktop (a server, a console session) fails every notification the same
// way: the reason is logged as an error once, and again only when it changes.
void DesktopChannels::notifyFailed(const QString &reason)
{
    // Compared before the next line overwrites the old reason: failures A, A, B are logged as
    // error, debug, error. A success in between clears the reason, so the same failure then counts
    // as new.
    const bool repeated = reason == lastNotifyFailure_;
    lastNotifyFailure_ = reason;
    tq_log_level(repeated ? kLogDebug : kLogError, "Error: no desktop notification: %@", reason);
    setDesktopNotificationProblem(reason);
}

// Returns true only when the server accepted the notification; *id is written only then, and id
// may be null.
bool DesktopChannels::notify(const QString &title, const QString &message, uint *id, const QStringList &actions)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // A system service, a console login: no desktop session, so nothing to show a
        // notification on. Not an error; said once, whatever words the bus library finds each time.
        if (!noSessionTold_)
            tq_log_level(kLogNotice, "Alerts: no desktop notification, there is no session bus (%@): without a desktop session "
                                     "Vigilon's alerts go to the log, and to e-mail where it is set up. This is said once.",
                         bus.lastError().message());
        noSessionTold_ = true;
        setDesktopNotificationProblem(tq::localized(QStringLiteral("no desktop session")));
        return false;
    }
    QDBusInterface server(kService, kPath, kService, bus);
    // Whether the server reads the body as markup: asked once, and again after a failure (the
    // server may have been replaced).
    if (!markupKnown_) {
        const QDBusReply<QStringList> capabilities = server.call(QStringLiteral("GetCapabilities"));
        // A failed query counts as markup for this one notification, and markupKnown_ stays false
        // so that the next call asks again.
        bodyMarkup_ = !capabilities.isValid() || capabilities.value().contains(QStringLiteral("body-markup"));
        markupKnown_ = capabilities.isValid();
    }
    // The "default" action is what a click on the notification does; servers show no button for it.
    const QDBusReply<uint> reply = server.call(QStringLiteral("Notify"), QStringLiteral("Vigilon"), uint(0),
                                               QStringLiteral("drive-harddisk"), title, notificationBody(message, bodyMarkup_),
                                               QStringList{QStringLiteral("default"), tq::localized(QStringLiteral("Open Vigilon"))} + actions,
                                               QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}}, int(-1));
    if (!reply.isValid()) {
        markupKnown_ = false;
        notifyFailed(reply.error().message());
        return false;
    }
    lastNotifyFailure_.clear();
    setDesktopNotificationProblem({});
    if (id)
        *id = reply.value();
    return true;
}

void DesktopChannels::showAlert(const QString &title, const QString &message, const ProblemAction &action)
{
    if (panels_) {
        const int answer = tq::alert_customicon(title, message, tq::localized(QStringLiteral("OK")), action ? action.title : QString(),
                                                QString(), tq::kAlertStateIcon);
        // The panel has been answered by now, so the action runs at once; a notification's action
        // has to wait in offered_ for actionInvoked.
        if (action && answer == tq::kAlertSecondButton)
            action.run();
        return;
    }
    tq_log_level(kLogNotice, "Alert: %@ - %@", title, message);
    uint id = 0;
    // The key must match the one tested in actionInvoked. notify puts its own pair first, so the
    // server gets "default", its label, "problem-action", the action's title.
    if (notify(title, message, &id, action ? QStringList{QStringLiteral("problem-action"), action.title} : QStringList()) && action)
        offered_.insert(id, action);
}

void PanelThresholdNotifier::showAlert(const QString &title, const QString &message)
{
    tq::alert_customicon(title, message, tq::localized(QStringLiteral("OK")), QString(), QString(), tq::kAlertStateIcon);
}

// True means the message was shown or a panel for it is scheduled.
bool DesktopChannels::postOnscreen(Check &check, const QString &title, const QString &message)
{
    uint id = 0;
    if (!notify(title, message, &id)) {
        // Not shown: a panel tells the problem instead, unless the check shows one anyway.
        if (!panels_ || defaultInt(check.checkDefaultsName() + QStringLiteral("_notification_alert")) != 0)
            return false;
        // The panel opens from the event loop after this method has returned, so the texts are
        // captured by value.
        dispatch_after_main([title, message] {
            tq::alert_customicon(title, message, tq::localized(QStringLiteral("OK")), QString(), QString(), tq::kAlertStateIcon);
        }, 0.1f);
        return true;
    }
    // QPointer does not own the check and turns null when it is destroyed, which actionInvoked
    // tests before calling it.
    posted_.insert(id, QPointer<Check>(&check));
    return true;
}

void DesktopChannels::actionInvoked(uint id, const QString &actionKey)
{
    if (const auto offered = offered_.constFind(id); offered != offered_.cend()) {
        // Copied because erasing destroys the stored action, and erased before it runs so that a
        // second signal for this id cannot run it again.
        const ProblemAction action = offered.value();
        offered_.erase(offered);
        if (actionKey == QLatin1String("problem-action"))
            action.run();
        else if (actionKey == QLatin1String("default"))
            tq::NotificationCenter::defaultCenter().post(kOpenMainWindowNotification);
        return;
    }
    auto it = posted_.find(id);
    if (it == posted_.end())
        return;
    if (actionKey == QLatin1String("default") && it.value())
        it.value()->userNotificationActivated();
    posted_.erase(it);
}

void DesktopChannels::notificationClosed(uint id, uint)
{
    // Removing an id that actionInvoked has already dropped does nothing; without this, dismissed
    // notifications would pile up in both tables.
    posted_.remove(id);
    offered_.remove(id);
}

bool DesktopChannels::sendMail(const QString &subject, const QString &body, double timeout, bool retry)
{
    return ::sendMailWithSubject(subject, body, timeout, retry);
}

QStringList DesktopChannels::execCommandOfDesktopFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty command, which launch reports as false.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tq::desktopEntryExecCommand(file.readAll());
}

bool DesktopChannels::launch(const QUrl &application)
{
    if (!application.isValid() || !application.isLocalFile())
        return false;
    const QString path = application.toLocalFile();
    const QFileInfo info(path);
    QStringList command;
    // The suffix is tested first, so a .desktop file marked executable is still parsed and not run
    // itself.
    if (path.endsWith(QLatin1String(".desktop")))
        command = execCommandOfDesktopFile(path);
    else if (info.isFile() && info.isExecutable())
        command = {path};
    if (command.isEmpty())
        return false;
    // takeFirst needs a non-empty list, hence the check above; what remains in command are the
    // arguments.
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}
