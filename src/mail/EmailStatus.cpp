// The periodic settings test and the e-mail status line.
#include "mail/EmailService.h"

#include "core/Defaults.h"
#include "disks/ZuHostInformation.h"
#include "mail/EmailAddress.h"
#include "mail/ZuEmailSender.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QPointer>

namespace {

QString key(const char *k) { return QString::fromLatin1(k); }

const char *const kNoPassword =
    "Error: Vigilon could not obtain the email password from the keychain and therefore won't be able to send an "
    "email. Please make sure the keychain is unlocked and you give Vigilon permission to obtain the password.";

} // namespace

// The result starts at 3 and the branch for the configured method may lower it; the recipient
// check at the end can still turn it into 1. The outcome is only returned, and performEmailCheck
// stores it. The relay branch does write one setting, the offline allowance, so each call can
// influence later ones.
int EmailService::runSettingsTest(const std::optional<QString> &givenPassword)
{
    const QString to = defaultString(key("emailaddress")).trimmed();
    int result = 3;
    switch (defaultInt(key("email_settings_new"))) {
    case 2: {
        const bool auth = defaultInt(key("use_authentication")) != 0;
        QString password;
        if (auth) {
            std::optional<QString> p = givenPassword;
            // With "DontUseTheKeychain" the "EmailPassword" setting replaces whatever the caller
            // passed in. A missing or empty password is only logged: the account check below still
            // runs, with an empty string, and its answer decides the result.
            if (defaultInt(key("DontUseTheKeychain")) != 0)
                p = defaultString(key("EmailPassword"));
            if (!p || p->isEmpty())
                tq_log_level(kLogError, kNoPassword);
            password = p.value_or(QString());
        }
        const QString from = defaultString(key("email_source"));
        // Without a valid sender address the test ends as failed before the server is contacted.
        if (from.isEmpty() || !isValidEmail(from)) {
            result = 1;
            break;
        }
        // Only a refused login counts as failed (1), which calculateEmailStatus can show as an
        // error. Other trouble gives 2, a warning at most, because it says nothing about whether
        // the account settings are right.
        switch (ZuEmailSender::checkSMTPAccount(60, defaultString(key("smtp_server")), quint16(defaultInt(key("smtp_port"))),
                                                from, auth, defaultInt(key("use_encryption")) != 0,
                                                defaultString(key("auth_user")), password)) {
        case SmtpAccountCheck::Passed:
            result = 3;
            break;
        case SmtpAccountCheck::AuthenticationFailed:
            result = 1;
            break;
        case SmtpAccountCheck::OtherError:
            result = 2;
            break;
        }
        break;
    }
    case 0: {
        // The override set by setOnlineCheck takes precedence over the real host state.
        const bool online = online_ ? online_() : ZuHostInformation::isOnline();
        if (online) {
            OutgoingMail mail;
            mail.method = 0;
            mail.subject = mail.body = QStringLiteral("DeliverySettingsTest");
            mail.to = to;
            mail.timeout = 60;
            mail.checkBlocklists = mail.testOnly = true;
            if (deliver(mail, std::nullopt) == kEmailSent) {
                // A successful relay test refills the allowance of offline tests that still count
                // as passed. A failed one leaves it as it is.
                setDefaultInt(key("canBeOfflineWithoutEmailWarning"), 4);
                result = 3;
            } else {
                result = 1;
            }
        } else {
            // Being offline is tolerated for a while. After a success has set the allowance to 4,
            // four offline tests in a row return 3 and count it down to 0; the fifth finds it
            // below 1 and returns 2. The count is kept in the settings, not in this object.
            const qint64 allowance = defaultInt(key("canBeOfflineWithoutEmailWarning"));
            log_to_prefs(makeString("performEmailCheck. - canBeOfflineWithoutEmailWarning: reducing it from %li now ",
                                    allowance));
            if (allowance < 1) {
                result = 2;
            } else {
                setDefaultInt(key("canBeOfflineWithoutEmailWarning"), allowance - 1);
                result = 3;
            }
        }
        break;
    }
    default:
        break; // the mail transfer program cannot be tested without sending
    }
    // One valid line among the recipients is enough to keep the result; with none it is 1, even if
    // the server test passed. calculateEmailStatus is stricter and wants every line to be valid.
    bool anyValid = false;
    for (const QString &line : to.split(u'\n'))
        anyValid = anyValid || isValidEmail(line);
    return anyValid ? result : 1;
}

void EmailService::performEmailCheck()
{
    // The secret store is asked here, on the main thread; the slow test runs in the background.
    std::optional<QString> password;
    // The password is looked up only for SMTP with authentication, so the other methods never
    // touch the secret store here.
    if (defaultInt(key("email_settings_new")) == 2 && defaultInt(key("use_authentication")) != 0)
        password = getEmailPassword();
    // The pointer becomes null when the service is destroyed, so a test that outlives it stores
    // nothing and plans no further test.
    QPointer<EmailService> self(this);
    dispatch_async_back([self, password] {
        if (!self)
            return;
        const int result = self->runSettingsTest(password);
        dispatch_async_main([self, result] {
            if (!self)
                return;
            // The three values belong together, and all must be written before
            // calculateEmailStatus, which reads them back through testStatusAfter to judge the new
            // result.
            setDefaultString(key("lastTestConfig"), currentEmailConfig());
            setDefaultDate(key("lastTestDate"), tq::tq_now());
            setDefaultInt(key("lastTestStatus"), result);
            self->calculateEmailStatus();
            // The next test is planned only once this one has delivered its result, so the
            // interval counts from the end of a test and not from its start.
            if (self->controller_)
                self->controller_->scheduleEmailCheck(intervalSeconds(key("verify_settings_interval"), IntervalUnit::Day));
        });
    });
}

void EmailService::setStatus(int status, const QString &text, const QString &description)
{
    // The comparison has to come before the assignments, and the signal after all three: the
    // properties share one signal, so a listener must find them consistent. Setting the same
    // values again emits nothing.
    const bool changed = status != emailStatus_ || text != emailText_ || description != emailDescription_;
    emailStatus_ = status;
    emailText_ = text;
    emailDescription_ = description;
    if (changed)
        emit emailStatusChanged();
}

void EmailService::calculateEmailStatus()
{
    // Splitting an empty setting still gives one empty line, so isValidEmail decides that case
    // too. A single invalid line makes the whole list invalid.
    const QStringList lines = defaultString(key("emailaddress")).trimmed().split(u'\n');
    bool valid = !lines.isEmpty();
    for (const QString &line : lines)
        valid = valid && isValidEmail(line);

    if (!valid) {
        isEmailConfigured_ = false;
        isEmailConfigurationValid_ = false;
        setStatus(kStatusError, tq::localized(QStringLiteral("ERROR: no valid email recipient address")), tq::localized(QStringLiteral("N/A")));
    } else {
        const QString description = lines.size() == 1 ? lines.front() : tq::localized(QStringLiteral("Multiple recipients"));
        const qint64 method = defaultInt(key("email_settings_new"));
        // Starting from the values now shown means that a send status or method not handled below
        // leaves the display unchanged.
        int status = emailStatus_;
        QString text = emailText_;
        const QString neverSent = tq::localized(QStringLiteral("Warning: never sent an email with current configuration"));
        // The last send decides first. A settings test is consulted only if no send counts for the
        // current settings or the last one succeeded; after a failed send the test result is
        // ignored.
        switch (sendStatus()) {
        case 0:
            if (method != 2) {
                status = kStatusWarning, text = neverSent;
            } else if (defaultString(key("smtp_server")).isEmpty()) {
                // The first missing setting in this order supplies the text.
                status = kStatusError, text = tq::localized(QStringLiteral("ERROR: no SMTP server specified"));
            } else if (defaultString(key("email_source")).isEmpty()) {
                status = kStatusError, text = tq::localized(QStringLiteral("ERROR: no account address specified"));
            } else if (defaultInt(key("use_authentication")) != 0 && defaultString(key("auth_user")).isEmpty()) {
                // From the epoch on, a test of any age counts as long as it was made with the
                // current settings. Only a result of 1 is reported here; a passed test still
                // leaves the warning that nothing was ever sent.
                status = kStatusError, text = tq::localized(QStringLiteral("ERROR: no username specified"));
            } else if (testStatusAfter(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)) == 1) {
                status = kStatusError, text = tq::localized(QStringLiteral("ERROR: email username or password wrong"));
            } else {
                status = kStatusWarning, text = neverSent;
            }
            break;
        case 1:
            status = kStatusError;
            text = makeLocalizedString("ERROR: last email delivery failed (%@)", defaultString(key("lastEmailDetails")));
            break;
        case 3: {
            // A test matters only if it is not older than the last send or password change,
            // whichever is later. With a mail sent at 10:00 and no later change, a failed test
            // from 9:30 is ignored and the status is O.K., while a failed test at 11:00 turns it
            // into an error.
            QDateTime after = defaultDate(key("lastEmailDate"));
            const QDateTime changed = defaultDate(key("lastPasswordChangeDate"));
            if (!after.isValid() || (changed.isValid() && changed > after))
                after = changed;
            const int test = testStatusAfter(after.isValid() ? after : QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
            if (test == 0 || test == 3) {
                status = kStatusOK;
                text = makeLocalizedString("O.K.: successfully sent email at: %@",
                                           tq::formatDate(defaultDate(key("lastEmailDate")), tq::DateStyle::Medium,
                                                          tq::DateStyle::Short));
            } else if (test == 1) {
                status = kStatusError;
                text = method == 0   ? tq::localized(QStringLiteral("ERROR: server could not be reached or invalid destination"))
                       : method == 1 ? tq::localized(QStringLiteral("ERROR: destination address invalid?"))
                       : method == 2 ? tq::localized(QStringLiteral("ERROR: email username or password wrong"))
                                     : text;
                // For an unknown method the text above stays the old one, so the status goes back
                // to the old one as well and the two still match.
                if (method < 0 || method > 2)
                    status = emailStatus_;
            } else if (test == 2) {
                status = kStatusWarning;
                text = method == 0   ? tq::localized(QStringLiteral("Warning: server could not be reached (no connection?)"))
                       : method == 1 ? tq::localized(QStringLiteral("Warning: unknown problem"))
                       : method == 2 ? tq::localized(QStringLiteral("Warning: could not verify account (no internet connection?)"))
                                     : text;
                if (method < 0 || method > 2)
                    status = emailStatus_;
            }
            break;
        }
        default:
            break;
        }
        // The Mail application's "check spelling on send" warning has no counterpart for a
        // local mail transfer program, so a successful method-1 send stays O.K.
        isEmailConfigured_ = true;
        // A warning still counts as valid, so a configuration that has never sent anything is not
        // treated as broken.
        isEmailConfigurationValid_ = status != kStatusError;
        setStatus(status, text, description);
    }
    // The controller is told in both cases, and only after the flags and the status have their new
    // values.
    if (controller_)
        controller_->checkPerformed();
}
