/*
 * Writes made-up crash reports into a temporary folder and checks which of them are found, how
 * they are shortened and how they travel in a support mail. The fixture points the search at that
 * folder and replaces the URL opener, so a mail is caught as a URL and its body collected instead
 * of being opened. A mailed report is marked in the defaults under its path and left out of later
 * mails. Folders, opener and support address hold for the whole process, so they are reset after
 * each test.
 */
#include "support/CrashReports.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// ASSERT_TRUE returns from this helper only, which is why it is void; the calling test carries on
// after a failure. The file is closed, and so flushed, when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCrashReportFolders({folder.path()});
        setURLOpener([this](const QUrl &url) {
            // Decoded fully, so the tests can compare the body as plain text with real line breaks
            // instead of percent codes.
            bodies.append(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded));
            return true;
        });
        setDefaultString("support_email", "help@example.org");
    }
    void TearDown() override
    {
        setCrashReportFolders({});
        // The opener captures this, so it has to go before the fixture does.
        setURLOpener(nullptr);
        removeDefault("support_email");
    }

    // New for each test and deleted with the fixture. Its path is part of the "DSC_" marks, so
    // marks left by one test do not hit the reports of another.
    QTemporaryDir folder;
    QStringList bodies;
};

TEST_F(CrashReportTest, OnlyOurReportsAreFound)
{
    // Apport names a report after the program's path with the slashes as underscores, as in
    // "_usr_bin_vigilon.1000.crash". The path is copied first because replace() changes the string
    // in place.
    const QString apport = QString(appExecutablePath()).replace(u'/', u'_') + ".1000.crash";
    writeFile(folder.filePath(apport), "ProblemType: Crash\n");
    writeFile(folder.filePath("vigilon-lower.crash"), "ProblemType: Crash\n");
    // The name says nothing here, so the report can be recognised only by its ExecutablePath line.
    writeFile(folder.filePath("renamed.crash"), "ProblemType: Crash\nExecutablePath: " + appExecutablePath().toUtf8() + "\n");
    writeFile(folder.filePath("_usr_bin_other.1000.crash"), "ProblemType: Crash\nExecutablePath: /usr/bin/other\n");
    writeFile(folder.filePath("Vigilon-notes.txt"), "not a report");
    QStringList expected {folder.filePath(apport), folder.filePath("renamed.crash"), folder.filePath("vigilon-lower.crash")};
    // The first name depends on where the test program lies, so the order is worked out instead of
    // written down.
    expected.sort();
    EXPECT_EQ(appCrashLogFilenames(), expected);
}

TEST_F(CrashReportTest, CutBeforeTheLoadedLibrariesWithoutEncodedFields)
{
    struct Case {
        const char *name;
        QString text;
        QString cut;
    };
    // In the Apport text the CoreDump field goes with its indented lines, and everything from
    // ProcMaps on goes too, UserGroups included. The coredumpctl text ends before its first "Found
    // module" line, while the "Module ... without build-id" line stays. Line breaks left at the
    // end of the cut are dropped.
    const Case cases[] = {
        {"apport", "ProblemType: Crash\nCoreDump: base64\n H4sIAAAA\n AAAA\nSignal: 11\nStacktrace:\n #0 main\nProcMaps:\n 5555 r-xp /usr/bin/vigilon\nUserGroups: sudo\n",
         "ProblemType: Crash\nSignal: 11\nStacktrace:\n #0 main"},
        {"coredumpctl", "           PID: 4242 (vigilon)\n        Signal: 11 (SEGV)\n       Message: Process 4242 dumped core.\n\n                Module /usr/bin/vigilon without build-id.\n                Found module libc.so.6 with build-id: 1234\n                Stack trace of thread 4242:\n",
         "           PID: 4242 (vigilon)\n        Signal: 11 (SEGV)\n       Message: Process 4242 dumped core.\n\n                Module /usr/bin/vigilon without build-id."},
        {"no libraries", "Plain text\nof a report", "Plain text\nof a report"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(crashReportCut(c.text), c.cut) << c.name;
}

TEST_F(CrashReportTest, TwoLargeReportsGoInTwoRequests)
{
    // Builds a report whose part before ProcMaps is exactly 60000 bytes: the first line takes 19,
    // the fill the other 59981. The break before ProcMaps is cut off with the libraries.
    const auto report = [](char fill) {
        QByteArray text = "ProblemType: Crash\n";
        text += QByteArray(60000 - text.size(), fill);
        return text + "\nProcMaps:\n 5555 r-xp /usr/lib/libc.so.6\n";
    };
    writeFile(folder.filePath("Vigilon-a.crash"), report('a'));
    writeFile(folder.filePath("Vigilon-b.crash"), report('b'));
    ASSERT_EQ(appCrashLogs().value(0).size(), 60000);

    // Both reports do not fit into one request, so the first mail takes a, the second b, and the
    // third finds both marked and keeps only the heading.
    sendSupportRequestMail("Please help");
    sendSupportRequestMail();
    sendSupportRequestMail();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_TRUE(bodies[0].startsWith("Please help\n\n\n\nP.S: Hardware: "));
    EXPECT_TRUE(bodies[0].contains(QString(100, 'a')));
    EXPECT_FALSE(bodies[0].contains(QString(100, 'b')));
    EXPECT_FALSE(bodies[1].contains(QString(100, 'a')));
    EXPECT_TRUE(bodies[1].contains(QString(100, 'b')));
    EXPECT_TRUE(bodies[1].startsWith("<Insert Support Request Here>"));
    EXPECT_TRUE(bodies[2].endsWith("\nCrash Reports: \n\n"));
    EXPECT_FALSE(bodies[2].contains("ProblemType"));
    EXPECT_EQ(defaultInt("DSC_" + folder.filePath("Vigilon-a.crash")), 1);
    EXPECT_EQ(defaultInt("DSC_" + folder.filePath("Vigilon-b.crash")), 1);
}

TEST_F(CrashReportTest, PreferencesGoAlongOnlyWhenAsked)
{
    setDefaultString("EmailPassword", "hunter2");
    tq_defaults_synchronize();
    sendSupportRequestMail({}, false);
    sendSupportRequestMail({}, true);
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_FALSE(bodies[0].contains("Preferences (BASE64): "));
    EXPECT_FALSE(bodies[0].contains("Crash Reports"));
    EXPECT_TRUE(bodies[1].contains("Preferences (BASE64): "));
    // Takes what lies between the marker and the next line break, so the encoded preferences must
    // stay on one line.
    const QString encoded = bodies[1].section("Preferences (BASE64): ", 1).section(u'\n', 0, 0);
    const QByteArray prefs = QByteArray::fromBase64(encoded.toLatin1());
    EXPECT_TRUE(prefs.contains("<plist"));
    // Searched after decoding, because in the BASE64 text the password would not be recognisable
    // even if it were there.
    EXPECT_FALSE(prefs.contains("hunter2"));
    removeDefault("EmailPassword");
}

TEST_F(CrashReportTest, UnreadableFolderIsLoggedNotFatal)
{
    const QString file = folder.filePath("a-file");
    writeFile(file, "x");
    // A plain file in the place of a folder is worth a warning, a folder that does not exist is
    // not.
    setCrashReportFolders({file, folder.filePath("missing")});
    LogCapture log;
    EXPECT_TRUE(appCrashLogFilenames().isEmpty());
    EXPECT_TRUE(log.all().contains("Warning: can not read the crash-report folder " + file));
    EXPECT_EQ(log.all().filter("missing").size(), 0); // no reports yet is no problem
}

TEST_F(CrashReportTest, LinkKindsOpenTheirAddresses)
{
    QList<QUrl> opened;
    setURLOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    setDefaultString("vendor_product_page", "https://example.org/vigilon");
    // 3 is the product page, 2 the beta mail and 1 the support mail. 4 has no address set and 7 is
    // no known kind; both return false without reaching the opener, which leaves three opened
    // links.
    EXPECT_TRUE(openURL(3));
    EXPECT_FALSE(openURL(4)); // no store page set
    EXPECT_FALSE(openURL(7));
    EXPECT_TRUE(openURL(2));
    EXPECT_TRUE(openURL(1));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl("https://example.org/vigilon"));
    EXPECT_EQ(QUrlQuery(opened[1]).queryItemValue("subject", QUrl::FullyDecoded), "Vigilon Beta Versions");
    // A mailto link has no host, its address is the path.
    EXPECT_EQ(opened[1].path(), "help@example.org");
    EXPECT_EQ(QUrlQuery(opened[2]).queryItemValue("subject", QUrl::FullyDecoded),
              makeString("Vigilon v%@ (%i) Support Request", appVersionString(), appBuildNumber()));
    removeDefault("vendor_product_page");
}

} // namespace
