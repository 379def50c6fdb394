// The mail relay against a local HTTPS stand-in: blocklists, the "SUCC" rule, test-only
// routing, the form fields, and the retries of a failed send in virtual time.
#include "mail/EmailService.h"
#include "mail/MailFixture.h"
#include "mail/MailTestSupport.h"
#include "mail/ZuEmailSender.h"

#include "support/Loop.h"
#include "support/Settings.h"

#include <QUrlQuery>

using namespace mailtest;

namespace {

// Sends mail through ZuEmailSender::sendMailWithCGI and EmailService to a relay_server.py process
// and checks the result code, then the requests the process wrote to a file. SetUp gives the
// sender its trusted certificates and a fake host resolver; startRelay adds the relay's address
// once the port is known, so it must run before a send that should arrive. The certificate
// authorities are made on first use and shared by the tests. A test that restarts the relay first
// kills the process and removes its port file.
Authorities &authorities()
{
    static Authorities a;
    return a;
}

class Relay : public MailFixture {
protected:
    Server server;
    QStringList lookedUp;
    void SetUp() override
    {
        MailFixture::SetUp();
        if (!haveTool("/usr/bin/python3") || !authorities().ok)
            GTEST_SKIP() << "python3 or openssl missing";
        setDefaultString("email_ca_certificates", authorities().path("good.pem"));
        // Only loopback traffic: every domain but "nowhere.test" and its hosts resolves.
        ZuEmailSender::setHostResolver([this](const QString &name) {
            // Names are noted before the answer, so refused ones appear in lookedUp as well.
            lookedUp << name;
            return !name.endsWith("nowhere.test");
        });
    }
    void TearDown() override
    {
        // The resolver's lambda holds this fixture's pointer; left installed, a later lookup would
        // write into a destroyed object.
        ZuEmailSender::setHostResolver({});
        MailFixture::TearDown();
    }
    // A failed ASSERT in here ends only this helper, and the calling test goes on.
    void startRelay(const QString &answers, const QString &blocklist = {})
    {
        QStringList args{"--cert", authorities().path("server.pem"), "--key", authorities().path("server.key"),
                         "--answers", answers, "--requests", server.file("requests")};
        if (!blocklist.isEmpty()) {
            QFile f(server.file("blocklist"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(blocklist.toUtf8());
            f.close();
            args << "--blocklist" << server.file("blocklist");
        }
        ASSERT_TRUE(server.start("relay_server.py", args));
        setDefaultString("mail_relay_url", QStringLiteral("https://127.0.0.1:%1").arg(server.port));
    }
    QList<QJsonObject> requests() { return jsonLines(server.file("requests")); }
};

TEST_F(Relay, BlocklistsAndResolutionDecideBeforeAnyPost)
{
    startRelay("succ", "Bad.Person@Example.com\nBLOCKED.example\n");
    // posts counts the requests of that row alone, and case must not matter for a blocked address
    // or a blocked domain.
    struct Row {
        const char *to;
        int result;
        int posts;
    } rows[] = {
        {"bad.person@example.COM", 6, 0},
        {"someone@blocked.EXAMPLE", 7, 0},
        {"someone@nowhere.test", 8, 0},
        {"ok@example.com\nbad.person@example.com", 6, 1}, // the first one already went out
        {"x\n\nok@example.com", 0, 1},
        {"", 4, 0},
        {"not an address", 4, 0},
    };
    int before = 0;
    for (const Row &r : rows) {
        EXPECT_EQ(r.result, ZuEmailSender::sendMailWithCGI("b", "s", r.to, 10, true, false)) << r.to;
        // The request file keeps growing, so each row is measured against the count before it: the
        // fourth row moves it from 0 to 1, the fifth from 1 to 2, and the last two leave it at 2.
        const int now = int(requests().size());
        EXPECT_EQ(r.posts, now - before) << r.to;
        before = now;
    }
}

TEST_F(Relay, OnlySuccInA200Counts)
{
    struct Row {
        const char *answer;
        int result;
    } rows[] = {{"succ", 0}, {"nosucc", 2}, {"html", 2}, {"500", 2}};
    for (const Row &r : rows) {
        // On the first round nothing is running yet, and both calls then do nothing.
        server.process.kill();
        server.process.waitForFinished();
        QFile::remove(server.file("port"));
        startRelay(r.answer);
        EXPECT_EQ(r.result, ZuEmailSender::sendMailWithCGI("b", "s", "a@example.com", 10, false, false)) << r.answer;
    }
}

TEST_F(Relay, RelayDownIsResult2WithinTheLimit)
{
    // With nothing listening on port 1, a refused connection gives the same result as a bad
    // answer.
    setDefaultString("mail_relay_url", "https://127.0.0.1:1");
    EXPECT_EQ(2, ZuEmailSender::sendMailWithCGI("b", "s", "a@example.com", 2, true, false));
}

TEST_F(Relay, FormFieldsAreEncodedAndTestOnlyGoesToTheTestAddress)
{
    startRelay("succ", "blocked.example\n");
    setDefaultString("mail_relay_test_address", "tester+relay@quorvex.example");
    // The line ends at 26 characters before the padding. The expected field has 999,974 x after 24
    // characters, so the body is cut to 1,000,000 first and loses its "&" and ";" afterwards,
    // leaving 999,998.
    const QString body = QString::fromUtf8("a&b;c = 100% ünï\nnext line") + QString(2000000, u'x');
    EXPECT_EQ(0, ZuEmailSender::sendMailWithCGI(body, "sub&ject;", "a+b&c@example.com", 10, true, false));
    // Test-only sending still checks the real recipient against the blocklist, and posts nothing
    // here.
    EXPECT_EQ(7, ZuEmailSender::sendMailWithCGI("b", "s", "real@blocked.example", 10, true, true));
    lookedUp.clear();
    EXPECT_EQ(0, ZuEmailSender::sendMailWithCGI("b", "s", "real@real.example", 10, true, true));
    EXPECT_EQ(QStringList{"real.example"}, lookedUp);

    const auto r = requests();
    ASSERT_EQ(2, r.size());
    EXPECT_EQ("/cgi-bin/email_notification_new/email_sender.cgi", r[0]["path"].toString());
    EXPECT_EQ("application/x-www-form-urlencoded", r[0]["type"].toString());
    const QJsonObject f = r[0]["fields"].toObject();
    // In an address "+" becomes "<" and "&" becomes ">", while body and subject simply lose "&"
    // and ";".
    EXPECT_EQ("a<b>c@example.com", f["d"].toString());
    EXPECT_EQ(QString::fromUtf8("abc = 100% ünï\nnext line") + QString(1000000 - 26, u'x'), f["b"].toString());
    EXPECT_EQ("subject", f["s"].toString());
    EXPECT_EQ(40, f["r"].toString().size());
    for (const char *k : {"e", "t", "u", "v", "w", "x", "y", "z", "i", "c"})
        EXPECT_TRUE(f.contains(k)) << k;
    EXPECT_EQ("tester<relay@quorvex.example", r[1]["fields"].toObject()["d"].toString());
}

TEST_F(Relay, FailedSendIsRetriedAt302AndEvery300SecondsUntilSuccess)
{
    startRelay("500,500,500,succ");
    setDefaultInt("email_settings_new", 0);
    setDefaultString("emailaddress", "  a@example.com\n");
    tq::ScopedVirtualLoop loop;
    EmailService service;
    EXPECT_FALSE(service.sendMailWithSubject("s", "b", 10, true));
    loop->runPending();
    EXPECT_EQ(1, defaultInt("lastEmailStatus"));
    EXPECT_EQ("check internet connection", defaultString("lastEmailDetails"));
    // The steps add up to 300, 302, 600, 602, 902, 1202 and 4202 seconds. Requests come at 302,
    // 602 and 902; the last gets "succ", so the count stays at 4.
    const int steps[] = {300, 2, 298, 2, 300, 300, 3000};
    const int expected[] = {1, 2, 2, 3, 4, 4, 4};
    for (int i = 0; i < 7; ++i) {
        loop->advance(steps[i]);
        EXPECT_EQ(expected[i], requests().size()) << "step " << i;
    }
    EXPECT_EQ(1, defaultInt("lastEmailStatus")); // retries are not recorded

    // Without a success: eight retries and no more.
    server.process.kill();
    server.process.waitForFinished();
    QFile::remove(server.file("port"));
    // Without this the four earlier requests would be counted again below.
    QFile::remove(server.file("requests"));
    startRelay("nosucc");
    EXPECT_FALSE(service.sendMailWithSubject("s", "b", 10, true));
    // The clock reaches 3901 s, room for twelve retries from 302 to 3602; the eighth is at 2402,
    // so first send plus retries make 9.
    loop->advance(301);
    for (int i = 0; i < 12; ++i)
        loop->advance(300);
    EXPECT_EQ(9, requests().size());
}

} // namespace
