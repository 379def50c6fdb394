// One e-mail by one of three delivery methods, answered with a result code. No state; every call
// blocks its thread until the outcome is known, at most about its time limit.
//
//   0 sent (or accepted by the relay)        5 no valid sender address (SMTP)
//   1 the mail transfer program failed       6 a recipient is on the relay's address blocklist
//   2 the relay did not confirm              7 a recipient's domain is on the domain blocklist
//   3 the SMTP transfer failed               8 a recipient's domain does not resolve (relay)
//   4 no valid recipient address
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

enum EmailResult : int {
    kEmailSent = 0,
    kEmailMailAppFailed = 1,
    kEmailRelayFailed = 2,
    kEmailSMTPFailed = 3,
    kEmailNoRecipient = 4,
    kEmailNoSender = 5,
    kEmailAddressBlocked = 6,
    kEmailDomainBlocked = 7,
    kEmailDomainUnresolvable = 8,
};

// Outcome of the SMTP account check of the settings test.
enum class SmtpAccountCheck { Passed, AuthenticationFailed, OtherError };

class ZuEmailSender {
public:
    // The local mail transfer program ("sendmail -t -i" of postfix, exim or msmtp); the path
    // comes from the setting "sendmail_path" (default /usr/sbin/sendmail).
    static int sendMailWithMailApplication(const QString &body, const QString &subject, const QString &to,
                                           quint16 timeout);

    // TLS from the first byte when tls is set. Without it, authentication forces a STARTTLS
    // upgrade (the password never travels in the clear; no upgrade is result 3); without
    // authentication the connection stays unencrypted. Certificates are always verified.
    static int sendMailWithSMTP(const QString &body, const QString &subject, quint16 timeout, const QString &server,
                                quint16 port, const QString &from, const QString &to, bool auth, bool tls,
                                const QString &username, const QString &password);

    // The HTTPS mail relay: blocklists, domain look-ups and one form post per recipient.
    static int sendMailWithCGI(const QString &body, const QString &subject, const QString &to, float timeout,
                               bool checkBlocklists, bool testOnly);

    // Logs in (when auth) and says hello with the sender, sending nothing. Waits at most
    // timeout + 1 seconds.
    static SmtpAccountCheck checkSMTPAccount(quint16 timeout, const QString &server, quint16 port, const QString &from,
                                             bool auth, bool tls, const QString &username, const QString &password);

    // The valid lines of a recipient text, duplicates removed, in a fixed order.
    static QStringList validRecipients(const QString &to);

    // The Internet message: From, To, Subject (RFC 2047 when not ASCII), Date, Message-ID,
    // MIME-Version, a UTF-8 text part in base64 with CRLF line ends.
    static QByteArray buildMessage(const QString &from, const QStringList &to, const QString &subject,
                                   const QString &body, const QDateTime &date);

    // The relay's form body for one destination (percent-encoded fields).
    static QByteArray relayFormBody(const QString &destination, const QString &body, const QString &subject);

    // Name resolution of the relay's domain checks: true when the name has an address. Tests
    // replace it (an empty function restores the system resolver, bounded to 10 s a name).
    using HostResolver = std::function<bool(const QString &name)>;
    static void setHostResolver(HostResolver resolver);
};

// Relay settings, each with its built-in value when the key is missing.
QString mailRelayBaseURL();     // "mail_relay_url"
QString mailRelayTestAddress(); // "mail_relay_test_address"
QStringList mailRelayTokenWords(); // "mail_relay_token_words"
// PEM file of the authorities trusted for SMTP and the relay ("email_ca_certificates"); empty
// means the system's store.
QString emailCertificateAuthorities();
