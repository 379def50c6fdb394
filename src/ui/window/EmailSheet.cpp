/*
 * Builds the e-mail settings dialog and ties its fields to stored settings. The constructor binds
 * the widgets to setting keys through one SettingsBinder, which also greys out fields that the
 * chosen method or the login switch does not need. The password goes its own way: loadPassword()
 * fills the field and passwordLeft() stores what was typed. Changes that bear on the status make
 * the mail service recalculate it, and its signal leads to refreshStatus(). The Done button,
 * Escape and the title bar all end in configureEmailFinished(), which takes in open edits before
 * the sheet closes.
 */
#include "ui/window/EmailSheet.h"

#include "mail/EmailAddress.h"
#include "mail/EmailSecrets.h"
#include "mail/EmailService.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "ui/tray/IconLibrary.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/ToggleSwitch.h"
#include "ui/window/WindowParts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

using namespace tq;

// The first spelling of an address wins and the order is kept; only the comparison ignores case.
// The lines "Foo", "", " foo " and "bar" become "Foo" and "bar". Nothing is validated here: that
// is the part of recipientsProblem().
QString EmailSheet::tidyRecipients(const QString &text)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &line : text.split(u'\n')) {
        const QString address = line.trimmed();
        if (address.isEmpty() || seen.contains(address.toLower()))
            continue;
        seen.insert(address.toLower());
        out.append(address);
    }
    return out.join(u'\n');
}

// A text of blanks alone counts as empty and gets its own message. Otherwise blank lines are
// skipped, just as tidyRecipients() drops them, and the bad lines are listed together, so that the
// user sees them in one go.
QString EmailSheet::recipientsProblem(const QString &text)
{
    if (text.trimmed().isEmpty())
        return translated("Enter at least one e-mail address, one per line.");
    QStringList bad;
    // Each bad line is cut to 80 characters before it is quoted, so one long pasted line cannot
    // swamp the message.
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty() && !isValidEmail(line.trimmed()))
            bad.append(QStringLiteral("\u201C%1\u201D").arg(line.trimmed().left(80)));
    if (bad.isEmpty())
        return {};
    return makeLocalizedString("Not a valid e-mail address: %@", bad.join(QStringLiteral(", ")));
}

EmailSheet::EmailSheet(EmailService *mail, QWidget *parent) : QDialog(parent), mail_(mail), binder_(new SettingsBinder(this))
{
    setWindowTitle(translated("E-mail Settings"));
    setAccessibleName(translated("E-mail Settings"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    // The sheet grows with a long message instead of cutting it, and every message keeps a
    // line of its own while hidden, so that fields do not move when one appears or goes.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto keepPlace = [](QLabel *message) {
        QSizePolicy policy = message->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        message->setSizePolicy(policy);
        message->setMinimumHeight(message->fontMetrics().lineSpacing());
        return message;
    };

    auto *form = new QFormLayout;
    auto *method = new QComboBox;
    method->setAccessibleName(translated("How e-mail is sent"));
    // The number beside each text is the stored value, and it differs from the row: the first row
    // is 2, the second 0, the third 1. The enabling rules further down compare with these numbers,
    // so reordering the rows is harmless but renumbering them is not.
    method->addItem(translated("SMTP server"), 2);
    method->addItem(translated("HTTPS mail relay"), 0);
    method->addItem(translated("Local mail transfer program (sendmail)"), 1);
    binder_->bindChoice(method, QStringLiteral("email_settings_new"));
    form->addRow(translated("Send with:"), method);

    auto *recipients = new QPlainTextEdit;
    recipients->setAccessibleName(translated("Recipients, one address per line"));
    recipients->setTabChangesFocus(true);
    // Four text lines plus 12 pixels: with a line spacing of 17 the box is 80 pixels high.
    recipients->setFixedHeight(recipients->fontMetrics().lineSpacing() * 4 + 12);
    auto *recipientsMessage = keepPlace(SettingsBinder::messageLabel());
    binder_->bindText(recipients, QStringLiteral("emailaddress"), 10000, recipientsMessage, &EmailSheet::recipientsProblem,
                      &EmailSheet::tidyRecipients);
    auto *rbox = new QVBoxLayout;
    rbox->addWidget(recipients);
    rbox->addWidget(recipientsMessage);
    form->addRow(translated("Recipients:"), rbox);
    layout->addLayout(form);

    auto *smtp = new QGroupBox(translated("SMTP server"));
    auto *sf = new QFormLayout(smtp);
    // Makes one row of the SMTP group: a field, its message line below it and the binding to its
    // key. The label is translated here at run time, so callers mark the literal with VG_TR_NOOP.
    // The field is returned for callers that add an enabling rule. Locals are captured by
    // reference, so the helper must not be kept beyond the constructor.
    auto text = [&](const char *label, const QString &key, int max, std::function<QString(const QString &)> check = {}) {
        auto *field = new QLineEdit;
        field->setAccessibleName(translated(label));
        auto *message = keepPlace(SettingsBinder::messageLabel());
        binder_->bindText(field, key, max, message, std::move(check));
        auto *box = new QVBoxLayout;
        box->addWidget(field);
        box->addWidget(message);
        sf->addRow(translated(label) + QLatin1Char(':'), box);
        return field;
    };
    // Colons and square brackets pass as well, so a bracketed IPv6 address can be entered. An
    // empty field passes because the loop has nothing to look at; a name with a space in it fails.
    text(VG_TR_NOOP("Server"), QStringLiteral("smtp_server"), 253, [](const QString &t) {
        for (const QChar c : t)
            if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_' || c == u':' || c == u'[' || c == u']'))
                return translated("A server name holds only letters, digits, dots and hyphens.");
        return QString();
    });
    auto *port = new QLineEdit;
    port->setAccessibleName(translated("Port"));
    // Room for six digits, one more than the largest port, 65535, needs.
    port->setMaximumWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    auto *portMessage = keepPlace(SettingsBinder::messageLabel());
    binder_->bindInt(port, QStringLiteral("smtp_port"), 1, 65535, portMessage);
    // The narrow field beside a stretch: its message takes the row's whole width.
    auto *portLine = new QHBoxLayout;
    portLine->addWidget(port);
    portLine->addStretch(1);
    auto *pbox = new QVBoxLayout;
    pbox->addLayout(portLine);
    pbox->addWidget(portMessage);
    sf->addRow(translated("Port:"), pbox);
    // An empty sender is accepted; only a text that was entered has to be a valid address.
    text(VG_TR_NOOP("Sender address"), QStringLiteral("email_source"), 254, [](const QString &t) {
        return t.isEmpty() || isValidEmail(t.trimmed()) ? QString() : translated("Not a valid e-mail address.");
    });
    auto *tls = new ToggleSwitch(translated("Use an encrypted connection (TLS)"));
    binder_->bindSwitch(tls, QStringLiteral("use_encryption"));
    sf->addRow(translated("Encrypted connection:"), tls);
    auto *auth = new ToggleSwitch(translated("The server needs a user name and password"));
    binder_->bindSwitch(auth, QStringLiteral("use_authentication"));
    sf->addRow(translated("Log in:"), auth);
    auto *user = text(VG_TR_NOOP("User name"), QStringLiteral("auth_user"), 254);
    binder_->bindEnabled(user, QStringLiteral("use_authentication"), [](const QVariant &v) { return v.toLongLong() != 0; });
    // The password is not bound to a key like the other fields, because where it is kept depends
    // on DontUseTheKeychain. It is read and written by loadPassword() and passwordLeft() instead.
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(translated("Password"));
    binder_->bindEnabled(password_, QStringLiteral("use_authentication"), [](const QVariant &v) { return v.toLongLong() != 0; });
    passwordMessage_ = keepPlace(SettingsBinder::messageLabel());
    auto *pwbox = new QVBoxLayout;
    pwbox->addWidget(password_);
    pwbox->addWidget(passwordMessage_);
    sf->addRow(translated("Password:"), pwbox);
    // Disabling the group disables everything in it, whatever the fields' own rules say. With the
    // relay chosen, the user name stays grey even when use_authentication is 1; back on SMTP, that
    // rule decides again.
    binder_->bindEnabled(smtp, QStringLiteral("email_settings_new"), [](const QVariant &v) { return v.toLongLong() == 2; });
    layout->addWidget(smtp);

    // The other two methods have one setting each; empty means the built-in one.
    auto *other = new QFormLayout;
    // Like the helper above, but the field is enabled only while its own method is chosen. The
    // method number is captured by value, since the rule is used long after this call has
    // returned. The parameter hides the combo box of the same name.
    auto otherField = [&](const char *label, const QString &key, const QString &placeholder, qint64 method,
                          std::function<QString(const QString &)> check) {
        auto *field = new QLineEdit;
        field->setAccessibleName(translated(label));
        field->setPlaceholderText(placeholder);
        auto *message = keepPlace(SettingsBinder::messageLabel());
        binder_->bindText(field, key, 2000, message, std::move(check));
        binder_->bindEnabled(field, QStringLiteral("email_settings_new"), [method](const QVariant &v) { return v.toLongLong() == method; });
        auto *box = new QVBoxLayout;
        box->addWidget(field);
        box->addWidget(message);
        other->addRow(translated(label) + QLatin1Char(':'), box);
    };
    // Anything entered must parse strictly, use the https scheme and name a host: a plain http
    // address fails on the scheme, and the bare scheme without a host fails on the host.
    otherField(VG_TR_NOOP("Mail relay address"), QStringLiteral("mail_relay_url"), QStringLiteral("https://www.quorvex.com"), 0, [](const QString &t) {
        const QUrl url(t.trimmed(), QUrl::StrictMode);
        return t.isEmpty() || (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
                   ? QString()
                   : translated("The relay is reached over HTTPS: enter an address that begins with https://.");
    });
    // Only the form is checked, an absolute path on one line; whether the program exists is not
    // looked at here.
    otherField(VG_TR_NOOP("Mail transfer program"), QStringLiteral("sendmail_path"), QStringLiteral("/usr/sbin/sendmail"), 1, [](const QString &t) {
        return t.isEmpty() || (t.startsWith(u'/') && !t.contains(u'\n')) ? QString() : translated("Enter the program's full path, such as /usr/sbin/sendmail.");
    });
    layout->addLayout(other);
    // The stored password belongs to an account, so it is fetched again when the user name may
    // have changed. This replaces what stands in the password field.
    SettingsBinder::onFocusOut(user, [this] { loadPassword(); });
    SettingsBinder::onFocusOut(password_, [this] { passwordLeft(); });

    auto *verify = new QHBoxLayout;
    auto *verifySwitch = new ToggleSwitch(translated("Test the e-mail settings regularly"));
    binder_->bindSwitch(verifySwitch, QStringLiteral("verify_settings"));
    verify->addWidget(verifySwitch);
    verify->addWidget(new QLabel(translated("Test the settings every")));
    auto *days = new QLineEdit;
    days->setAccessibleName(translated("Days between tests of the e-mail settings"));
    days->setMaximumWidth(days->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    auto *daysMessage = keepPlace(SettingsBinder::messageLabel());
    binder_->bindInt(days, QStringLiteral("verify_settings_interval"), 1, 365, daysMessage);
    verify->addWidget(days);
    verify->addWidget(new QLabel(translated("days")));
    verify->addStretch(1);
    layout->addLayout(verify);
    layout->addWidget(daysMessage);

    auto *status = new QHBoxLayout;
    statusIcon_ = new QLabel;
    statusText_ = new QLabel;
    statusText_->setWordWrap(true);
    statusText_->setAccessibleName(translated("E-mail status"));
    status->addWidget(statusIcon_, 0, Qt::AlignTop);
    status->addWidget(statusText_, 1);
    layout->addLayout(status);

    auto *test = new QHBoxLayout;
    testButton_ = new QPushButton(translated("Send Test Mail"));
    testButton_->setAccessibleName(translated("Send a test e-mail"));
    connect(testButton_, &QPushButton::clicked, this, &EmailSheet::sendTestMail);
    busy_ = new QProgressBar;
    // An empty range makes Qt show a moving busy bar; the mail service reports only the outcome,
    // no progress.
    busy_->setRange(0, 0);
    busy_->setMaximumWidth(80);
    busy_->setTextVisible(false);
    busy_->setAccessibleName(translated("Sending the test e-mail"));
    busy_->hide();
    testResult_ = new QLabel;
    testResult_->setWordWrap(true);
    testResult_->setAccessibleName(translated("Outcome of the test e-mail"));
    test->addWidget(testButton_);
    test->addWidget(busy_);
    test->addWidget(testResult_, 1);
    layout->addLayout(test);

    auto *buttons = new QDialogButtonBox;
    auto *help = buttons->addButton(QDialogButtonBox::Help);
    help->setAccessibleName(translated("Help on e-mail"));
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(QStringLiteral("faq.html#email")); });
    auto *done = buttons->addButton(QDialogButtonBox::Close);
    done->setText(translated("Done"));
    done->setAccessibleName(translated("Close the e-mail settings"));
    window::setSheetButtonIcon(done, window::SheetButton::Done);
    connect(done, &QPushButton::clicked, this, &EmailSheet::configureEmailFinished);
    layout->addWidget(buttons);

    if (mail_)
        connect(mail_, &EmailService::emailStatusChanged, this, &EmailSheet::refreshStatus);
    // These settings bear on the status, so storing one has it recalculated. The password is not
    // in the list because passwordLeft() asks for the recalculation itself.
    for (const char *k : {"email_settings_new", "emailaddress", "smtp_server", "smtp_port", "email_source", "mail_relay_url",
                          "use_authentication", "use_encryption", "auth_user"})
        binder_->onStored(QString::fromLatin1(k), [this] {
            if (mail_)
                mail_->calculateEmailStatus();
        });
    // Without both a server and a user name there is no account to look up, so the secret store is
    // not asked on opening.
    if (!defaultString(QStringLiteral("auth_user")).isEmpty() && !defaultString(QStringLiteral("smtp_server")).isEmpty())
        loadPassword();
    if (mail_)
        mail_->calculateEmailStatus();
    // Called directly as well, so that the row is filled even if the calculation above sends no
    // signal.
    refreshStatus();
    resize(560, sizeHint().height());
}

EmailSheet::~EmailSheet() = default;

QString EmailSheet::testResultText() const { return testResult_->text(); }
// A message that is set is returned even while the sheet is hidden, when isVisible() is false for
// the label too.
QString EmailSheet::passwordMessage() const { return passwordMessage_->isVisible() || !passwordMessage_->text().isEmpty() ? passwordMessage_->text() : QString(); }

// Shows what the service last worked out and calculates nothing. Status 1, 2 and 3 give the error,
// warning and ok dots; any other number, such as 0 or 4, gives the disabled dot instead of reading
// past the table.
void EmailSheet::refreshStatus()
{
    if (!mail_)
        return;
    static const char *dots[] = {"dot_disabled", "dot_error", "dot_warning", "dot_ok"};
    const int status = mail_->emailStatus();
    statusIcon_->setPixmap(icons::iconImageWithName(QLatin1String(dots[status >= 1 && status <= 3 ? status : 0])).pixmap(16, 16));
    statusText_->setText(mail_->emailText());
}

// Takes the password from the settings when DontUseTheKeychain is set, else from the mail service;
// a missing one becomes an empty text. loadedPassword_ is kept as the baseline that passwordLeft()
// compares with, so both must change together.
void EmailSheet::loadPassword()
{
    if (defaultInt(QStringLiteral("DontUseTheKeychain")) != 0) {
        loadedPassword_ = defaultString(QStringLiteral("EmailPassword"));
    } else {
        const auto password = EmailService::getEmailPassword();
        loadedPassword_ = password.value_or(QString());
    }
    password_->setText(loadedPassword_);
}

// Runs when the field loses focus, before a test mail and on closing with the cursor still in the
// field. A text equal to loadedPassword_ is not written again, so repeated calls cost nothing.
void EmailSheet::passwordLeft()
{
    const QString typed = password_->text();
    if (typed == loadedPassword_)
        return;
    EmailService::passwordFieldEdited();
    QString problem;
    if (defaultInt(QStringLiteral("DontUseTheKeychain")) != 0) {
        setDefaultString(QStringLiteral("EmailPassword"), typed);
        tq_defaults_synchronize();
    } else if (mail_) {
        // The secret is filed under server and user name, so both must be known before it can be
        // stored.
        if (defaultString(QStringLiteral("smtp_server")).isEmpty() || defaultString(QStringLiteral("auth_user")).isEmpty())
            problem = translated("Enter the server and the user name first: the password is stored for that account.");
        else if (mail_->updatePassword(typed) != EmailSecretStore::Status::Ok) {
            const QString why = secretServiceProblem();
            problem = makeLocalizedString("The password could not be stored: the desktop's secret store is locked or not running. %@",
                                          why.isEmpty() ? translated("Unlock it and leave this field again.") : why);
        }
    }
    // After a failure the old baseline stays, so leaving the field again tries to store the same
    // text once more.
    if (problem.isEmpty())
        loadedPassword_ = typed;
    passwordMessage_->setText(problem);
    passwordMessage_->setVisible(!problem.isEmpty());
    password_->setAccessibleDescription(problem);
    if (mail_)
        mail_->calculateEmailStatus();
}

void EmailSheet::sendTestMail()
{
    if (!mail_ || testRunning_)
        return;
    // The button can be used without the cursor leaving a field, so open edits and the password
    // are taken in first; the test then runs with what the sheet shows.
    binder_->commitPendingEdits();
    passwordLeft();
    // Set before the request goes out, so that an answer finds the running state in place and can
    // clear it. It also turns away a second call meanwhile.
    testRunning_ = true;
    testButton_->setEnabled(false);
    busy_->show();
    testResult_->setText(translated("Sending the test e-mail…"));
    // The sheet can be closed and deleted before the answer comes; the guarded pointer is then
    // null and the answer is dropped. The callback touches widgets, so it has to run on the GUI
    // thread.
    QPointer<EmailSheet> self(this);
    mail_->sendTestMailInBackground(password_->text(), [self](bool sent, const QString &text) {
        if (!self)
            return;
        self->testRunning_ = false;
        self->busy_->hide();
        self->testButton_->setEnabled(true);
        self->testResult_->setText(sent ? translated("The test e-mail was sent. Check that it arrived.")
                                        : makeLocalizedString("The test e-mail could not be sent: %@", text));
        self->refreshStatus();
    });
}

// The one way out of the sheet. finishing_ is set first, so a second request to close, for
// instance while the question below is open, does not ask again. It is not reset, so a sheet
// object can be finished only once.
void EmailSheet::configureEmailFinished()
{
    if (finishing_)
        return;
    finishing_ = true;
    binder_->commitPendingEdits();
    // Closing by Escape or the title bar does not move the focus first, so a password just typed
    // would otherwise be lost.
    if (password_->hasFocus())
        passwordLeft();
    if (mail_ && mail_->shouldOfferEmailNotification()) {
        const int answer = alert_apptitled(
            translated("You've configured e-mail sending. Do you want to enable failure notification by e-mail for all checks?"),
            translated("Enable e-mail notification"), translated("Cancel"));
        if (answer == kAlertFirstButton)
            EmailService::enableEmailNotificationForAllChecks();
    }
    // The sheet closes whatever the answer was; declining only leaves the notifications as they
    // are.
    accept();
}

// Escape arrives here. There is nothing to cancel, since edits are stored as they are made, so it
// ends like the Done button.
void EmailSheet::reject() { configureEmailFinished(); }

void EmailSheet::closeEvent(QCloseEvent *event)
{
    // The first close request is refused and turned into configureEmailFinished(), which closes
    // the sheet through accept(). Once finishing_ is set, the event goes on to QDialog.
    if (!finishing_) {
        event->ignore();
        configureEmailFinished();
        return;
    }
    QDialog::closeEvent(event);
}
