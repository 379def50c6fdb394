/*
 * Sends mail with the configured method and keeps the outcome in the settings, where the status
 * logic finds it. prepare gathers text, recipient and password into one value, send and deliver
 * hand it to the transport, and record stores the result with its date and a fingerprint of the
 * settings used. sendStatus and testStatusAfter trust a stored result only while that fingerprint
 * still matches and the password has not been edited since. A newly typed password must be stored
 * before prepare runs, because prepare takes the password from the store and not from the window.
 * Failed relay mails live on as timers in retries_, apart from the recorded outcome.
 */
#include "mail/EmailService.h"

#include "core/CheckRegistry.h"
#include "disks/ZuHostInformation.h"
#include "history/HistoryStore.h"
#include "mail/EmailAddress.h"
#include "mail/EmailSecrets.h"
#include "mail/ZuEmailSender.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QPointer>

#include <algorithm>
#include <atomic>

namespace {

// With an interval of 300 s the eighth and last attempt comes 1 + 8 * 300 = 2401 s after the
// failed send, about 40 minutes.
constexpr int kRetryAttempts = 8;
constexpr double kRetryInterval = 300;

// Atomic because it can be read on one thread while another sets or clears it.
std::atomic<EmailService *> sharedService{nullptr};

QString key(const char *k) { return QString::fromLatin1(k); }

// An address setting of nothing but spaces comes out empty, the same as one that was never set.
QString recipients() { return defaultString(key("emailaddress")).trimmed(); }

// A date that was never stored counts as 1970, so comparisons need no special case: with no
// password edit on record, no send is older than the edit.
QDateTime dateOrEpoch(const char *k)
{
    const QDateTime d = defaultDate(key(k));
    return d.isValid() ? d : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

// An empty provider is replaced here, so history_ can always be called; the store pointer it
// returns may still be null.
EmailService::EmailService(HistoryProvider history, QObject *parent)
    : QObject(parent), history_(history ? std::move(history) : HistoryProvider(&HistoryStore::shared))
{
}

EmailService::~EmailService()
{
    EmailService *self = this;
    // Clears the shared pointer only if it still points to this object, so destroying an old
    // service does not unregister a newer one. The exchange needs a variable it can overwrite on a
    // mismatch, hence the local self.
    sharedService.compare_exchange_strong(self, nullptr);
}

EmailService *EmailService::shared() { return sharedService.load(); }
void EmailService::setShared(EmailService *service) { sharedService.store(service); }

// Two sends count as made with the same settings when these texts are equal. For SMTP the text
// joins server, port, sender, both switches and user, for instance "host 587 sender 1 1 user", so
// a change of port alone makes earlier results stale. The password is not part of it;
// lastPasswordChangeDate covers that. The other two methods have a fixed word each.
QString EmailService::currentEmailConfig()
{
    switch (defaultInt(key("email_settings_new"))) {
    case 0:
        return QStringLiteral("CGI");
    case 1:
        return QStringLiteral("APPLE");
    case 2:
        return makeString("%@ %li %@ %li %li %@", defaultString(key("smtp_server")), defaultInt(key("smtp_port")),
                          defaultString(key("email_source")), defaultInt(key("use_authentication")),
                          defaultInt(key("use_encryption")), defaultString(key("auth_user")));
    default:
        return QString();
    }
}

QString EmailService::resultText(int code)
{
    // The empty first entry lets the result code serve as the index: code 3 gives "check
    // settings". A new text needs the upper bound in the check below raised as well.
    static const char *const texts[] = {"",
                                        VG_TR_NOOP("error sending with Apple Mail"),
                                        VG_TR_NOOP("check internet connection"),
                                        VG_TR_NOOP("check settings"),
                                        VG_TR_NOOP("no address to deliver to set"),
                                        VG_TR_NOOP("no address to deliver from set"),
                                        VG_TR_NOOP("address is faulty"),
                                        VG_TR_NOOP("email host is faulty"),
                                        VG_TR_NOOP("dest. domain unreachable")};
    if (code < 1 || code > 8)
        return QString();
    // The table holds the untranslated texts; translation happens at each call.
    return tq::localized(QString::fromLatin1(texts[code]));
}

// Waits for the secret store, up to the store's time limit. An empty stored password is treated
// like a missing one.
std::optional<QString> EmailService::getEmailPassword()
{
    // This is an optional that holds an empty text, not an empty optional, so a caller testing
    // only for a value takes it as found. prepare reads the "EmailPassword" setting itself in this
    // mode and does not come here.
    if (defaultInt(key("DontUseTheKeychain")) != 0)
        return QString();
    QString password;
    const auto status = emailSecretStore().read(defaultString(key("smtp_server")),
                                                quint16(defaultInt(key("smtp_port"))),
                                                defaultString(key("auth_user")), &password);
    if (status == EmailSecretStore::Status::Ok && !password.isEmpty())
        return password;
    return std::nullopt;
}

// Moves the date that sendStatus and testStatusAfter compare with, so results from before the edit
// read as 0 until a new send or test.
void EmailService::passwordFieldEdited()
{
    setDefaultDate(key("lastPasswordChangeDate"), tq::tq_now());
}

EmailSecretStore::Status EmailService::updatePassword(const QString &passwordField)
{
    tq_defaults_synchronize();
    const QString server = defaultString(key("smtp_server"));
    const QString user = defaultString(key("auth_user"));
    // An empty field leaves a stored password as it is; it does not erase it. The status is not
    // recalculated on this path.
    if (server.isEmpty() || user.isEmpty() || passwordField.isEmpty())
        return EmailSecretStore::Status::Ok;
    const auto status = emailSecretStore().write(server, quint16(defaultInt(key("smtp_port"))), user, passwordField);
    if (status != EmailSecretStore::Status::Ok)
        tq_log_level(kLogError, "Error: Vigilon could update the email password of the account used for email sending: %li",
                     long(status));
    // Runs after a failed write too, so the status shown is worked out afresh either way.
    calculateEmailStatus();
    return status;
}

void EmailService::accessEmailPassword()
{
    if (defaultInt(key("DontUseTheKeychain")) != 0) {
        // The user chose to keep the password in the settings file; say so once per start.
        tq_log_level(kLogWarning, "Warning: the e-mail password is read from the settings file (DontUseTheKeychain is set)");
        return;
    }
    // The password itself is dropped; the call is made for the access to the store alone. It is
    // skipped unless SMTP with authentication is chosen and both server and user are set, the case
    // in which a send would need the password.
    if (defaultInt(key("email_settings_new")) == 2 && defaultInt(key("use_authentication")) != 0 &&
        !defaultString(key("smtp_server")).isEmpty() && !defaultString(key("auth_user")).isEmpty())
        getEmailPassword();
}

// Runs its body once per settings file, guarded by "emailSettingsUpgraded". An old value of 1
// becomes method 2; any other old value becomes method 1 if some check is enabled with e-mail
// notification, and otherwise the present method stays.
void EmailService::upgradeEmailSettings()
{
    if (defaultInt(key("emailSettingsUpgraded")) != 0)
        return;
    // Only settings of the earlier layout are carried over: without its key the settings are
    // already the present ones (written before the first start, say) and stay as they are.
    if (defaultObject(key("email_settings")).isValid()) {
        const qint64 before = defaultInt(key("email_settings_new"));
        qint64 after = before;
        if (defaultInt(key("email_settings")) == 1) {
            after = 2;
        } else {
            for (const QString &n : registeredCheckNames()) {
                // Both switches must be on for the same check; a notification switch on a disabled
                // check does not count. One match decides, so the search stops there.
                if (defaultInt(n + QStringLiteral("_enabled")) != 0 && defaultInt(n + QStringLiteral("_notification_email")) != 0) {
                    after = 1;
                    break;
                }
            }
        }
        if (after != before) {
            setDefaultInt(key("email_settings_new"), after);
            tq_log_level(kLogNotice, "E-mail settings of an earlier version carried over: email_settings %li gives email_settings_new %li (was %li)",
                         long(defaultInt(key("email_settings"))), long(after), long(before));
        }
    }
    // Set even when nothing was carried over, so a method the user picks later is not overwritten
    // at the next start.
    setDefaultInt(key("emailSettingsUpgraded"), 1);
    tq_defaults_synchronize();
}

int EmailService::deliver(const OutgoingMail &mail, const std::optional<QString> &password)
{
    // The override stands in for every transport and gets the mail without the password.
    if (deliver_)
        return deliver_(mail);
    switch (mail.method) {
    case 0:
        return ZuEmailSender::sendMailWithCGI(mail.body, mail.subject, mail.to, float(mail.timeout),
                                              mail.checkBlocklists, mail.testOnly);
    case 1:
        return ZuEmailSender::sendMailWithMailApplication(mail.body, mail.subject, mail.to, quint16(mail.timeout));
    case 2:
        // Server, port, sender, user and both switches are read at the moment of delivery, while
        // text, recipient, method and password were fixed by prepare.
        return ZuEmailSender::sendMailWithSMTP(
            mail.body, mail.subject, quint16(mail.timeout), defaultString(key("smtp_server")),
            quint16(defaultInt(key("smtp_port"))), defaultString(key("email_source")), mail.to,
            defaultInt(key("use_authentication")) != 0, defaultInt(key("use_encryption")) != 0,
            defaultString(key("auth_user")), password.value_or(QString()));
    // An unknown method number sends nothing and still reports success, so it raises no error
    // status.
    default:
        return kEmailSent;
    }
}

EmailService::Prepared EmailService::prepare(const QString &subject, const QString &body, quint16 timeout) const
{
    Prepared p;
    p.mail.method = int(defaultInt(key("email_settings_new")));
    p.mail.subject = subject;
    p.mail.body = body;
    p.mail.to = recipients();
    p.mail.timeout = timeout;
    p.mail.checkBlocklists = true;
    // The password is looked for only when the server is to get it.
    if (p.mail.method == 2 && defaultInt(key("use_authentication")) != 0) {
        // With "DontUseTheKeychain" the password comes from the settings file and the secret store
        // is not touched. Either way a missing or empty password is only logged: the mail still
        // goes to deliver, which passes an empty password on, and the transport's result is what
        // gets recorded.
        p.password = defaultInt(key("DontUseTheKeychain")) != 0 ? std::optional<QString>(defaultString(key("EmailPassword")))
                                                                 : getEmailPassword();
        if (!p.password || p.password->isEmpty())
            tq_log_level(kLogEmergency,
                         "Critical: Vigilon could not obtain the email password from the keychain and therefore won't "
                         "be able to send an email. Please make sure the keychain is unlocked and you give Vigilon "
                         "permission to obtain the password.");
    }
    return p;
}

int EmailService::send(const Prepared &p)
{
    // Same answer as the default case in deliver, but given before the delivery override could be
    // called for an unknown method.
    return (p.mail.method >= 0 && p.mail.method <= 2) ? deliver(p.mail, p.password) : int(kEmailSent);
}

bool EmailService::sendMailWithSubject(const QString &subject, const QString &body, quint16 timeout, bool retry)
{
    const Prepared p = prepare(subject, body, timeout);
    const int result = send(p);
    // Only the relay method is retried. Retries write to the log and not through record, so the
    // stored outcome remains that of this first attempt.
    if (p.mail.method == 0 && retry && result != kEmailSent)
        startRetries(p.mail);
    record(result);
    return result == kEmailSent;
}

void EmailService::startRetries(OutgoingMail mail)
{
    // Each failed mail gets its own number and timer, so several can be retried side by side.
    const int id = nextRetry_++;
    // Shared, so that all copies of the callback count on the same number.
    auto attempts = std::make_shared<int>(0);
    // The first attempt 1 + 300 s after the failed send, then every 300 s, at most 8.
    retries_[id] = tq::Timer(1 + kRetryInterval, kRetryInterval, [this, id, attempts, mail] {
        ++*attempts;
        // No password is needed, as only relay mails come here and that transport takes none.
        const int result = deliver(mail, std::nullopt);
        tq_log_level(kLogNotice, "e-mail delivery retry %i of %i: result %i", *attempts, kRetryAttempts, result);
        if (result == kEmailSent || *attempts >= kRetryAttempts)
            dispatch_async_main([self = QPointer<EmailService>(this), id] {
                if (self)
                    self->retries_.erase(id);
            });
    });
}

// Stores 3 for a sent mail and 1 for a failed one, the values sendStatus hands back. May run on
// the background pool, as the test mail does.
void EmailService::record(int result)
{
    if (result == kEmailSent) {
        setDefaultInt(key("lastEmailStatus"), 3);
        setDefaultInt(key("canBeOfflineWithoutEmailWarning"), 4);
    } else {
        setDefaultInt(key("lastEmailStatus"), 1);
        // Written on failure only; after a later success the old text remains, so read it together
        // with lastEmailStatus.
        setDefaultString(key("lastEmailDetails"), resultText(result));
    }
    setDefaultDate(key("lastEmailDate"), tq::tq_now());
    setDefaultString(key("lastEmailConfig"), currentEmailConfig());
    tq_defaults_synchronize();
    // The status members and their change signal belong to the main thread, so the recalculation
    // is queued there, after the settings above are written.
    dispatch_async_main([self = QPointer<EmailService>(this)] {
        if (self)
            self->calculateEmailStatus();
    });
}

// 0 means that no usable result exists, as opposed to 1 for failed and 3 for sent.
int EmailService::sendStatus() const
{
    if (defaultString(key("lastEmailConfig")) != currentEmailConfig())
        return 0;
    const QDateTime sent = defaultDate(key("lastEmailDate"));
    // The preferences file keeps whole seconds: a send in the same second as the password edit
    // is the test mail sent with that password (the sheet stores it first), so it counts.
    if (!sent.isValid() || sent < dateOrEpoch("lastPasswordChangeDate"))
        return 0;
    return int(defaultInt(key("lastEmailStatus")));
}

int EmailService::testStatusAfter(const QDateTime &after) const
{
    if (defaultString(key("lastTestConfig")) != currentEmailConfig())
        return 0;
    const QDateTime tested = dateOrEpoch("lastTestDate");
    // The test must pass both limits. With a password edit at 10:00 and after at 11:00, a test
    // from 10:30 is rejected and one from 11:00 counts.
    if (tested < dateOrEpoch("lastPasswordChangeDate") || tested < after)
        return 0;
    return int(defaultInt(key("lastTestStatus")));
}

namespace {

QString testMailSubject() { return tq::localized(QStringLiteral("Vigilon Test Email")); }

QString testMailBody()
{
    return makeString(
        "%@\n\n%@",
        tq::localized(QStringLiteral(
            "This is a test email from Vigilon that has been sent because you've clicked the 'Send Test Mail' button. "
            "The purpose of this mail is to verify that Vigilon is able to send emails using your settings - if you "
            "are reading this it apparently works.")),
        Check::performPlaceholdReplacements(defaultString(key("email_appendix")), nullptr));
}

} // namespace

// The outcome of storing is not passed on; if the store failed, the lookup in prepare that follows
// logs a missing password.
void EmailService::keepPasswordField(const QString &passwordField)
{
    tq_defaults_synchronize();
    if (defaultInt(key("DontUseTheKeychain")) == 0)
        updatePassword(passwordField);
}

// Holds up the caller for the secret store and the delivery. Storing comes first because the send
// reads the password back from the store.
bool EmailService::sendTestMail(const QString &passwordField)
{
    keepPasswordField(passwordField);
    return sendMailWithSubject(testMailSubject(), testMailBody(), 10, false);
}

void EmailService::sendTestMailInBackground(const QString &passwordField,
                                            std::function<void(bool sent, const QString &text)> done)
{
    keepPasswordField(passwordField);
    // Done before leaving this thread, since the password lookup needs the main thread; the job
    // then carries its own copy of mail and password.
    const Prepared prepared = prepare(testMailSubject(), testMailBody(), 10);
    dispatch_async_back([self = QPointer<EmailService>(this), prepared, done = std::move(done)] {
        // If the service is gone before the job starts, nothing is sent and done is not called.
        if (!self)
            return;
        const int result = self->send(prepared);
        self->record(result);
        dispatch_async_main([done, result] {
            if (done)
                done(result == kEmailSent, result == kEmailSent ? QString() : EmailService::resultText(result));
        });
    });
}

// True only while no check has e-mail notification on, so a user who already chose some checks is
// not asked. It uses the status as last calculated.
bool EmailService::shouldOfferEmailNotification() const
{
    for (const QString &name : registeredCheckNames())
        if (defaultInt(name + QStringLiteral("_notification_email")) != 0)
            return false;
    return emailStatus_ == kStatusOK;
}

void EmailService::enableEmailNotificationForAllChecks()
{
    for (const QString &name : registeredCheckNames())
        setDefaultInt(name + QStringLiteral("_notification_email"), 1);
}

bool sendMailWithSubject(const QString &subject, const QString &body, double timeout, bool retry)
{
    EmailService *service = EmailService::shared();
    if (!service) {
        tq_log_level(kLogError, "Error: e-mail '%@' not sent: e-mail delivery is not set up", subject);
        return false;
    }
    // Clamped first because converting a double outside the range of quint16 is undefined: 70000
    // becomes 65535 and -5 becomes 0.
    return service->sendMailWithSubject(subject, body, quint16(std::clamp(timeout, 0.0, 65535.0)), retry);
}

// Without a panel notifier the alert goes to the logging one. The cast gives both branches of the
// conditional the same type.
void EmailThresholdNotifier::showAlert(const QString &title, const QString &message)
{
    (panels_ ? *panels_ : static_cast<ThresholdNotifier &>(logging_)).showAlert(title, message);
}

// Whether the mail went out is not returned here; it shows in the recorded status.
void EmailThresholdNotifier::sendMail(const QString &subject, const QString &body, double timeoutSeconds, bool retry)
{
    service_.sendMailWithSubject(subject, body, quint16(std::clamp(timeoutSeconds, 0.0, 65535.0)), retry);
}
