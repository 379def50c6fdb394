// The settings pane, one group of settings per function: the icons, start at login, the
// notifications (the application launched, e-mail, the texts), the daily report, the history
// and the Prometheus export.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class EmailService;
class QLabel;
class QVBoxLayout;
class SettingsBinder;
class Vigilon;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // What the pane asks of the application and the window around it.
    struct Hooks {
        std::function<void()> displayOptionChanged; // "display_option" changed
        std::function<void()> iconsetChanged;       // "menu_iconset" or "dock_iconset" changed
        std::function<bool()> isLoginItem;
        std::function<bool(bool on)> setLoginItem; // false when it could not be changed
        std::function<void()> configureEmail;      // the e-mail sheet
        std::function<void()> editTexts;           // the notification texts sheet
        std::function<void()> statusChanged;       // a row of the status pane may read otherwise
    };

    SettingsView(Vigilon *controller, EmailService *mail, SettingsBinder &binder, Hooks hooks, QWidget *parent = nullptr);

    // The row a link of the status pane draws attention to: "email", "start" or "launch".
    QWidget *field(const QString &name) const;
    // The login switch as the desktop has it now.
    void refreshLogin();
    void refreshIconPreviews();
    void refreshLaunchTarget();
    void refreshExportFolder();
    void refreshEmail();

private:
    QWidget *buildIcons();
    QWidget *buildStart();
    QWidget *buildNotifications();
    QWidget *buildDailyReport();
    QWidget *buildHistory();
    QWidget *buildExport();
    QWidget *iconSetPopup(const QString &place, const QStringList &names, const QString &settingKey, bool (*shown)(qint64));
    void chooseLaunchTarget();
    void chooseExportFolder();

    QPointer<Vigilon> controller_;
    QPointer<EmailService> mail_;
    SettingsBinder &binder_;
    Hooks hooks_;
    QWidget *emailRow_ = nullptr, *startRow_ = nullptr, *launchRow_ = nullptr;
    QWidget *startSwitch_ = nullptr;
    QLabel *startInfoText_ = nullptr;
    QLabel *launchPath_ = nullptr;
    QLabel *launchMessage_ = nullptr;
    QLabel *exportPath_ = nullptr;
    QLabel *exportMessage_ = nullptr;
    QLabel *emailText_ = nullptr;
    QList<QLabel *> iconPreviews_; // dock ok/warning/error, menu ok/warning/error
};
