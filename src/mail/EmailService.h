// The e-mail side of the controller: the one send operation every part uses, the bookkeeping of
// its outcome, the SMTP password, the periodic settings test, the e-mail status the window and
// the status icon show, the test mail and the daily status report.
#pragma once

#include "core/Vigilon.h"
#include "history/Thresholds.h"
#include "mail/EmailSecrets.h"
#include "support/Loop.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class HistoryStore;

// What one delivery call is given; tests may take it instead of a real transport.
struct OutgoingMail {
    int method = 0; // "email_settings_new": 0 relay, 1 mail transfer program, 2 SMTP
    QString subject, body, to;
    double timeout = 0;
    bool checkBlocklists = false, testOnly = false;
};

class EmailService : public QObject, public MonitorMail {
    Q_OBJECT
    Q_PROPERTY(int emailStatus READ emailStatus NOTIFY emailStatusChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY emailStatusChanged)
    Q_PROPERTY(QString emailDescription READ emailDescription NOTIFY emailStatusChanged)

public:
    using HistoryProvider = std::function<HistoryStore *()>;
    explicit EmailService(HistoryProvider history = {}, QObject *parent = nullptr);
    ~EmailService() override;

    // The controller that plans the reports and the settings tests; set once it exists.
    void setController(Vigilon *controller) { controller_ = controller; }

    // Sends with the configured method and records the outcome; true when sent. Relay failures
    // are retried in the background when retry is set (the answer is the first attempt's).
    bool sendMailWithSubject(const QString &subject, const QString &body, quint16 timeout, bool retry);

    // Fingerprint of the settings a send or test was made with.
    static QString currentEmailConfig();
    // The short text a failed send records.
    static QString resultText(int code);
    // lastEmailStatus when the last send used the current settings and came after the last
    // password edit, else 0; likewise lastTestStatus for tests not older than after.
    int sendStatus() const;
    int testStatusAfter(const QDateTime &after) const;

    // MonitorMail
    void calculateEmailStatus() override;
    bool isEmailConfigured() const override { return isEmailConfigured_; }
    bool isEmailConfigurationValid() const override { return isEmailConfigurationValid_; }
    void performEmailCheck() override;
    void sendStatusMail() override;

    int emailStatus() const { return emailStatus_; }
    QString emailText() const { return emailText_; }
    QString emailDescription() const { return emailDescription_; }

    // The settings test itself, 3 passed, 2 could not verify, 1 failed; any thread. password:
    // the SMTP password when one is needed (none: looked up, which needs the main thread).
    int runSettingsTest(const std::optional<QString> &password);

    // "Send Test Mail": keeps the password field (unless "DontUseTheKeychain") and sends.
    bool sendTestMail(const QString &passwordField);
    // The same without holding up the window: the password is stored and looked up here, the
    // mail goes out on the background pool, and done gets whether it was sent and the short
    // text of the outcome on the main thread.
    void sendTestMailInBackground(const QString &passwordField, std::function<void(bool sent, const QString &text)> done);
    // After the configuration sheet: whether to offer e-mail notification for every check.
    bool shouldOfferEmailNotification() const;
    static void enableEmailNotificationForAllChecks();

    // Password: lookup (the empty text with "DontUseTheKeychain", none when there is none),
    // storing the field, and the edit date that makes earlier sends and tests stale.
    static std::optional<QString> getEmailPassword();
    // Ok also when there is nothing to store (no server, user or password).
    EmailSecretStore::Status updatePassword(const QString &passwordField);
    static void passwordFieldEdited();
    static void accessEmailPassword();
    static void upgradeEmailSettings();

    // Seams for tests: the transport and the host's online state.
    void setDeliveryOverride(std::function<int(const OutgoingMail &)> deliver) { deliver_ = std::move(deliver); }
    void setOnlineCheck(std::function<bool()> online) { online_ = std::move(online); }

    // The service the notification channels and the thresholds send through. Not owned.
    static EmailService *shared();
    static void setShared(EmailService *service);

signals:
    void emailStatusChanged();

private:
    // A mail as the settings send it, with the password when the server is to get it (main
    // thread: the secret store); send delivers it (any thread).
    struct Prepared {
        OutgoingMail mail;
        std::optional<QString> password;
    };
    Prepared prepare(const QString &subject, const QString &body, quint16 timeout) const;
    int send(const Prepared &prepared);
    void keepPasswordField(const QString &passwordField);
    int deliver(const OutgoingMail &mail, const std::optional<QString> &password);
    void record(int result);
    void startRetries(OutgoingMail mail);
    void setStatus(int status, const QString &text, const QString &description);

    HistoryProvider history_;
    Vigilon *controller_ = nullptr;
    std::function<int(const OutgoingMail &)> deliver_;
    std::function<bool()> online_;
    int emailStatus_ = 0;
    QString emailText_;
    QString emailDescription_;
    bool isEmailConfigured_ = false;
    bool isEmailConfigurationValid_ = false;
    std::map<int, tq::Timer> retries_;
    int nextRetry_ = 0;
    tq::Timer replan_;
};

// For the notification channels: sends through the shared service; false without one.
bool sendMailWithSubject(const QString &subject, const QString &body, double timeout, bool retry);

// Threshold crossings: e-mail through the service, panels through another notifier.
class EmailThresholdNotifier final : public ThresholdNotifier {
public:
    EmailThresholdNotifier(EmailService &service, ThresholdNotifier *panels = nullptr)
        : service_(service), panels_(panels) {}
    void showAlert(const QString &title, const QString &message) override;
    void sendMail(const QString &subject, const QString &body, double timeoutSeconds, bool retry) override;

private:
    EmailService &service_;
    ThresholdNotifier *panels_;
    LoggingThresholdNotifier logging_;
};
