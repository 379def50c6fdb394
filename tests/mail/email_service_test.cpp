// The send operation's bookkeeping, the e-mail status table, the settings test's offline
// allowance, the migration and the daily report, with the transport replaced by a recorder.
#include "checks/DiskWatch.h"
#include "checks/Risk.h"
#include "core/Readings.h"
#include "mail/EmailService.h"
#include "mail/EmailSecrets.h"
#include "mail/MailFixture.h"

#include "support/Loop.h"
#include "support/Settings.h"

#include <map>
#include <optional>

namespace {

// Runs an EmailService with its two outside contacts replaced: passwords come from a map in
// memory, and mails end in a list instead of a transport. Tests steer it through the shared
// settings: they write defaults, call a send, a settings test, the migration or a status
// calculation, then read back the defaults, the log and the recorded mails. The Service fixture
// holds this set-up; Report adds a helper that sends the daily report and returns its body.
// Settings must be written before the call, since the fingerprint of the configuration is taken
// from them.
class MemorySecrets : public EmailSecretStore {
public:
    std::map<QString, QString> items;
    // Counts lookups, also those that find nothing, but not writes. Tests set it back to 0 just
    // before the step they measure.
    int reads = 0;
    Status read(const QString &s, quint16 p, const QString &a, QString *pw) override
    {
        ++reads;
        auto it = items.find(a + "@" + s + ":" + QString::number(p));
        if (it == items.end())
            return Status::NotFound;
        *pw = it->second;
        return Status::Ok;
    }
    Status write(const QString &s, quint16 p, const QString &a, const QString &pw) override
    {
        items[a + "@" + s + ":" + QString::number(p)] = pw;
        return Status::Ok;
    }
};

class Service : public MailFixture {
protected:
    std::unique_ptr<tq::ScopedVirtualLoop> loop;
    std::unique_ptr<EmailService> service;
    // Its address is handed to setEmailSecretStore(), so TearDown has to withdraw it before the
    // fixture is destroyed.
    MemorySecrets secrets;
    QList<OutgoingMail> sent;
    // What the replaced transport returns: 0 for a delivered mail, 1 to 8 for the failures that
    // resultText() words. It is read at each delivery, so a test can change it between two sends.
    int answer = 0;
    void SetUp() override
    {
        // The base goes first because the defaults written below, and those the service uses, must
        // land in this test's temporary store.
        MailFixture::SetUp();
        loop = std::make_unique<tq::ScopedVirtualLoop>();
        setEmailSecretStore(&secrets);
        service = std::make_unique<EmailService>([] { return nullptr; });
        service->setDeliveryOverride([this](const OutgoingMail &m) {
            sent << m;
            return answer;
        });
        setDefaultString("emailaddress", "a@example.com");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the service goes while its loop, the secret
        // store and the settings are still there.
        service.reset();
        loop.reset();
        setEmailSecretStore(nullptr);
        MailFixture::TearDown();
    }
    // A complete SMTP set-up: method 2 with server, sender and user. No port is set, so tests see
    // 25 in the fingerprint and in the secret's key. No password is stored either; a test that
    // needs one adds it to secrets.
    void smtpSettings()
    {
        setDefaultInt("email_settings_new", 2);
        setDefaultString("smtp_server", "smtp.example.com");
        setDefaultString("email_source", "v@example.com");
        setDefaultInt("use_authentication", 1);
        setDefaultString("auth_user", "user");
    }
};

TEST_F(Service, SendRecordsOutcomeAndFingerprint)
{
    smtpSettings();
    // Starts at 1 so that the refill to 4 after a successful send can be seen.
    setDefaultInt("canBeOfflineWithoutEmailWarning", 1);
    EXPECT_TRUE(service->sendMailWithSubject("s", "b", 120, false));
    EXPECT_EQ(3, defaultInt("lastEmailStatus"));
    EXPECT_EQ(4, defaultInt("canBeOfflineWithoutEmailWarning"));
    // The fingerprint joins server, port, sender, use_authentication, a flag this test leaves
    // alone, and user. A later change to one of these makes it differ from the recorded one.
    EXPECT_EQ("smtp.example.com 25 v@example.com 1 0 user", defaultString("lastEmailConfig"));
    EXPECT_TRUE(logContains("Critical: Vigilon could not obtain the email password")); // none stored

    // A failed delivery returns false, sets the status to 1 and replaces the details with the text
    // for that very code.
    for (int code = 1; code <= 8; ++code) {
        answer = code;
        EXPECT_FALSE(service->sendMailWithSubject("s", "b", 120, false));
        EXPECT_EQ(1, defaultInt("lastEmailStatus"));
        EXPECT_EQ(EmailService::resultText(code), defaultString("lastEmailDetails"));
    }
    // answer is still 8 from the loop, yet the send succeeds: with method 5 the transport's answer
    // does not decide the outcome. The recorded fingerprint is empty for such a method.
    setDefaultInt("email_settings_new", 5);
    EXPECT_TRUE(service->sendMailWithSubject("s", "b", 120, false));
    EXPECT_EQ(3, defaultInt("lastEmailStatus"));
    EXPECT_EQ("", defaultString("lastEmailConfig"));
}

TEST_F(Service, DontUseTheKeychainNeverAsksTheSecretStore)
{
    smtpSettings();
    secrets.items["user@smtp.example.com:25"] = "stored";
    // Shows first that the store would deliver this password. Without that, the zero reads further
    // down could also come from a lookup that never works.
    EXPECT_EQ(std::optional<QString>("stored"), EmailService::getEmailPassword());
    secrets.reads = 0;
    setDefaultInt("DontUseTheKeychain", 1);
    setDefaultString("EmailPassword", "from-settings");
    EXPECT_TRUE(service->sendMailWithSubject("s", "b", 120, false));
    EXPECT_EQ(0, secrets.reads);
    EXPECT_FALSE(logContains("Critical"));
    // The password now comes from the settings in plain text, so no log line may repeat it.
    for (const QString &l : log)
        EXPECT_FALSE(l.contains("from-settings"));
}

TEST_F(Service, UpdatePasswordStoresOnlyWithServerUserAndText)
{
    smtpSettings();
    // The empty text comes first, while the map is still empty, so that anything stored by mistake
    // shows up.
    service->updatePassword("");
    EXPECT_TRUE(secrets.items.empty());
    service->updatePassword("pw");
    EXPECT_EQ("pw", secrets.items["user@smtp.example.com:25"]);
}

// Each row builds one combination of configuration, last send and last settings test, then lets
// calculateEmailStatus() judge it. Status 1 is an error, 2 a warning and 3 fine. For example,
// "sent, smtp test 1" has a good send (3) followed by a failed test (1), and the failed test wins:
// status 1 with the text about username or password.
TEST_F(Service, StatusTableRowByRow)
{
    const QDateTime now = tq::tq_now();
    struct Row {
        const char *name;
        int method;
        const char *server, *source, *user;
        int lastEmail; // 0 none, 1 failed, 3 sent (with the current fingerprint)
        int test;      // 0 none, else lastTestStatus after the send
        int status;
        const char *text;
    } rows[] = {
        {"relay never sent", 0, "", "", "", 0, 0, 2, "Warning: never sent an email with current configuration"},
        {"smtp no server", 2, "", "v@example.com", "u", 0, 0, 1, "ERROR: no SMTP server specified"},
        {"smtp no source", 2, "smtp.example.com", "", "u", 0, 0, 1, "ERROR: no account address specified"},
        {"smtp no user", 2, "smtp.example.com", "v@example.com", "", 0, 0, 1, "ERROR: no username specified"},
        {"smtp test failed", 2, "smtp.example.com", "v@example.com", "u", 0, 1, 1, "ERROR: email username or password wrong"},
        {"smtp test unsure", 2, "smtp.example.com", "v@example.com", "u", 0, 2, 2, "Warning: never sent an email with current configuration"},
        {"last send failed", 0, "", "", "", 1, 0, 1, "ERROR: last email delivery failed (check internet connection)"},
        {"sent, no test", 0, "", "", "", 3, 0, 3, "O.K.: successfully sent email at: "},
        {"sent, test ok", 2, "smtp.example.com", "v@example.com", "u", 3, 3, 3, "O.K.: successfully sent email at: "},
        {"sent, relay test 1", 0, "", "", "", 3, 1, 1, "ERROR: server could not be reached or invalid destination"},
        {"sent, app test 1", 1, "", "", "", 3, 1, 1, "ERROR: destination address invalid?"},
        {"sent, smtp test 1", 2, "smtp.example.com", "v@example.com", "u", 3, 1, 1, "ERROR: email username or password wrong"},
        {"sent, relay test 2", 0, "", "", "", 3, 2, 2, "Warning: server could not be reached (no connection?)"},
        {"sent, app test 2", 1, "", "", "", 3, 2, 2, "Warning: unknown problem"},
        {"sent, smtp test 2", 2, "smtp.example.com", "v@example.com", "u", 3, 2, 2, "Warning: could not verify account (no internet connection?)"},
    };
    for (const Row &r : rows) {
        // Clears what the previous row left behind. A row with 0 for lastEmail or test relies on
        // these keys being absent.
        for (const char *k : {"lastEmailStatus", "lastEmailDetails", "lastEmailDate", "lastEmailConfig", "lastTestStatus",
                              "lastTestDate", "lastTestConfig"})
            removeDefault(k);
        setDefaultInt("email_settings_new", r.method);
        setDefaultString("smtp_server", r.server);
        setDefaultString("email_source", r.source);
        setDefaultInt("use_authentication", 1);
        setDefaultString("auth_user", r.user);
        if (r.lastEmail) {
            setDefaultInt("lastEmailStatus", r.lastEmail);
            setDefaultString("lastEmailDetails", "check internet connection");
            setDefaultDate("lastEmailDate", now.addSecs(-100));
            // Must follow the configuration lines above: taken earlier, the fingerprint would
            // belong to the previous row and the send would not count for the present settings.
            setDefaultString("lastEmailConfig", EmailService::currentEmailConfig());
        }
        if (r.test) {
            setDefaultInt("lastTestStatus", r.test);
            // The test lies 50 seconds after the send, so a row with both describes a test made
            // later.
            setDefaultDate("lastTestDate", now.addSecs(-50));
            setDefaultString("lastTestConfig", EmailService::currentEmailConfig());
        }
        service->calculateEmailStatus();
        EXPECT_EQ(r.status, service->emailStatus()) << r.name;
        // Compared as a beginning only, because the text for a successful send goes on with its
        // time.
        EXPECT_TRUE(service->emailText().startsWith(r.text)) << r.name << ": " << service->emailText().toStdString();
        // A warning still counts as a valid configuration; only status 1 does not.
        EXPECT_EQ(r.status != 1, service->isEmailConfigurationValid()) << r.name;
        EXPECT_EQ("a@example.com", service->emailDescription());
    }
}

TEST_F(Service, RecipientsAndStaleSends)
{
    // An empty line between two addresses spoils the whole list, although both addresses are good.
    // The leading space and the final line break in the second list below do no harm.
    setDefaultString("emailaddress", "a@example.com\n\nb@example.com");
    service->calculateEmailStatus();
    EXPECT_EQ("ERROR: no valid email recipient address", service->emailText());
    EXPECT_EQ("N/A", service->emailDescription());
    EXPECT_FALSE(service->isEmailConfigured());

    setDefaultString("emailaddress", " a@example.com\nb@example.com\n");
    EXPECT_TRUE(service->sendMailWithSubject("s", "b", 10, false));
    (*loop)->runPending();
    EXPECT_EQ("Multiple recipients", service->emailDescription());
    EXPECT_EQ(3, service->emailStatus());
    EXPECT_TRUE(service->shouldOfferEmailNotification());

    (*loop)->advance(5);
    // Editing the password is enough to make the earlier send stale, even though the recipient and
    // the server settings stay as they were. The loop is advanced beforehand so that the edit
    // comes later than the send.
    EmailService::passwordFieldEdited();
    service->calculateEmailStatus();
    EXPECT_EQ("Warning: never sent an email with current configuration", service->emailText());
}

// Offline runs are forgiven four times with result 3; the fifth and sixth give the warning 2.
// Nothing is handed to the transport meanwhile.
TEST_F(Service, RelayTestCountsTheOfflineAllowanceDown)
{
    bool online = false;
    service->setOnlineCheck([&] { return online; });
    int results[6];
    for (int &r : results)
        r = service->runSettingsTest(std::nullopt);
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 2, 2}), std::vector<int>(std::begin(results), std::end(results)));
    EXPECT_TRUE(sent.isEmpty());
    // The check captured this variable by reference, so the service sees the change at its next
    // test. The successful run then refills the allowance to 4.
    online = true;
    EXPECT_EQ(3, service->runSettingsTest(std::nullopt));
    ASSERT_EQ(1, sent.size());
    EXPECT_TRUE(sent[0].testOnly && sent[0].checkBlocklists);
    EXPECT_EQ("DeliverySettingsTest", sent[0].subject);
    EXPECT_EQ(4, defaultInt("canBeOfflineWithoutEmailWarning"));
    answer = 2;
    EXPECT_EQ(1, service->runSettingsTest(std::nullopt));
    // answer goes back to 0 as well, so the failure can only come from the unusable address.
    setDefaultString("emailaddress", "nobody");
    answer = 0;
    EXPECT_EQ(1, service->runSettingsTest(std::nullopt));
}

TEST_F(Service, MigrationRunsOnce)
{
    // Earlier method 1 becomes 2 (SMTP). Earlier method 0 becomes 1 if RAID notification mails
    // were on, otherwise the new setting stays at 0.
    struct Row {
        int old, checkMail, before, after;
    } rows[] = {{1, 0, 0, 2}, {0, 1, 0, 1}, {0, 0, 0, 0}};
    for (const Row &r : rows) {
        removeDefault("emailSettingsUpgraded");
        setDefaultInt("email_settings", r.old);
        setDefaultInt("email_settings_new", r.before);
        setDefaultInt("raid_enabled", 1);
        setDefaultInt("raid_notification_email", r.checkMail);
        EmailService::upgradeEmailSettings();
        EXPECT_EQ(r.after, defaultInt("email_settings_new"));
        // A value the migration does not produce: if the second call did anything, the 7 would be
        // gone.
        setDefaultInt("email_settings_new", 7);
        EmailService::upgradeEmailSettings();
        EXPECT_EQ(7, defaultInt("email_settings_new"));
    }
}

// Settings written before the first start (the README's way for a headless machine) are the
// present layout: only a value of the earlier layout's key is carried over, and each change the
// migration makes is logged.
TEST_F(Service, MigrationChangesOnlySettingsOfTheEarlierLayout)
{
    struct Row {
        const char *what;
        // Optional because an absent key and a stored 0 mean different things here: with 0 and
        // check mails on, the method becomes 1, while with the key absent it is left alone.
        std::optional<int> old;    // "email_settings"; none: absent
        std::optional<int> before; // "email_settings_new"; none: absent
        int checkMail;
        int after;
        bool logged;
    } rows[] = {
        {"SMTP chosen before the first start", std::nullopt, 2, 1, 2, false},
        {"nothing chosen, nothing of the earlier layout", std::nullopt, std::nullopt, 1, 0, false},
        {"relay chosen before the first start", std::nullopt, 0, 1, 0, false},
        {"earlier SMTP", 1, 0, 0, 2, true},
        {"earlier mail program in use", 0, 0, 1, 1, true},
        {"earlier layout, no check mails", 0, 0, 0, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        removeDefault("emailSettingsUpgraded");
        removeDefault("email_settings");
        removeDefault("email_settings_new");
        if (r.old)
            setDefaultInt("email_settings", *r.old);
        if (r.before)
            setDefaultInt("email_settings_new", *r.before);
        setDefaultInt("raid_enabled", 1);
        setDefaultInt("raid_notification_email", r.checkMail);
        // Otherwise a line logged for the previous row would satisfy the check below.
        log.clear();
        EmailService::upgradeEmailSettings();
        EXPECT_EQ(r.after, defaultInt("email_settings_new"));
        // The mark is set even when nothing was carried over, so a later value of the earlier key
        // is not picked up at a following start.
        EXPECT_EQ(1, defaultInt("emailSettingsUpgraded"));
        EXPECT_EQ(r.logged, logContains("email_settings_new")) << log.join('\n').toStdString();
    }
}

// Without authentication the server gets no password, so the secret store is not asked (and
// a machine without one logs no error about it at every e-mail).
TEST_F(Service, SecretStoreIsAskedOnlyWhenTheServerWantsAPassword)
{
    secrets.items["me@smtp.example.com:25"] = "secret";
    setDefaultString("smtp_server", "smtp.example.com");
    setDefaultString("auth_user", "me");
    // reads is the number of lookups per call. Two calls follow, accessEmailPassword() and a send,
    // so {2, 1, 1} expects 2 in total: the password is fetched anew each time. Methods 0 and 1 ask
    // for none even with authentication on.
    struct Row {
        int method, authentication, reads;
    } rows[] = {{2, 0, 0}, {2, 1, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.method << " " << r.authentication);
        setDefaultInt("email_settings_new", r.method);
        setDefaultInt("use_authentication", r.authentication);
        secrets.reads = 0;
        EmailService::accessEmailPassword();
        service->sendMailWithSubject("s", "b", 10, false);
        EXPECT_EQ(secrets.reads, 2 * r.reads);
    }
}

class Report : public Service {
protected:
    // Sends one daily report and returns its text. The loop is settled before the mail is looked
    // at. The count is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value, hence the guard for an empty list.
    QString sendReport()
    {
        sent.clear();
        service->sendStatusMail();
        EXPECT_TRUE((*loop)->settle());
        EXPECT_EQ(1, sent.size());
        return sent.isEmpty() ? QString() : sent.front().body;
    }
};

TEST_F(Report, OpeningLineCountsDays)
{
    setDefaultString("email_appendix", "APPENDIX");
    EXPECT_TRUE(sendReport().startsWith("This is the first daily status email."));
    struct Row {
        int seconds;
        const char *days;
    } rows[] = {{36 * 3600, "sent 2 days ago"}, {36 * 3600 - 60, "sent 1 days ago"}};
    // Days are rounded, with half a day going up: 36 hours are 1.5 days and give 2, one minute
    // less gives 1. The date is set anew for each row because a report sent before it leaves its
    // own.
    for (const Row &r : rows) {
        setDefaultDate("lastStatusMailDate", tq::tq_now().addSecs(-r.seconds));
        EXPECT_TRUE(sendReport().contains(r.days)) << r.days;
    }
}

TEST_F(Report, NoProblemsAndEmptyDigest)
{
    setDefaultString("email_appendix", "APPENDIX");
    setDefaultString("email_daily_subject", "Report %S [%C] [%D]");
    setDefaultInt("smart_count", 3);
    setDefaultInt("diskspace_count", 4);
    const QString body = sendReport();
    // Without problems %S becomes OK while %C and %D become empty, leaving the bare brackets. The
    // 7 checks in the body are the 3 S.M.A.R.T. and 4 disk space checks.
    EXPECT_EQ("Report OK [] []", sent.front().subject);
    EXPECT_TRUE(body.contains("  3 S.M.A.R.T. status checks\n"));
    EXPECT_TRUE(body.endsWith("could not find any problems with all 7 checks since the last daily status email.\n\n\nAPPENDIX"))
        << body.toStdString();
    EXPECT_EQ(60, sent.front().timeout);
}

TEST_F(Report, TwoProblemsInOrderAndCountersResetEvenWhenSendingFails)
{
    setDefaultString("email_daily_subject", "Report %S [%C] [%D]");
    const QDateTime when = tq::tq_now();
    QVariantList problems;
    // Both problems carry the same time, so their order in the report comes from the list. The
    // subject takes its values from the first one, disk0.
    for (const char *d : {"disk0", "disk1"})
        problems << QVariantMap{{"%C", QString("S.M.A.R.T. status")}, {"%D", QString(d)}, {"%S", QString("failing")},
                                {"%F", QString("full")}, {"DATE", when}};
    setDefaultArray("problems", problems);
    setDefaultInt("raid_count", 9);
    // The delivery fails, yet the problems and counters are cleared and the report's date is set.
    // The next report therefore starts afresh and does not repeat these problems.
    answer = 2;
    const QString body = sendReport();
    EXPECT_EQ("Report ERROR [S.M.A.R.T. status] [disk0]", sent.front().subject);
    EXPECT_TRUE(body.contains("Status: ERROR!"));
    const qsizetype first = body.indexOf("Name of disk: disk0"), second = body.indexOf("Name of disk: disk1");
    // indexOf() gives -1 for missing text, so this also fails when either disk is absent.
    EXPECT_TRUE(first > 0 && second > first);
    EXPECT_TRUE(defaultArray("problems").isEmpty());
    EXPECT_EQ(0, defaultInt("raid_count"));
    EXPECT_TRUE(defaultDate("lastStatusMailDate").isValid());
    EXPECT_EQ(1, defaultInt("lastEmailStatus"));
}

// The watched disks' state stands in the report: growth against the baseline, no data, asleep.
TEST_F(Report, DiskWatchSection)
{
    // Asked before any record is saved: without watched disks the section is left out altogether.
    EXPECT_FALSE(sendReport().contains("Disk watch"));
    watch::Records records;
    watch::DiskRecord grown;
    grown.serial = "A1";
    grown.device = "/dev/sda";
    grown.name = "Data";
    grown.baselineDate = tq::tq_now();
    grown.counters.insert(parsers::counter::kReallocated, {0, 8, 8});
    records.insert("A1", grown);
    // This disk has no name, so the report calls it by device and serial alone. It has both missed
    // and skipped runs, which give two separate lines.
    watch::DiskRecord silent;
    silent.serial = "B2";
    silent.device = "/dev/sdb";
    silent.lastData = tq::tq_now();
    silent.missedRuns = 5;
    silent.skippedRuns = 2;
    records.insert("B2", silent);
    watch::saveRecords(records);
    const QString body = sendReport();
    EXPECT_TRUE(body.contains("Disk watch")) << body.toStdString();
    EXPECT_TRUE(body.contains("Data (/dev/sda), serial A1 grew since its baseline of ")) << body.toStdString();
    EXPECT_TRUE(body.contains("reallocated sectors (ATA 5): 0 → 8"));
    EXPECT_TRUE(body.contains("No S.M.A.R.T. data from /dev/sdb, serial B2 since "));
    EXPECT_TRUE(body.contains("/dev/sdb, serial B2 was left asleep in the last 2 run(s)"));
}

// Each disk's failure-risk band as the latest reading left it, with what the bands seen mean;
// nothing about risk before any disk was read.
TEST_F(Report, FailureRiskSection)
{
    // The board of readings is shared beyond this fixture and not renewed by SetUp, so it is
    // emptied here and again once the body is in hand.
    readings::reset();
    EXPECT_FALSE(sendReport().contains("Failure risk"));
    readings::update([](readings::Board &board) {
        readings::DiskFacts worn;
        worn.device = "/dev/sda";
        worn.name = "Data";
        worn.riskBand = int(risk::Band::Elevated);
        worn.riskReasons = QStringList{"reallocated sectors (ATA 5): 8"};
        board.disks.insert(worn.device, worn);
        readings::DiskFacts fine;
        fine.device = "/dev/sdb";
        fine.name = "Backup";
        fine.riskBand = int(risk::Band::Low);
        board.disks.insert(fine.device, fine);
    });
    const QString body = sendReport();
    readings::reset();
    EXPECT_TRUE(body.contains("Data (/dev/sda): failure risk elevated (reallocated sectors (ATA 5): 8)")) << body.toStdString();
    EXPECT_TRUE(body.contains("Backup (/dev/sdb): failure risk low\n"));
    EXPECT_TRUE(body.contains("76.7 per cent"));
    EXPECT_TRUE(body.contains("about a third"));
    // The disks' own lines have no colon after the band, so these searches find the explanations:
    // the higher band is explained first.
    EXPECT_LT(body.indexOf("elevated: "), body.indexOf("low: "));
}

} // namespace
