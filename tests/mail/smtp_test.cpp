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
#include <QThread>

using namespace mailtest;

namespace {

// Sends through ZuEmailSender to a local smtp_server.py process and compares the result code with
// what the server wrote down. startServer picks plain, STARTTLS or TLS from the start and must
// come before send, which reads the port; the tests then parse the server's message and record
// files. Result 0 means delivered, 3 a failed connection, login or delivery, 4 no usable recipient
// and 5 a bad sender. The last two tests need no such server and use plain sockets or a dead port.
// The certificate authorities are created once and shared.
Authorities &authorities()
{
    static Authorities a;
    return a;
}

// The decoded text part of a message as the server received it.
QString decodedBody(const QString &data)
{
    // Headers end at the first blank line, whichever line ends the server kept. What follows is
    // taken as one base64 text, so this does not work for a multipart message.
    const qsizetype split = data.indexOf(QStringLiteral("\n\n")) >= 0 ? data.indexOf(QStringLiteral("\n\n"))
                                                                      : data.indexOf(QStringLiteral("\r\n\r\n"));
    QByteArray b64 = data.mid(split).toLatin1();
    // The blank line itself is still at the front of the text and goes away here with the line
    // breaks of the base64.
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
    // Anything but "plain" needs the certificate and key. An auth value has the form
    // "user:password"; when it is empty the option is left out.
    void startServer(const QString &mode, const QString &auth = {})
    {
        QStringList args{"--mode", mode, "--messages", server.file("messages"), "--record", server.file("record")};
        if (mode != "plain")
            args << "--cert" << authorities().path("server.pem") << "--key" << authorities().path("server.key");
        if (!auth.isEmpty())
            args << "--auth" << auth;
        ASSERT_TRUE(server.start("smtp_server.py", args));
    }
    // tls means encryption from the first byte. With auth but without tls the sender has to
    // upgrade by STARTTLS before it logs in; with neither, the connection stays plain.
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
    // A line with a single dot is how SMTP ends a message, so the text after it would be lost if
    // the dot were sent as it stands.
    const QString body = QString::fromUtf8("Disk disk0 is failing.\n.\nLine with ünïcödé and a dot line above\n");
    const QString subject = QString::fromUtf8("Vigilon Disk Problem Notification (S.M.A.R.T. check) – défaut");
    // Five lines hold two distinct valid addresses: the bad one, the empty one and the repeat are
    // dropped, and both recipients share one message.
    ASSERT_EQ(0, send(false, true, {}, "b@example.com\nnot an address\na@example.com\n\nb@example.com", body, subject));
    const auto m = messages();
    ASSERT_EQ(1, m.size());
    QStringList rcpt;
    for (const auto &v : m[0]["rcpt"].toArray())
        rcpt << v.toString();
    // Sorted because the order of the recipients is not what is being checked.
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
    // An empty record would let the loop below pass without having checked a single line.
    ASSERT_FALSE(record().isEmpty());
    for (const auto &r : record())
        EXPECT_TRUE(r["tls"].toBool()) << r["line"].toString().toStdString();
}

TEST_F(Smtp, NoStartTlsOfferedMeansNoPasswordAndResult3)
{
    // The server would accept this login, but in plain mode it offers no upgrade, so the sender
    // must give up before the password leaves.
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
    // sendMailWithSMTP reports just 3 for a bad login; the account check tells that case apart, so
    // the user can be told about the password.
    EXPECT_EQ(SmtpAccountCheck::AuthenticationFailed,
              ZuEmailSender::checkSMTPAccount(10, "127.0.0.1", quint16(server.port), "vigilon@example.org", true, true,
                                              "user", "wrong"));
    EXPECT_EQ(SmtpAccountCheck::Passed,
              ZuEmailSender::checkSMTPAccount(10, "127.0.0.1", quint16(server.port), "vigilon@example.org", true, true,
                                              "user", "secret"));

    // The same account again, now through the settings that EmailService reads.
    setDefaultInt("email_settings_new", 2);
    setDefaultString("emailaddress", "a@example.com");
    setDefaultString("smtp_server", "127.0.0.1");
    setDefaultInt("smtp_port", server.port);
    setDefaultString("email_source", "vigilon@example.org");
    setDefaultInt("use_authentication", 1);
    setDefaultInt("use_encryption", 1);
    setDefaultString("auth_user", "user");
    // Declared before the service so that it is destroyed after it.
    tq::ScopedVirtualLoop loop;
    EmailService service;
    // The password is handed in directly here, whereas performEmailCheck below takes the stored
    // one.
    EXPECT_EQ(1, service.runSettingsTest(QString("wrong")));
    service.performEmailCheck(); // the secret store has no password: a failed login as well
    // The check finishes on the loop, so status and text can be read only after it has settled.
    ASSERT_TRUE(loop->settle(90));
    EXPECT_EQ(1, defaultInt("lastTestStatus"));
    EXPECT_EQ("ERROR: email username or password wrong", service.emailText());
}

TEST_F(Smtp, CertificateOfAnotherAuthorityIsRefused)
{
    startServer("tls");
    // Replaces the authority set in SetUp; the server's certificate stays the same, so trust is
    // the one thing that differs from a delivery that works.
    setDefaultString("email_ca_certificates", authorities().path("other.pem"));
    EXPECT_EQ(3, send(false, true, {}));
    EXPECT_TRUE(messages().isEmpty());
}

QStringList strings(const QJsonValue &list)
{
    // A missing field or one that is not a list gives an empty list, because toArray() then
    // returns an empty array.
    QStringList out;
    for (const auto &v : list.toArray())
        out << v.toString();
    return out;
}

TEST_F(Smtp, RefusalsAndDropsAreResult3WithTheServersAnswerLogged)
{
    startServer("plain");
    // The stand-in server misbehaves by the recipient's local part.
    const struct {
        const char *to;
        const char *logged;
    } rows[] = {
        {"a@example.com\nrefused@example.com", "550"}, // one refused recipient stops the whole send
        {"busy@example.com", "451"},
        {"reject@example.com", "554"},
        {"drop@example.com", "e-mail delivery failed"},
        {"stall@example.com", "timeout"}, // accepted only after 30 s: a late "sent" would be recorded
    };
    // 1,048,576 characters.
    const QString body(1 << 20, u'x'); // still being sent when the connection drops
    for (const auto &r : rows) {
        // Each row must find its own answer in the log, not that of the row before.
        log.clear();
        // The limit is 1 s, far below the 30 s of the stalling recipient.
        EXPECT_EQ(3, ZuEmailSender::sendMailWithSMTP(body, "subject", 1, "127.0.0.1", quint16(server.port),
                                                     "vigilon@example.org", r.to, false, false, {}, {}))
            << r.to;
        EXPECT_TRUE(logContains(r.logged)) << r.to << ": " << log.join('\n').toStdString();
    }
    // Covers the first row too: its valid recipient must not get the mail when the other is
    // refused.
    EXPECT_TRUE(messages().isEmpty());
    // Shows that the failures above came from the recipients and not from a server that had died.
    EXPECT_EQ(0, send(false, false, {})); // the server itself still works
}

// The whole send keeps to its limit (and a second for the check): a server that answers the data
// only after one and three quarter limits finds the client gone (the server keeps a message only
// when its answer could still be given), where waiting for the transfer's limit and then the
// answer's limit again would still be connected.
TEST_F(Smtp, WholeSendKeepsToItsLimit)
{
    startServer("plain");
    log.clear();
    // A limit of 4 s against an answer after 7 s: the server notices the lost client at 4 s plus the
    // check's second, with two seconds to spare on a loaded machine.
    EXPECT_EQ(3, ZuEmailSender::sendMailWithSMTP("body", "subject", 4, "127.0.0.1", quint16(server.port), "vigilon@example.org",
                                                 "late7@example.com", false, false, {}, {}));
    EXPECT_TRUE(logContains("timeout")) << log.join('\n').toStdString();
    QThread::msleep(3500); // the server's answer is due by now
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Smtp, UnicodeHeadersAndTextReadBackByAStandardParser)
{
    startServer("tls");
    // Each emoji takes four bytes in UTF-8, 160 in all, too many for one encoded word, so the
    // subject must be split, and between characters.
    const QString emoji = QString::fromUtf8("😀").repeated(40);
    const QString body = QString::fromUtf8("Ligne accentuée: é à ü ß\r\nCRLF, then a lone CR\rand 日本語 ") + emoji;
    // Text that already looks like an encoded word must come back literally, so it has to be
    // encoded itself. Line breaks become a space, CRLF counting as one, and the 950 letters offer
    // no space to fold at.
    const struct {
        QString subject;
        QString decoded;
    } rows[] = {
        {"Vigilon Disk Problem Notification", "Vigilon Disk Problem Notification"},
        {QString::fromUtf8("Défaut – disque ") + emoji, QString::fromUtf8("Défaut – disque ") + emoji},
        {QString::fromUtf8("日本語のテキスト").repeated(12), QString::fromUtf8("日本語のテキスト").repeated(12)},
        {"looks =?UTF-8?B?Zm9v?= encoded", "looks =?UTF-8?B?Zm9v?= encoded"},
        {"two\r\nlines\nBcc: evil@example.com", "two lines Bcc: evil@example.com"}, // no header injection
        {QString(950, u'x'), QString(950, u'x')},
    };
    for (const auto &r : rows)
        ASSERT_EQ(0, send(false, true, {}, "a@example.com", body, r.subject)) << r.subject.toStdString();
    const auto m = messages();
    // Fatal, because the loop below indexes the messages by row.
    ASSERT_EQ(std::size(rows), size_t(m.size()));
    QString expectedText = body;
    // CRLF has to go first: replacing lone CRs before it would turn "\r\n" into two line ends.
    expectedText.replace("\r\n", "\n").replace('\r', '\n');
    for (size_t i = 0; i < std::size(rows); ++i) {
        const QJsonObject &got = m[qsizetype(i)];
        EXPECT_EQ(rows[i].decoded, got["subject"].toString());
        EXPECT_EQ(expectedText, got["text"].toString().replace("\r\n", "\n")) << i;
        EXPECT_EQ(QStringList{"a@example.com"}, strings(got["rcpt"]));
        // The injected line must be part of the subject and not a header of its own.
        EXPECT_FALSE(strings(got["headers"]).contains("bcc"));
        EXPECT_TRUE(strings(got["defects"]).isEmpty()) << strings(got["defects"]).join(' ').toStdString();
        EXPECT_LE(got["longest_line"].toInt(), 76) << i; // RFC 2047's limit for lines with encoded words
    }
}

TEST_F(Smtp, SeveralMegabytesArriveIntactInShortLines)
{
    startServer("plain");
    // A long line without a break, many short ones, and multibyte characters: about 3 MB.
    QString body = QString(1200000, u'A') + '\n';
    // Characters of two, three and four bytes land at shifting offsets as the line number gains
    // digits, so a cut through one of them would show.
    for (int i = 0; i < 25000; ++i)
        body += QStringLiteral("line %1 of the log: ").arg(i) + QString::fromUtf8("éß日😀\n");
    // The body ends in dots without a line end, and the comparison below also fails if one is
    // added or a dot is lost.
    body += QString(800000, u'.');
    ASSERT_EQ(0, send(false, false, {}, "a@example.com", body));
    const auto m = messages();
    ASSERT_EQ(1, m.size());
    // SMTP allows 998 characters in a line besides its CRLF, so the 1,200,000 letters cannot
    // travel as one line.
    EXPECT_LE(m[0]["longest_line"].toInt(), 998);
    EXPECT_TRUE(m[0]["text"].toString().replace("\r\n", "\n") == body); // no diff of megabytes on failure
}

TEST_F(Smtp, LongestAddressIsDeliveredAndOneMoreCharacterIsDropped)
{
    startServer("plain");
    // 254 characters: a 64-character local part (the SMTP limit) and a domain of 63-character labels.
    const QString domain = QString(63, u'd') + '.' + QString(63, u'e') + '.' + QString(57, u'f') + ".com";
    // The domain has 63 + 1 + 63 + 1 + 57 + 4 = 189 characters; with 64 and the "@" that makes
    // 254.
    const QString longest = QString(64, u'l') + '@' + domain;
    ASSERT_EQ(254, longest.size());
    // The second address has 255 characters and is left out, while the send still succeeds for the
    // first.
    EXPECT_EQ(0, send(false, false, {}, longest + "\nx" + longest));
    const auto m = messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QStringList{longest}, strings(m[0]["rcpt"]));
}

TEST(SmtpDown, ServerDownOrSilentEndsWithinItsLimit)
{
    // A port nobody listens on, and a listener that accepts but never greets.
    QTcpServer silent;
    // The system completes the connection although this test never takes it, so the sender
    // connects and then waits for a greeting that does not come.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (quint16 port : {quint16(1), silent.serverPort()})
        EXPECT_EQ(3, ZuEmailSender::sendMailWithSMTP("b", "s", 2, "127.0.0.1", port, "v@example.org", "a@example.com",
                                                     false, false, {}, {}));
}

TEST(SmtpInput, RecipientAndSenderChecksComeFirst)
{
    // 243 letters and the 12 characters of "@example.org".
    const QByteArray tooLong = QByteArray(243, 'a') + "@example.org"; // 255 characters
    struct Row {
        const char *from, *to;
        int result;
    } rows[] = {
        {"v@example.org", "", 4},
        {"v@example.org", "no-at-sign\n\n  ", 4},
        {"", "a@example.com", 5},
        {"two@@example.org", "a@example.com", 5},
        {"v@example", "a@example.com", 5},
        {"v@example.org", tooLong.constData(), 4},
        {tooLong.constData(), "a@example.com", 5},
    };
    // Port 1 would give result 3 if a connection were tried, so 4 and 5 show that the addresses
    // are judged before it.
    for (const Row &r : rows)
        EXPECT_EQ(r.result, ZuEmailSender::sendMailWithSMTP("b", "s", 2, "127.0.0.1", 1, r.from, r.to, false, false, {}, {}))
            << r.from << " / " << r.to;
}

} // namespace
