/*
 * Checks the pure text and icon functions in status, and then the login-start functions in
 * autostart against real files. The status tests pass values in and compare the returned strings,
 * so they need no set-up. The autostart tests run in AutostartTest, which points the XDG
 * configuration variables into a temporary folder before each test and puts them back afterwards.
 * A test there places desktop entries with write(), calls add, remove or query with a program
 * path, and looks at the resulting files with read(). The steps within a test build on each other,
 * because files from one step are still there in the next.
 */
#include "core/Autostart.h"
#include "core/StatusPresentation.h"
#include "support/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StatusPresentation, IconNamesNumberSetsFromOne)
{
    // The first argument counts from zero and the name from one, so index 14 gives 15. The second
    // is the state: 1 error, 2 warning, 3 ok.
    EXPECT_EQ(status::menuIconName(0, 1), QStringLiteral("iconset_menu_1_error"));
    EXPECT_EQ(status::menuIconName(14, 2), QStringLiteral("iconset_menu_15_warning"));
    EXPECT_EQ(status::dockIconName(3, 3), QStringLiteral("iconset_dock_4_ok"));
    // The preview takes a number that already counts from one, so 7 stays 7, and it shows the ok
    // picture.
    EXPECT_EQ(status::previewIconName(QStringLiteral("menu"), 7), QStringLiteral("iconset_menu_7_ok"));
    EXPECT_EQ(status::menuIconSetNames().size(), status::kMenuIconSets);
    EXPECT_EQ(status::menuIconSetNames().first(), QStringLiteral("Dot"));
    EXPECT_EQ(status::dockIconSetNames().size(), 4);
}

TEST(StatusPresentation, DisplayOptionPlaces)
{
    // The option works as two bits: 1 is the taskbar, 2 the tray, so 3 shows both and 0 neither.
    struct Row {
        int option;
        bool taskbar, tray;
    };
    for (const Row &row : {Row{0, false, false}, Row{1, true, false}, Row{2, false, true}, Row{3, true, true}}) {
        EXPECT_EQ(status::showsTaskbarIcon(row.option), row.taskbar) << row.option;
        EXPECT_EQ(status::showsTrayIcon(row.option), row.tray) << row.option;
    }
}

TEST(StatusPresentation, TooltipLeavesNoLongRunsOfLineBreaksAndNoEnds)
{
    const QStringList checks{QStringLiteral("S.M.A.R.T.: O.K."), QStringLiteral("I/O: O.K."), QStringLiteral("RAID: O.K."),
                             QStringLiteral("Space: O.K.")};
    // Empty parts add nothing, not even their separating blank line: after the title come just the
    // four checks.
    const QString plain = status::tooltipText(QStringLiteral("1.2"), {}, checks, {}, {});
    EXPECT_EQ(plain, QStringLiteral("Vigilon v1.2\n\nS.M.A.R.T.: O.K.\nI/O: O.K.\nRAID: O.K.\nSpace: O.K."));

    // The notice brings its own two line breaks, which make the blank line before the checks; the
    // temperature and wear texts end in one break each.
    const QString full = status::tooltipText(QStringLiteral("1.2"), QStringLiteral("No e-mail address.\n\n"), checks,
                                             QStringLiteral("disk1 (12:00): 38.0 °C\n"), QStringLiteral("disk1: 97\n"));
    EXPECT_TRUE(full.startsWith(QStringLiteral("Vigilon v1.2\n\nNo e-mail address.\n\nS.M.A.R.T.: O.K.")));
    // Three breaks in a row may stand between the last two parts; the limit tested below is four.
    // The break that ended the last text is gone.
    EXPECT_TRUE(full.endsWith(QStringLiteral("Space: O.K.\n\ndisk1 (12:00): 38.0 °C\n\n\ndisk1: 97")));
    // Empty check texts too: whatever is empty, no run of four breaks and no break at an end.
    const QString sparse = status::tooltipText(QStringLiteral("1.2"), {}, {QString(), QString(), QString(), QString()}, {}, {});
    EXPECT_FALSE(sparse.contains(QStringLiteral("\n\n\n\n")));
    EXPECT_FALSE(sparse.endsWith(u'\n'));

    // Both texts are split at line breaks into one list, first text first, and empty lines are
    // dropped.
    EXPECT_EQ(status::menuInfoLines(QStringLiteral("a\n\nb\n"), QStringLiteral("c\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// Autostart entries in a private configuration folder, with a system folder of our own.
class AutostartTest : public ::testing::Test {
protected:
    // The old values have to be read before they are overwritten, or TearDown() would put back the
    // temporary paths.
    void SetUp() override
    {
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        savedDirs_ = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", savedConfig_);
        qputenv("XDG_CONFIG_DIRS", savedDirs_);
    }
    // Creates the parent folders too, so a test can name a path in a folder that does not exist
    // yet. The file is closed on return, so the code under test finds the text complete. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void write(const QString &relative, const QByteArray &text)
    {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file that is missing or cannot be opened reads as empty text.
    QByteArray read(const QString &relative) const
    {
        QFile file(dir_.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QByteArray savedConfig_, savedDirs_;
    // The space in the path is deliberate test data: the Exec line has to be quoted to keep it one
    // argument.
    const QString self_ = QStringLiteral("/opt/vigilon test/bin/vigilon");
};

TEST_F(AutostartTest, AddWritesOursAndRemoveTakesItAway)
{
    EXPECT_FALSE(autostart::IsLoginItem(self_));
    ASSERT_TRUE(autostart::AddLoginItem(self_));
    const QByteArray entry = read(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop"));
    EXPECT_TRUE(entry.contains("Exec=\"/opt/vigilon test/bin/vigilon\"\n")) << entry.constData();
    EXPECT_TRUE(autostart::IsLoginItem(self_));
    // An entry counts only for the program it starts, not for whoever asks.
    EXPECT_FALSE(autostart::IsLoginItem(QStringLiteral("/usr/bin/other")));
    ASSERT_TRUE(autostart::RemoveLoginItem(self_));
    EXPECT_FALSE(autostart::IsLoginItem(self_));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop"))));
}

TEST_F(AutostartTest, HiddenEntriesForeignEntriesAndSystemEntries)
{
    // Switched off by the desktop's settings: not a login item; adding switches it on again.
    write(QStringLiteral("config/autostart/vigilon.desktop"),
          "[Desktop Entry]\nType=Application\nExec=\"/opt/vigilon test/bin/vigilon\"\nHidden=true\n");
    // The file name differs from the one AddLoginItem() writes in the test above, so the entry has
    // to be found by its Exec line.
    EXPECT_FALSE(autostart::IsLoginItem(self_));
    ASSERT_TRUE(autostart::AddLoginItem(self_));
    EXPECT_TRUE(autostart::IsLoginItem(self_));
    EXPECT_FALSE(read(QStringLiteral("config/autostart/vigilon.desktop")).contains("Hidden=true"));
    ASSERT_TRUE(autostart::RemoveLoginItem(self_));

    // Someone else's entry under our name stays as it is.
    write(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop"), "[Desktop Entry]\nExec=/usr/bin/other\n");
    // The usual file name is taken by another program, yet adding has to succeed without changing
    // a byte of that file.
    ASSERT_TRUE(autostart::AddLoginItem(self_));
    EXPECT_EQ(read(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop")), QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n"));
    EXPECT_TRUE(autostart::IsLoginItem(self_));
    ASSERT_TRUE(autostart::RemoveLoginItem(self_));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop"))));
    // Only our own entry went; the foreign one left in the folder does not count for us.
    EXPECT_FALSE(autostart::IsLoginItem(self_));

    // Installed for everyone: removing masks it for this user only.
    write(QStringLiteral("xdg/autostart/vigilon-system.desktop"), "[Desktop Entry]\nExec=\"/opt/vigilon test/bin/vigilon\"\n");
    EXPECT_TRUE(autostart::IsLoginItem(self_));
    ASSERT_TRUE(autostart::RemoveLoginItem(self_));
    // A user's entry with the same file name takes precedence over the system one, so a hidden
    // copy switches it off without touching the system folder.
    EXPECT_TRUE(read(QStringLiteral("config/autostart/vigilon-system.desktop")).contains("Hidden=true"));
    EXPECT_FALSE(autostart::IsLoginItem(self_));
}

TEST_F(AutostartTest, AutostartFolderThatIsAFileIsAFailureNotACrash)
{
    // write() creates just the folder config here; autostart becomes a plain file, so no entry can
    // be put into it.
    write(QStringLiteral("config/autostart"), "not a folder");
    EXPECT_FALSE(autostart::AddLoginItem(self_));
    EXPECT_FALSE(autostart::IsLoginItem(self_));
}

} // namespace

// A package installed the menu's entry, which starts "vigilon" from the PATH: the login start
// becomes that entry, switched on, and is recognised as ours. An installed entry of another
// program is not taken.
TEST_F(AutostartTest, AddUsesTheInstalledMenuEntryOfThisProgram)
{
    // TearDown() restores the two configuration variables only, so this test keeps and restores
    // these two itself.
    const QByteArray savedData = qgetenv("XDG_DATA_DIRS"), savedPath = qgetenv("PATH");
    const QString bin = dir_.filePath(QStringLiteral("bin"));
    write(QStringLiteral("bin/vigilon"), "#!/bin/sh\n");
    // The script needs the execute permission to count as a program when PATH is searched.
    QFile::setPermissions(dir_.filePath(QStringLiteral("bin/vigilon")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray menuEntry = "[Desktop Entry]\nType=Application\nName=Vigilon\nIcon=vigilon\nExec=vigilon\nCategories=System;Monitor;\n";
    write(QStringLiteral("share/applications/com.quorvex.Vigilon.desktop"), menuEntry);
    qputenv("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("share")).toUtf8());
    // PATH is replaced, not extended, so the bare name vigilon can only lead to the script just
    // written.
    qputenv("PATH", bin.toUtf8());
    const QString installed = dir_.filePath(QStringLiteral("bin/vigilon"));

    // self_ is not the program the menu entry starts, so a generated entry with the full quoted
    // path is written instead of a copy.
    ASSERT_TRUE(autostart::AddLoginItem(self_));
    EXPECT_TRUE(read(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop")).contains("Exec=\"/opt/vigilon test/bin/vigilon\""));
    ASSERT_TRUE(autostart::RemoveLoginItem(self_));

    ASSERT_TRUE(autostart::AddLoginItem(installed));
    // The menu entry is copied with its bare Exec line, and the enabling key goes in directly
    // after the group header. To recognise the entry afterwards, the bare name has to be resolved
    // through PATH.
    EXPECT_EQ(read(QStringLiteral("config/autostart/com.quorvex.Vigilon.desktop")),
              "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nType=Application\nName=Vigilon\nIcon=vigilon\nExec=vigilon\n"
              "Categories=System;Monitor;\n");
    EXPECT_TRUE(autostart::IsLoginItem(installed));
    ASSERT_TRUE(autostart::RemoveLoginItem(installed));
    EXPECT_FALSE(autostart::IsLoginItem(installed));
    qputenv("XDG_DATA_DIRS", savedData);
    qputenv("PATH", savedPath);
}

TEST(StatusPresentation, MenuLineIsTheFirstLineWithAmpersandsKept)
{
    // Leading blank lines and spaces are skipped before the first line is taken. An ampersand is
    // doubled because Qt menus read a single one as the mark of a shortcut key.
    const struct {
        const char *text, *line;
    } cases[] = {
        {"S.M.A.R.T. check (12:00): 2 disks O.K.", "S.M.A.R.T. check (12:00): 2 disks O.K."},
        {"S.M.A.R.T. check: FAILING\nST2000 (/dev/sda) is failing\nsecond", "S.M.A.R.T. check: FAILING"},
        {"\n  Space: /media/Tom & Jerry 4% free\n", "Space: /media/Tom && Jerry 4% free"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(status::menuLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.line)) << c.text;
}
