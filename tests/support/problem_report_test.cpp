/*
 * Follows a problem report from the alert panel to the mail it opens, and checks the raw deflate
 * format used for the attached preferences. The fixture puts a recorder in place of the URL
 * opener, so no mail program starts and the tests take the mailto URL apart instead.
 * RecordingPresenter answers with the first button unless told otherwise, which here means
 * sending. Crash-report folder, support address and host facts are process-wide settings, so they
 * are replaced for a test and put back afterwards.
 */
#include "support/Alert.h"
#include "support/CrashReports.h"
#include "support/Deflate.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/ProblemReport.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"
#include "support/SupportMail.h"
#include "support/Text.h"
#include "support/log_capture.h"
#include "support/recording_presenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// Lets a test compare the buttons and their order in one expectation.
QStringList titlesOf(const AlertRequest &request)
{
    QStringList out;
    for (const AlertButton &b : request.buttons)
        out.append(b.title);
    return out;
}

// Captures what would be opened, and keeps the crash-report folders and host facts to itself.
class ProblemReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returning true tells the caller that the mail was opened.
        setURLOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // An empty temporary folder, so crash reports lying on the host cannot slip into the
        // expected mail text.
        setCrashReportFolders({crashes.path()});
        setDefaultString("support_email", "help@example.org");
    }
    void TearDown() override
    {
        // The opener captures this and must be gone before the fixture is destroyed.
        setURLOpener(nullptr);
        setCrashReportFolders({});
        setHostInformation({});
        removeDefault("support_email");
    }

    // Full decoding turns percent sequences back into characters; an &, = or # in the text comes
    // through whole only if the sender encoded it.
    static QString body(const QUrl &url)
    {
        return QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded);
    }

    QTemporaryDir crashes;
    QList<QUrl> opened;
};

TEST_F(ProblemReportTest, PanelShowsFourHundredCharactersWhileTheMailCarriesAll)
{
    RecordingPresenter presenter;
    QString details;
    // Adds the digits 0 to 9 over and over up to 500 characters, 100 more than the panel shows.
    for (int k = 0; details.size() < 500; ++k)
        details += QString::number(k % 10);
    alert_feedback_nonfatal("Something broke", details);

    ASSERT_EQ(presenter.modal.size(), 1);
    const AlertRequest &panel = presenter.modal[0];
    EXPECT_EQ(panel.title, "Error");
    EXPECT_EQ(titlesOf(panel), (QStringList {"Send to support", "Continue"}));
    EXPECT_EQ(panel.message, "Something broke\n\n You can contact our support with detailed information so that we can "
                             "fix this problem.\n\nInformation: " + details.left(400) + "  …\n(Remaining message omitted)");

    // The presenter's default answer is the first button, "Send to support", so one mail is
    // expected.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_EQ(opened[0].path(), "help@example.org");
    // All 500 digits, without the panel's omission mark.
    EXPECT_TRUE(body(opened[0]).contains("P.S. Details: " + details + "\n\n\nP.P.S: "));
}

TEST_F(ProblemReportTest, MailHoldsTheThirteenFieldsAndTheAttachmentInflatesToThePreferences)
{
    // Board name, administrator flag and network address. The mail shows the flag as "Admin: 0"
    // and the address only as its SHA1 hash.
    setHostInformation({[] { return QStringLiteral("Board X1"); }, [] { return false; },
                        [] { return QStringLiteral("00:11:22:33:44:55"); }});
    setDefaultString("EmailPassword", "hunter2");
    setDefaultInt("smart_interval", 17);
    setDefaultString("note", "a & b = c # d");
    // The attachment is compared with the settings file further down, so the file must hold the
    // values set above.
    tq_defaults_synchronize();

    // A crash report of ours, with its core dump and library list that the mail leaves out.
    QFile crash(crashes.filePath("Vigilon-one.crash"));
    ASSERT_TRUE(crash.open(QIODevice::WriteOnly));
    crash.write("ProblemType: Crash\nCoreDump: base64\n H4sICAAAAAAC\n AAAA\nExecutablePath: /usr/bin/vigilon\n"
                "ProcMaps:\n 55d0-55d1 r--p /usr/lib/libQt6Core.so.6\n");
    // The report reads this file by its path, so its contents must be on disk before the alert.
    crash.close();

    RecordingPresenter presenter;
    alert_feedback("Title & more", "details = 1 & 2 # 3", false);
    ASSERT_EQ(opened.size(), 1);
    const QUrl url = opened[0];
    EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded),
              makeString("Vigilon v%@ (%i) Problem Report", appVersionString(), appBuildNumber()));

    const QString text = body(url);
    const QString expectedStart =
        makeString("Hello\nA  error in Vigilon occurred (Title & more).\n\nBye\n\nP.S. Details: details = 1 & 2 # 3\n\n\n"
                   "P.P.S: Hardware: Board X1 Software: %@ UDID: %@ %@ Admin: 0\n\nPreferences: ",
                   osVersionText(), appChecksumSHA().left(10), SHA1(QStringLiteral("00:11:22:33:44:55")));
    ASSERT_TRUE(text.startsWith(expectedStart)) << text.left(400).toStdString();
    // What follows "Preferences: " is one line of Base64, then a blank line and the shortened
    // crash report.
    const QString attachment = text.mid(expectedStart.size());
    const QString encoded = attachment.section(u'\n', 0, 0);
    EXPECT_FALSE(encoded.contains(u'\n'));
    // The CoreDump and ProcMaps fields are dropped together with their indented continuation
    // lines; the fields between and before them stay.
    EXPECT_EQ(attachment.mid(encoded.size()), "\n\nProblemType: Crash\nExecutablePath: /usr/bin/vigilon\n");

    // Undoes the packing in reverse order: Base64 first, then deflate without a header.
    const std::optional<QByteArray> inflated = rawInflate(dataFromBase64String(encoded));
    ASSERT_TRUE(inflated.has_value());
    QVariantMap attached, file;
    ASSERT_TRUE(decodePropertyList(*inflated, &attached));
    QFile prefs(SettingsStore::shared().path());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    ASSERT_TRUE(decodePropertyList(prefs.readAll(), &file));
    // Shows that the password was in the file, so its absence from the attachment is due to the
    // report and not to a missing setting.
    EXPECT_TRUE(file.contains("EmailPassword"));
    file.remove("EmailPassword");
    EXPECT_EQ(attached, file);
    // Searches the raw bytes, so the password may not appear under another key either.
    EXPECT_FALSE(inflated->contains("hunter2"));

    // The settings store is shared by the tests of this program, so the values must not stay
    // behind.
    removeDefault("EmailPassword");
    removeDefault("note");
}

TEST_F(ProblemReportTest, FatalReportEndsWithStatusOne)
{
    // "threadsafe": the child is a new run of the test program, so a lock another thread held at
    // fork() (the log writer, the settings watcher) cannot hang it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in a child process and must end it with status 1; the empty pattern accepts
    // whatever it prints.
    EXPECT_EXIT(alert_feedback_fatal("std::bad_alloc", "out of memory"), ::testing::ExitedWithCode(1), "");
}

TEST_F(ProblemReportTest, ContinueOpensNothingAndAMissingAddressOpensNothing)
{
    RecordingPresenter presenter;
    // Runs after the default answer is filled in and changes it to the second button, "Continue".
    presenter.answerWith = [](const AlertRequest &, AlertAnswer &a) { a.result = kAlertSecondButton; };
    alert_feedback_nonfatal("T", "D");
    // Back to the first button, so this time a missing address is what keeps the mail from
    // opening.
    presenter.answerWith = nullptr;
    removeDefault("support_email");
    LogCapture log;
    alert_feedback_nonfatal("T", "D");
    // Covers both calls, as the list is not cleared between them.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(log.errors().contains("Warning: there is no problem report to send"));
}

TEST(Deflate, RoundTripIsRawWithoutAWrapper)
{
    const QByteArray data = QByteArray("preferences ").repeated(200);
    const QByteArray packed = rawDeflate(data);
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_LT(packed.size(), data.size());
    // 0x78 is the usual first byte of a zlib stream.
    EXPECT_NE(packed.left(1), QByteArray("\x78")); // no zlib header
    EXPECT_EQ(rawInflate(packed), data);
    // Half a stream gives no value at all, not the part that could be unpacked.
    EXPECT_FALSE(rawInflate(packed.left(packed.size() / 2)).has_value());
    // Empty input is a valid case: the result holds an empty array, which is different from no
    // value.
    EXPECT_EQ(rawInflate(rawDeflate(QByteArray())), QByteArray());
}

} // namespace
