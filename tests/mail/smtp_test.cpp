// SMTP delivery against a real server on loopback (aiosmtpd) with a certificate authority made
// for the run.
#include "mail/EmailService.h"
#include "mail/ZuEmailSender.h"
#include "mail/MailFixture.h"
#include "mail/MailTestSupport.h"

#include "support/Settings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QTcpServer>

using namespace mailtest;

namespace {

Authorities &authorities()
{
    static Authorities a;
    return a;
}

// The decoded text part of a message as the server received it.
QString decodedBody(const QString &data)
{
    const qsizetype split = data.indexOf(QStringLiteral("\n\n")) >= 0 ? data.indexOf(QStringLiteral("\n\n"))
                                                                      : data.indexOf(QStringLiteral("\r\n\r\n"));
    QByteArray b64 = data.mid(split).toLatin1();
    b64.replace("\r", "").replace("\n", "");
    return QString::fromUtf8(QByteArray::fromBase64(b64)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class Smtp : public MailFixture {
protected:
    Server server;
    void SetUp() override
    {
        MailFixture::SetUp();
        if (!haveAiosmtpd() || !authorities().ok)
            GTEST_SKIP() << "python3-aiosmtpd or openssl missing";
        setDefaultString("email_ca_certificates", authorities().path("good.pem"));
    }
    void startServer(const QString &mode, const QString &auth = {})
    {
        QStringList args{"--mode", mode, "--messages", server.file("messages"), "--record", server.file("record")};
        if (mode != "plain")
            args << "--cert" << authorities().path("server.pem") << "--key" << authorities().path("server.key");
        if (!auth.isEmpty())
            args << "--auth" << auth;
        ASSERT_TRUE(server.start("smtp_server.py", args));
    }
    int send(bool auth, bool tls, const QString &password, const QString &to = "a@example.com",
             const QString &body = "body", const QString &subject = "subject")
    {
        return ZuEmailSender::sendMailWithSMTP(body, subject, 10, "127.0.0.1", quint16(server.port), "vigilon@example.org",
                                               to, auth, tls, "user", password);
    }
    QList<QJsonObject> messages() { return jsonLines(server.file("messages")); }
    QList<QJsonObject> record() { return jsonLines(server.file("record")); }
};

TEST_F(Smtp, ProblemMailArrivesWithSubjectBodyAndCollapsedRecipients)
{
    startServer("tls");
    const QString body = QString::fromUtf8("Disk disk0 is failing.\n.\nLine with ünïcödé and a dot line above\n");
    const QString subject = QString::fromUtf8("Vigilon Disk Problem Notification (S.M.A.R.T. check) – défaut");
    ASSERT_EQ(0, send(false, true, {}, "b@example.com\nnot an address\na@example.com\n\nb@example.com", body, subject));
    const auto m = messages();
    ASSERT_EQ(1, m.size());
    QStringList rcpt;
    for (const auto &v : m[0]["rcpt"].toArray())
        rcpt << v.toString();
    rcpt.sort();
    EXPECT_EQ(QStringList({"a@example.com", "b@example.com"}), rcpt);
    EXPECT_EQ("vigilon@example.org", m[0]["from"].toString());
    const QString data = m[0]["data"].toString();
    EXPECT_TRUE(data.contains("Message-ID: <")) << data.toStdString();
    EXPECT_TRUE(data.contains("Date: "));
    EXPECT_TRUE(data.contains("=?UTF-8?B?"));
    EXPECT_EQ(body, decodedBody(data));
}

TEST_F(Smtp, StartTlsCarriesThePasswordOnlyEncrypted)
{
    startServer("starttls", "user:secret");
    EXPECT_EQ(0, send(true, false, "secret"));
    ASSERT_EQ(1, messages().size());
    ASSERT_FALSE(record().isEmpty());
    for (const auto &r : record())
        EXPECT_TRUE(r["tls"].toBool()) << r["line"].toString().toStdString();
}

TEST_F(Smtp, NoStartTlsOfferedMeansNoPasswordAndResult3)
{
    startServer("plain", "user:secret");
    EXPECT_EQ(3, send(true, false, "secret"));
    EXPECT_TRUE(record().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(logContains("STARTTLS"));
    for (const QString &l : log)
        EXPECT_FALSE(l.contains("secret"));
}

TEST_F(Smtp, WithoutAuthenticationPlainStaysPlain)
{
    startServer("plain");
    EXPECT_EQ(0, send(false, false, {}));
    EXPECT_EQ(1, messages().size());
}

TEST_F(Smtp, WrongPasswordFailsAndTheSettingsTestSaysSo)
{
    startServer("tls", "user:secret");
    EXPECT_EQ(3, send(true, true, "wrong"));
    EXPECT_EQ(0, send(true, true, "secret"));
    EXPECT_EQ(SmtpAccountCheck::AuthenticationFailed,
              ZuEmailSender::checkSMTPAccount(10, "127.0.0.1", quint16(server.port), "vigilon@example.org", true, true,
                                              "user", "wrong"));
    EXPECT_EQ(SmtpAccountCheck::Passed,
              ZuEmailSender::checkSMTPAccount(10, "127.0.0.1", quint16(server.port), "vigilon@example.org", true, true,
                                              "user", "secret"));

    setDefaultInt("email_settings_new", 2);
    setDefaultString("emailaddress", "a@example.com");
    setDefaultString("smtp_server", "127.0.0.1");
    setDefaultInt("smtp_port", server.port);
    setDefaultString("email_source", "vigilon@example.org");
    setDefaultInt("use_authentication", 1);
    setDefaultInt("use_encryption", 1);
    setDefaultString("auth_user", "user");
    tq::ScopedVirtualLoop loop;
    EmailService service;
    EXPECT_EQ(1, service.runSettingsTest(QString("wrong")));
    service.performEmailCheck(); // the secret store has no password: a failed login as well
    ASSERT_TRUE(loop->settle(90));
    EXPECT_EQ(1, defaultInt("lastTestStatus"));
    EXPECT_EQ("ERROR: email username or password wrong", service.emailText());
}

TEST_F(Smtp, CertificateOfAnotherAuthorityIsRefused)
{
    startServer("tls");
    setDefaultString("email_ca_certificates", authorities().path("other.pem"));
    EXPECT_EQ(3, send(false, true, {}));
    EXPECT_TRUE(messages().isEmpty());
}

TEST(SmtpDown, ServerDownOrSilentEndsWithinItsLimit)
{
    // A port nobody listens on, and a listener that accepts but never greets.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (quint16 port : {quint16(1), silent.serverPort()})
        EXPECT_EQ(3, ZuEmailSender::sendMailWithSMTP("b", "s", 2, "127.0.0.1", port, "v@example.org", "a@example.com",
                                                     false, false, {}, {}));
}

TEST(SmtpInput, RecipientAndSenderChecksComeFirst)
{
    struct Row {
        const char *from, *to;
        int result;
    } rows[] = {
        {"v@example.org", "", 4},
        {"v@example.org", "no-at-sign\n\n  ", 4},
        {"", "a@example.com", 5},
        {"two@@example.org", "a@example.com", 5},
        {"v@example", "a@example.com", 5},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.result, ZuEmailSender::sendMailWithSMTP("b", "s", 2, "127.0.0.1", 1, r.from, r.to, false, false, {}, {}))
            << r.from << " / " << r.to;
}

} // namespace
