// The "mail application" method against stand-ins for the local mail transfer program: one that
// is missing, fails, is killed, hangs, and one that keeps its arguments and the message.
#include "mail/MailFixture.h"
#include "mail/ZuEmailSender.h"

#include "support/Settings.h"

#include <QFile>

namespace {

// Runs sendMailWithMailApplication against small shell scripts that take the place of the system's
// sendmail. standIn writes the script and points the "sendmail_path" setting at it, so it has to
// come before the send. Scripts report back through files in the fixture's temporary directory,
// and failures are read from the log. Result 0 is a message handed over, 1 a program that failed,
// 4 no valid recipient.
class Sendmail : public MailFixture {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A shell script at "sendmail", set as "sendmail_path".
    void standIn(const QString &script)
    {
        QFile f(path("sendmail"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // The script must be closed before it is run: its text may still be buffered, and Linux
        // refuses to execute a file that is open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setDefaultString("sendmail_path", path("sendmail"));
    }
};

TEST_F(Sendmail, FailuresAreResult1WithTheReasonLogged)
{
    const struct {
        const char *name;
        const char *script; // nullptr: no program at the path
        const char *logged;
    } rows[] = {
        {"missing", nullptr, "No such file or directory"},
        {"fails", "cat >/dev/null; echo 'queue file write error' >&2; exit 75", "exit status 75: queue file write error"},
        {"killed", "kill -KILL $$", "ended by signal"},
        {"hangs", "exec sleep 60", "did not finish in 1 s"},
        {"forks", "cat >/dev/null; sleep 5 & exit 3", "exit status 3"}, // its child keeps the output open
    };
    for (const auto &r : rows) {
        // Otherwise a reason logged for an earlier row could satisfy this one.
        log.clear();
        if (r.script)
            standIn(QString::fromUtf8(r.script));
        else
            setDefaultString("sendmail_path", path("nowhere/sendmail"));
        // The limit is 1 s. In "forks" the background sleep holds the output for 5 s, yet the exit
        // status must be reported, not a timeout.
        EXPECT_EQ(1, ZuEmailSender::sendMailWithMailApplication("body", "subject", "a@example.com", 1)) << r.name;
        EXPECT_TRUE(logContains(r.logged)) << r.name << ": " << log.join('\n').toStdString();
    }
}

TEST_F(Sendmail, TheMessageGoesInOnStandardInputWithRecipientsFromItsHeaders)
{
    // One argument goes on each line of "args"; arg() fills %1 and %2 and leaves the shell's %s
    // alone.
    standIn(QStringLiteral("printf '%s\\n' \"$@\" > '%1'; cat > '%2'").arg(path("args"), path("message")));
    const QString body = QString::fromUtf8("Disk disk0 is failing.\n.\nünïcödé\n");
    ASSERT_EQ(0, ZuEmailSender::sendMailWithMailApplication(body, QString::fromUtf8("Défaut"),
                                                            "b@example.com\nnot an address\na@example.com\nb@example.com", 5));
    QFile args(path("args")), message(path("message"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly) && message.open(QIODevice::ReadOnly));
    // -t takes the recipients from the headers, and -i keeps the body's lone dot from ending the
    // message.
    EXPECT_EQ("-t\n-i\n", args.readAll());

    const QByteArray m = message.readAll();
    EXPECT_FALSE(m.contains('\r')); // the system's line ends
    const qsizetype split = m.indexOf("\n\n");
    ASSERT_GT(split, 0);
    // The line end of the last header is kept, so patterns that close with "\n" can match it too;
    // the body starts two characters after split.
    const QByteArray headers = m.left(split + 1);
    for (const char *h : {"\nSubject: =?UTF-8?B?", "\nDate: ", "\nMessage-ID: <", "\nMIME-Version: 1.0\n",
                          "\nContent-Type: text/plain; charset=UTF-8\n", "\nContent-Transfer-Encoding: base64\n"})
        EXPECT_TRUE(headers.contains(h)) << h;
    EXPECT_TRUE(headers.startsWith("To: a@example.com,\n b@example.com\n")) << headers.toStdString();
    EXPECT_FALSE(headers.contains("From:")); // the transfer program knows the sender
    EXPECT_EQ(body, QString::fromUtf8(QByteArray::fromBase64(m.mid(split + 2))).replace("\r\n", "\n"));
}

TEST_F(Sendmail, NoValidRecipientStartsNothing)
{
    // The script's only effect is this file, so its absence shows that the program was not run.
    standIn(QStringLiteral("touch '%1'").arg(path("started")));
    for (const char *to : {"", "nobody\n\n"})
        EXPECT_EQ(4, ZuEmailSender::sendMailWithMailApplication("body", "subject", to, 1)) << to;
    EXPECT_FALSE(QFile::exists(path("started")));
}

} // namespace
