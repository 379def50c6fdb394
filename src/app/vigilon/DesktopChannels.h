// The notification channels of a Linux desktop: on-screen notifications through
// org.freedesktop.Notifications on the session bus (a click opens the main window), alert
// panels (in a desktop session; a headless monitor shows them as a notification and a log
// line), and launching an application from its .desktop file or executable, detached and
// without a shell.
#pragma once

#include "core/ProblemNotifications.h"
#include "history/Thresholds.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class DesktopChannels : public QObject, public NotificationChannels {
    Q_OBJECT
public:
    // panels: alerts are real panels (a desktop session).
    explicit DesktopChannels(bool panels = false, QObject *parent = nullptr);

    void showAlert(const QString &title, const QString &message, const ProblemAction &action = {}) override;
    bool postOnscreen(Check &check, const QString &title, const QString &message) override;
    bool sendMail(const QString &subject, const QString &body, double timeout, bool retry) override;
    bool launch(const QUrl &application) override;

    // The program and arguments of a .desktop file's Exec line, field codes removed; empty when
    // the file has none.
    static QStringList execCommandOfDesktopFile(const QString &path);

private slots:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    // actions: further buttons, key and title in turn, as the notification server takes them.
    bool notify(const QString &title, const QString &message, uint *id, const QStringList &actions = {});
    void notifyFailed(const QString &reason);

    bool panels_ = false;
    bool connected_ = false;
    bool markupKnown_ = false;
    bool bodyMarkup_ = true; // until the server says otherwise: the safe side
    QString lastNotifyFailure_;
    bool noSessionTold_ = false;
    QHash<uint, QPointer<Check>> posted_;
    QHash<uint, ProblemAction> offered_; // alerts shown as notifications, with their action
};

// Threshold crossings in a modal panel with the single button "OK".
class PanelThresholdNotifier final : public ThresholdNotifier {
public:
    void showAlert(const QString &title, const QString &message) override;
    void sendMail(const QString &, const QString &, double, bool) override {}
};
