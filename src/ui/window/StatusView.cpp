/*
 * Shows the state of the checks and of the notification settings as rows of icon, linked title and
 * text. The rows are built once, and later refreshes only fill their labels. refreshChecks asks
 * the controller for each check by name, while refresh also gathers the configuration facts and
 * lets statusRows judge them. The image of the e-mail row is kept from one refresh to the next,
 * because statusRows may need the previous one.
 */
#include "ui/window/StatusView.h"

#include "core/CheckRegistry.h"
#include "core/DesktopNotificationState.h"
#include "core/Vigilon.h"
#include "mail/EmailService.h"
#include "support/Format.h"
#include "ui/window/StatusRows.h"
#include "ui/window/WindowParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace tq;

// Only the checks are filled here, after buildChecks has made their rows. The configuration rows
// stay blank until refresh is called.
StatusView::StatusView(Vigilon *controller, EmailService *mail, std::function<bool()> isLoginItem,
                       std::function<void(const QString &link)> followLink, QWidget *parent)
    : QWidget(parent), controller_(controller), mail_(mail), isLoginItem_(std::move(isLoginItem)), followLink_(std::move(followLink))
{
    setAccessibleName(translated(VG_TR_NOOP("Status")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildChecks());
    layout->addWidget(buildConfiguration());
    layout->addStretch(1);
    refreshChecks();
}

QWidget *StatusView::buildChecks()
{
    auto *checks = new QGroupBox(translated(VG_TR_NOOP("Checks")));
    auto *grid = new QGridLayout(checks);
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(10);
    int line = 0;
    for (const CheckDescription &check : checkRegistry()) {
        const QString printable = translated(check.printableName);
        CheckRow row{new QLabel, new QLabel, new QLabel};
        row.image->setAccessibleName(makeLocalizedString("%@ status image", printable));
        row.status->setAccessibleName(makeLocalizedString("%@ status", printable));
        row.detail->setAccessibleName(makeLocalizedString("%@ details", printable));
        row.detail->setWordWrap(true);
        row.detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *title = window::linkLabel(printable, QStringLiteral("check:") + QLatin1String(check.name),
                                        makeLocalizedString("Settings of the %@ check", printable), followLink_);
        grid->addWidget(row.image, line, 0, Qt::AlignTop);
        grid->addWidget(title, line, 1, Qt::AlignTop);
        grid->addWidget(row.status, line, 2, Qt::AlignTop);
        grid->addWidget(row.detail, line + 1, 1, 1, 2);
        // The key is the untranslated name, which is also what checkNamed looks up and what the
        // link carries.
        checkRows_.insert(QString::fromLatin1(check.name), row);
        line += 2;
    }
    return checks;
}

QWidget *StatusView::buildConfiguration()
{
    auto *config = new QGroupBox(translated("Configuration"));
    auto *grid = new QGridLayout(config);
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(10);
    // The label pointers come in by reference, so the call fills the members themselves. The title
    // arrives untranslated and is translated here. An objectName of "Email" gives the labels the
    // names "statusEmailText" and "statusEmailIcon".
    auto addRow = [&](int r, const char *title, const char *field, QLabel *&icon, QLabel *&text, const char *objectName) {
        icon = new QLabel;
        text = new QLabel;
        text->setWordWrap(true);
        icon->setAccessibleName(makeLocalizedString("%@ status image", translated(title)));
        text->setAccessibleName(translated(title));
        text->setObjectName(QStringLiteral("status%1Text").arg(QLatin1String(objectName)));
        icon->setObjectName(QStringLiteral("status%1Icon").arg(QLatin1String(objectName)));
        grid->addWidget(icon, r, 0, Qt::AlignTop);
        grid->addWidget(window::linkLabel(translated(title), QStringLiteral("settings:") + QLatin1String(field),
                                          makeLocalizedString("Change: %@", translated(title)), followLink_),
                        r, 1, Qt::AlignTop);
        grid->addWidget(text, r, 2);
    };
    addRow(0, VG_TR_NOOP("E-mail notification"), "email", emailIcon_, emailText_, "Email");
    addRow(1, VG_TR_NOOP("Launch application"), "launch", launchIcon_, launchText_, "Launch");
    // linkTarget has no row for "notifications", so this link opens the settings pane without a
    // highlight.
    addRow(2, VG_TR_NOOP("Desktop notification"), "notifications", desktopIcon_, desktopText_, "Desktop");
    addRow(3, VG_TR_NOOP("Start at login"), "start", autolaunchIcon_, autolaunchText_, "Autolaunch");
    return config;
}

void StatusView::refreshChecks()
{
    if (!controller_)
        return;
    // The index is the status of the check: 1 error, 2 warning, 3 O.K. Both 0 and any number
    // outside 0 to 3 give "dot_info".
    static const char *const dots[] = {"dot_info", "dot_error", "dot_warning", "dot_ok"};
    for (auto it = checkRows_.cbegin(); it != checkRows_.cend(); ++it) {
        const Check *check = controller_->checkNamed(it.key());
        // A row whose check the controller does not have keeps what it showed before.
        if (!check)
            continue;
        const int status = check->status();
        it->image->setPixmap(window::dot(QLatin1String(dots[status >= 0 && status <= 3 ? status : 0])));
        it->status->setText(check->statusText());
        QStringList detail;
        // The text is escaped before the line breaks are put in, otherwise the break tags would be
        // escaped too. Empty parts are left out so that they do not leave blank lines.
        for (const QString &text : {check->resultText(), check->detailText(), check->lastcheckText()})
            if (!text.isEmpty())
                detail.append(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        it->detail->setText(detail.join(QStringLiteral("<br>")));
    }
}

void StatusView::refresh()
{
    refreshChecks();
    StatusRowInputs in;
    in.launchTargetValid = controller_ && controller_->isLaunchConfigurationValid();
    // Without a mail service the status stays 0 and the text empty, so the previous image is kept
    // if checks send e-mail.
    if (mail_) {
        in.emailStatus = mail_->emailStatus();
        in.emailText = mail_->emailText();
    }
    in.loginItem = isLoginItem_ ? isLoginItem_() : false;
    in.desktopProblem = desktopNotificationProblem();
    const StatusRows rows = statusRows(in, emailImage_);
    emailImage_ = rows.email.image;
    auto show = [](QLabel *icon, QLabel *text, const StatusRow &row) {
        icon->setPixmap(window::dot(row.image));
        // The pixmap does not tell which dot it is, so the name is kept on the label as a
        // property.
        icon->setProperty("image", row.image);
        text->setText(row.text);
    };
    show(launchIcon_, launchText_, rows.launch);
    show(emailIcon_, emailText_, rows.email);
    show(desktopIcon_, desktopText_, rows.desktop);
    show(autolaunchIcon_, autolaunchText_, rows.autolaunch);
    // A long e-mail status shrinks its font until it fits its line.
    QFont font = launchText_->font();
    // The font starts from the launch row, which is never shrunk, so a short text gets its full
    // size back after a long one. It goes down in steps of half a point, from 10 to 9.5 and so on,
    // and stops at 7 even if the text is still too wide; the label then wraps it. The minimum of
    // 200 guards against a label that has hardly any width yet.
    const int width = qMax(200, emailText_->width());
    while (font.pointSizeF() > 7 && QFontMetrics(font).horizontalAdvance(rows.email.text) > width)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    emailText_->setFont(font);
}
