// The status pane: a row per registered check (its dot, its title linked to its page, its
// status and last result), then the configuration rows of e-mail, the launched application and
// start at login, each linked to where it is set.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class EmailService;
class QLabel;
class Vigilon;

class StatusView : public QWidget {
    Q_OBJECT
public:
    // followLink: "check:NAME" or "settings:FIELD" (ui/window/StatusRows.h).
    StatusView(Vigilon *controller, EmailService *mail, std::function<bool()> isLoginItem,
               std::function<void(const QString &link)> followLink, QWidget *parent = nullptr);

    // The checks' rows from the checks as they are now.
    void refreshChecks();
    // The checks and the configuration rows.
    void refresh();

private:
    struct CheckRow {
        QLabel *image, *status, *detail;
    };
    QWidget *buildChecks();
    QWidget *buildConfiguration();

    QPointer<Vigilon> controller_;
    QPointer<EmailService> mail_;
    std::function<bool()> isLoginItem_;
    std::function<void(const QString &)> followLink_;
    QHash<QString, CheckRow> checkRows_;
    QLabel *emailIcon_ = nullptr, *emailText_ = nullptr;
    QLabel *launchIcon_ = nullptr, *launchText_ = nullptr;
    QLabel *autolaunchIcon_ = nullptr, *autolaunchText_ = nullptr;
    QLabel *desktopIcon_ = nullptr, *desktopText_ = nullptr;
    QString emailImage_ = QStringLiteral("dot_disabled");
};
