// The Secret Service for real: a gnome-keyring daemon inside a private session bus, unlocked and
// then locked, and no session bus at all. A store that cannot answer must be "no password",
// logged, within the job's limit, never a wait without end.
#include "mail/EmailSecrets.h"
#include "mail/EmailService.h"
#include "mail/MailFixture.h"

#include "support/Loop.h"
#include "support/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace {

class NoSecretStore : public MailFixture {};

// Without a session bus, or without a Secret Service on it, `vigilon-diag mail set-password`
// says what is missing and what the user can do instead, before it asks for the password.
TEST_F(NoSecretStore, SetPasswordSaysWhatIsMissingAndTheFallback)
{
    const QString diag = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-diag");
    if (!QFileInfo::exists(diag))
        GTEST_SKIP() << "vigilon-diag is not built";
    setDefaultString("smtp_server", "smtp.example.com");
    setDefaultString("auth_user", "user");
    tq_defaults_synchronize();
    const struct {
        const char *bus;
        const char *missing;
    } cases[] = {
        {nullptr, "there is no session D-Bus"},
        {"unix:path=/nonexistent/vigilon-test-bus", "the session D-Bus cannot be reached"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", settingsDir.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (c.bus)
            env.insert("DBUS_SESSION_BUS_ADDRESS", c.bus);
        else
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(diag, {"mail", "set-password"});
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray said = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(said.contains(c.missing)) << said.constData();
        EXPECT_TRUE(said.contains("\"DontUseTheKeychain\"") && said.contains("\"EmailPassword\"")) << said.constData();
        EXPECT_FALSE(said.contains("autolaunch")) << said.constData();
    }
}

TEST_F(NoSecretStore, ReadIsNoPasswordAndSendStillLogsWhy)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vigilon-test-bus", 1);
    KeychainSecretStore store(3);
    QString password = "untouched";
    EXPECT_NE(EmailSecretStore::Status::Ok, store.read("smtp.example.com", 25, "user", &password));
    EXPECT_EQ("untouched", password);
    EXPECT_NE(EmailSecretStore::Status::Ok, store.write("smtp.example.com", 25, "user", "pw"));

    log.clear();
    setDefaultString("smtp_server", "smtp.example.com");
    setDefaultString("auth_user", "user");
    EXPECT_EQ(std::nullopt, EmailService::getEmailPassword());
    EXPECT_TRUE(logContains("secret store")) << log.join('\n').toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// Waiting for the store must not run the main thread's queued work inside the caller: a
// history save or a problem dispatch in progress would be split.
TEST_F(NoSecretStore, WaitingRunsNoQueuedWorkOfTheMainThread)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vigilon-test-bus", 1);
    KeychainSecretStore store(3);
    for (int round = 0; round < 2; ++round) {
        bool ran = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        QString password;
        if (round == 0)
            store.read("smtp.example.com", 25, "user", &password);
        else
            store.write("smtp.example.com", 25, "user", "pw");
        EXPECT_FALSE(ran) << round;
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran) << round;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// The test runs itself again inside "dbus-run-session" with a gnome-keyring daemon: first
// unlocked, which makes the login keyring under this run's XDG_DATA_HOME, then with that keyring
// left locked and no display to ask for its password on. The inner runs, marked by this
// variable, make the checks.
const char *const kInKeyringSession = "VIGILON_TEST_IN_KEYRING_SESSION";

class Keyring : public MailFixture {
protected:
    void smtpAccount()
    {
        setDefaultInt("email_settings_new", 2);
        setDefaultString("smtp_server", "smtp.example.com");
        setDefaultInt("smtp_port", 587);
        setDefaultString("auth_user", "user");
    }
    void unlockedRoundTrip()
    {
        tq::ScopedVirtualLoop loop;
        EmailService service([] { return nullptr; });
        EXPECT_EQ(std::nullopt, EmailService::getEmailPassword());
        service.updatePassword(QString::fromUtf8("first pässword"));
        EXPECT_EQ(QString::fromUtf8("first pässword"), EmailService::getEmailPassword());
        service.updatePassword("second");
        EXPECT_EQ("second", EmailService::getEmailPassword()); // replaced, not a second item
        EmailService::accessEmailPassword();

        // "Entry not found" is an answer of a working store, not a failure; another port is another item.
        KeychainSecretStore store(10);
        QString other;
        EXPECT_EQ(EmailSecretStore::Status::NotFound, store.read("smtp.example.com", 25, "user", &other));
        EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        QFile settings(settingsDir.filePath("com.quorvex.Vigilon.plist"));
        EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("second"));
    }
    void lockedIsNoPassword()
    {
        KeychainSecretStore store(10);
        QString password = "untouched";
        EXPECT_EQ(EmailSecretStore::Status::Unavailable, store.read("smtp.example.com", 587, "user", &password));
        EXPECT_EQ("untouched", password);
        EXPECT_EQ(std::nullopt, EmailService::getEmailPassword());
        EXPECT_TRUE(logContains("Error: the secret store did not give the e-mail password: the keyring is locked"))
            << log.join('\n').toStdString();
        EXPECT_NE(EmailSecretStore::Status::Ok, store.write("smtp.example.com", 587, "user", "third"));
    }
    // Output and exit code of the inner run; the keyring's password goes in only when unlock.
    QString runInner(const QString &session, const QString &daemon, bool unlock, int *exitCode)
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess inner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // HOME and XDG_* of this run
        env.insert(kInKeyringSession, unlock ? "unlocked" : "locked");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        const QString start = unlock ? "printf vigilon-test | \"$1\" --unlock --components=secrets"
                                     : "\"$1\" --daemonize --components=secrets";
        inner.start(session, {"--", "sh", "-c", start + " >/dev/null && exec \"$0\" \"$2\"",
                              QCoreApplication::applicationFilePath(), daemon,
                              QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        if (!inner.waitForFinished(60000))
            inner.kill();
        *exitCode = inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : -1;
        return QString::fromUtf8(inner.readAll());
    }
};

TEST_F(Keyring, PasswordRoundTripAndTheSameKeyringLocked)
{
    const QString mode = qEnvironmentVariable(kInKeyringSession);
    if (!mode.isEmpty()) {
        smtpAccount();
        if (mode == "unlocked")
            unlockedRoundTrip();
        else
            lockedIsNoPassword();
        return;
    }
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (session.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing (Debian packages dbus, gnome-keyring)";
    for (bool unlock : {true, false}) {
        int exitCode = 0;
        const QString output = runInner(session, daemon, unlock, &exitCode);
        EXPECT_EQ(0, exitCode) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.") && !output.contains("SKIPPED")) << output.toStdString();
    }
}

} // namespace
