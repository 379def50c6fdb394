/*
 * Drives the main window, its sheets and the application delegate through their own controls, and
 * checks what then stands in the settings store, in the labels and in the recorded panels. The
 * window tests share a fixture that puts a fresh store and a recording presenter behind
 * process-wide accessors. A test therefore writes the settings it needs before it builds the
 * controller and the window on them. Controls are looked up by accessible name, so renaming one
 * breaks its tests. Where Qt emits no signal for a change made by code, the test emits the signal
 * itself. The picture run at the end reuses the same helpers and skips itself unless an output
 * folder and a display are given.
 */
#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "core/Vigilon.h"
#include "support/Alert.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Translations.h"
#include "support/SupportMail.h"
#include "ui/docs/ZuWKWebView.h"
#include "ui/lifecycle/AppDelegate.h"
#include "ui/window/EmailSheet.h"
#include "ui/window/KernelLog.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/StatusRows.h"
#include "ui/window/TextsSheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The empty check() keeps a check in whatever state the test gave it, so a window or controller
// state seen in a test cannot come from a real disk or log.
class FixedCheck final : public Check {
public:
    explicit FixedCheck(const QString &className) : Check(className) {}
    void check(const CheckTrigger &) override {}
};

// Handed to the controller as its factory, so each controller gets its own set. The order is that
// of checkRegistry(), and the picture run relies on it when it addresses the checks by index.
std::vector<std::unique_ptr<Check>> fourChecks()
{
    std::vector<std::unique_ptr<Check>> checks;
    // The name passed on is the registry's class name, which lets FixedCheck stand in for each
    // registered check under the identity the window looks up.
    for (const CheckDescription &description : checkRegistry())
        checks.push_back(std::make_unique<FixedCheck>(QString::fromLatin1(description.className)));
    return checks;
}

// Records every panel and answers it with its first button.
class RecordingPresenter final : public tq::AlertPresenter {
public:
    // Holds the panels in the order they were asked for. A test that counts panels from a certain
    // step on has to clear the list first.
    QList<tq::AlertRequest> shown;
    // Returned as the result of each modal panel. With the first button as default, an offer made
    // in a panel counts as accepted, which the closing of the e-mail sheet depends on.
    int answer = tq::kAlertFirstButton;
    tq::AlertAnswer runModal(const tq::AlertRequest &request) override
    {
        shown.append(request);
        tq::AlertAnswer a;
        a.result = answer;
        return a;
    }
    // Drops the alert and leaves its callback uncalled, so code under test that waits for that
    // answer does not go on.
    void showNonModal(const tq::NonModalAlert &, std::function<void(bool)>) override {}
};

// A fresh preferences file with the registered defaults for each test.
class WindowTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so each has its own directory. It also serves as
    // the place for the tests' own files and is removed with its contents at the end.
    QTemporaryDir dir;
    RecordingPresenter presenter;
    void SetUp() override
    {
        // The store is replaced before the defaults are registered, so that both the registration
        // and the test's later reads and writes meet this file and not the user's preferences.
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath("com.quorvex.Vigilon.plist")));
        registerDefaults();
        tq::setAlertPresenter(&presenter);
    }
    void TearDown() override
    {
        // The presenter is a member of the fixture and dies with it, so the global pointer is
        // withdrawn before that.
        tq::setAlertPresenter(nullptr);
        // Windows on the test's stack are gone by now. This catches those left on the heap, for
        // instance after a failed assertion ended the test early, while the shared store they may
        // use is still in place.
        for (QWidget *w : QApplication::topLevelWidgets())
            delete w;
        tq::SettingsStore::resetShared();
    }
};

// Returns the first descendant of type T whose accessible name matches exactly, or null. Hidden
// widgets count as well, so a control is found without switching to its pane. The root itself is
// not looked at. With translated texts the English name finds nothing.
template <typename T>
T *named(QWidget *root, const QString &accessibleName)
{
    for (T *w : root->findChildren<T *>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

// Stands for the user leaving a field. The event goes straight to the widget, so it works without
// an active window or real focus, and sendEvent returns only after the handler has run, so the
// effects can be checked on the next line.
void leave(QWidget *field)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
}

// Runs statusRows() alone, without a window. It takes the switches from the settings store and the
// rest from its arguments, so each table row has to set both.
TEST_F(WindowTest, StatusRowsFollowTheEnabledChecksAndTheChannelStates)
{
    // One situation and the images and texts it must give. The field previous is the e-mail image
    // shown before, which matters when the e-mail status is one that has no image of its own.
    struct Case {
        const char *what;
        bool smartOn, smartLaunch, raidLaunch, smartMail;
        bool launchValid;
        int emailStatus;
        const char *previous;
        bool login;
        const char *launchImage, *launchText, *emailImage, *autoImage;
    };
    // The table pins the e-mail codes: 1 gives dot_error, 2 dot_warning, 3 dot_ok, and 0 keeps the
    // previous image. In the row "unknown e-mail status keeps the image", status 0 with previous
    // dot_warning must give dot_warning again.
    const Case cases[] = {
        {"nothing in use", true, false, false, false, false, 3, "dot_ok", false, "dot_disabled", "Notification not in use",
         "dot_disabled", "dot_warning"},
        {"launch only on a disabled check", true, false, true, false, false, 0, "dot_ok", true, "dot_disabled",
         "Notification not in use", "dot_disabled", "dot_ok"},
        {"launch with a valid target", true, true, false, false, true, 0, "dot_ok", true, "dot_ok",
         "Notification configuration O.K.", "dot_disabled", "dot_ok"},
        {"launch target gone", true, true, false, false, false, 0, "dot_ok", true, "dot_error", "Notification misconfigured",
         "dot_disabled", "dot_ok"},
        {"e-mail warning", true, false, false, true, false, 2, "dot_ok", false, "dot_disabled", "Notification not in use",
         "dot_warning", "dot_warning"},
        {"e-mail error", true, false, false, true, false, 1, "dot_ok", false, "dot_disabled", "Notification not in use",
         "dot_error", "dot_warning"},
        {"e-mail O.K.", true, false, false, true, false, 3, "dot_error", false, "dot_disabled", "Notification not in use",
         "dot_ok", "dot_warning"},
        {"unknown e-mail status keeps the image", true, false, false, true, false, 0, "dot_warning", false, "dot_disabled",
         "Notification not in use", "dot_warning", "dot_warning"},
        {"e-mail only on a disabled check", false, false, false, true, false, 1, "dot_ok", false, "dot_disabled",
         "Notification not in use", "dot_disabled", "dot_warning"},
    };
    for (const Case &c : cases) {
        setDefaultInt("smart_enabled", c.smartOn);
        // This check stays off in all rows, so raidLaunch shows that a notification switch on a
        // disabled check does not count as in use.
        setDefaultInt("raid_enabled", 0);
        setDefaultInt("smart_notification_launch", c.smartLaunch);
        setDefaultInt("raid_notification_launch", c.raidLaunch);
        setDefaultInt("smart_notification_email", c.smartMail);
        // The e-mail text is passed through from outside, so a fixed marker text is enough to see
        // whether the row shows it or replaces it.
        StatusRowInputs in{c.launchValid, c.emailStatus, QStringLiteral("the e-mail text"), c.login};
        const StatusRows rows = statusRows(in, QString::fromLatin1(c.previous));
        EXPECT_EQ(rows.launch.image, QLatin1String(c.launchImage)) << c.what;
        EXPECT_EQ(rows.launch.text, QLatin1String(c.launchText)) << c.what;
        EXPECT_EQ(rows.email.image, QLatin1String(c.emailImage)) << c.what;
        // The text is left unchecked when no e-mail switch is on. With the switch on but its check
        // disabled, as in the last row, the passed text must give way to "Notification not in
        // use".
        if (QLatin1String(c.emailImage) != QLatin1String("dot_disabled") || c.smartMail)
            EXPECT_EQ(rows.email.text, c.smartOn ? QStringLiteral("the e-mail text") : QStringLiteral("Notification not in use"))
                << c.what;
        EXPECT_EQ(rows.autolaunch.image, QLatin1String(c.autoImage)) << c.what;
        EXPECT_EQ(rows.autolaunch.text, c.login ? QStringLiteral("Option turned on") : QStringLiteral("Option turned off")) << c.what;
    }
}

// The row is good while the switch is on and no problem is given, and turns to an error as soon as
// desktopProblem has a text.
TEST_F(WindowTest, DesktopNotificationRowSaysWhyNothingShows)
{
    setDefaultInt("smart_enabled", 1);
    setDefaultInt("smart_notification_onscreen", 1);
    StatusRowInputs in;
    EXPECT_EQ(statusRows(in, {}).desktop.image, QStringLiteral("dot_ok"));
    in.desktopProblem = QStringLiteral("no server");
    const StatusRow row = statusRows(in, {}).desktop;
    EXPECT_EQ(row.image, QStringLiteral("dot_error"));
    // The row has to carry the reason itself and also mention the panel, so the user learns both
    // why nothing shows and what is concerned.
    EXPECT_TRUE(row.text.contains(QStringLiteral("no server")) && row.text.contains(QStringLiteral("panel")));
    // The problem text is still set in the input here. With the switch and the check off the row
    // must be grey all the same: not in use outranks a problem.
    setDefaultInt("smart_notification_onscreen", 0);
    setDefaultInt("smart_enabled", 0);
    EXPECT_EQ(statusRows(in, {}).desktop.image, QStringLiteral("dot_disabled"));
}

// Checks how link texts become a pane with a tab or field to point at, and how the support tags
// become addresses built from settings and facts about the machine.
TEST_F(WindowTest, LinksAndSupportAddresses)
{
    // Going through the registry means that a newly registered check is tested here without a
    // change. Each must lead to pane 1 with its own name.
    for (const QString &name : registeredCheckNames()) {
        EXPECT_EQ(linkTarget("check:" + name).pane, 1);
        EXPECT_EQ(linkTarget("check:" + name).check, name);
    }
    // Pane 2 is where any of these links ends. A field name that is not known, such as "mail",
    // still opens the pane but highlights nothing, and so does a text without the settings prefix.
    const struct {
        const char *link;
        const char *highlight;
    } settings[] = {{"settings:", ""}, {"settings:email", "email"}, {"settings:start", "start"}, {"settings:mail", ""},
                    {"settings:launch", "launch"}, {"other", ""}};
    for (const auto &s : settings) {
        EXPECT_EQ(linkTarget(s.link).pane, 2) << s.link;
        EXPECT_TRUE(linkTarget(s.link).check.isEmpty()) << s.link;
        EXPECT_EQ(linkTarget(s.link).highlight, QLatin1String(s.highlight)) << s.link;
    }

    // A fact with "&" and "#" stays inside the body.
    setDefaultString("support_email", "help@example.org");
    const QUrl support = urlForTag(1, {QStringLiteral("PC & Co #1"), QStringLiteral("Debian 12"), QStringLiteral("0.1.0"), 2});
    ASSERT_TRUE(support.isValid());
    EXPECT_EQ(support.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(support.path(), QStringLiteral("help@example.org"));
    // Decoding the query must give the original text back. An unescaped "&" would begin another
    // query item and an unescaped "#" the fragment, so the body would end after "Hardware: PC ".
    const QUrlQuery query(support);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Vigilon Support Request"));
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              QStringLiteral("Insert Support Request Here\n\n\n\nP.S: Hardware: PC & Co #1 Software: Debian 12 Vigilon: 0.1.0 Problems: 2"));
    // The facts passed here include a version and a problem count, but the expected text for this
    // tag ends after the operating system.
    const QUrl beta = urlForTag(2, {QStringLiteral("PC"), QStringLiteral("Debian 12"), QStringLiteral("0.1.0"), 0});
    EXPECT_EQ(QUrlQuery(beta).queryItemValue("body", QUrl::FullyDecoded),
              QStringLiteral("Hello\nI would like to test upcoming beta versions of Vigilon.\nBye\n\nP.S: Hardware: PC Software: Debian 12"));
    setDefaultString("vendor_product_page", "https://vigilon.example.org/");
    EXPECT_EQ(urlForTag(3, {}), QUrl("https://vigilon.example.org/"));
    // The page address comes from a setting. An https address is taken as it is, while one with a
    // script scheme must give an invalid URL, the same result as the unknown tag 7.
    setDefaultString("vendor_product_page", "javascript:alert(1)");
    EXPECT_FALSE(urlForTag(3, {}).isValid());
    EXPECT_FALSE(urlForTag(7, {}).isValid());
    // Comes last because the two mail tags above need an address. Without one there must be no
    // mailto link at all.
    setDefaultString("support_email", "");
    EXPECT_FALSE(urlForTag(1, {}).isValid());
}

// The plan depends on two injected lookups: one turns a program name into a path or an empty
// string, the other says whether a file can be read. No real program or log of the machine is
// touched, so the result is the same everywhere.
TEST(KernelLog, ViewerThenReadableFileThenTheExplanation)
{
    auto none = [](const QString &) { return QString(); };
    auto readable = [](const QString &f) { return f == QLatin1String("/var/log/syslog"); };
    // Neither a viewer nor a readable file is left, so the explanation is the last resort.
    EXPECT_EQ(kernelLogPlan(none, [](const QString &) { return false; }).kind, KernelLogPlan::Explain);
    const KernelLogPlan file = kernelLogPlan(none, readable);
    EXPECT_EQ(file.kind, KernelLogPlan::File);
    EXPECT_EQ(file.file, QStringLiteral("/var/log/syslog"));
    // The readable file is offered here too, which shows that an installed viewer wins over it.
    // The plan must hold the full path found, not the bare program name.
    const KernelLogPlan viewer = kernelLogPlan([](const QString &p) { return p == QLatin1String("ksystemlog") ? "/usr/bin/ksystemlog" : ""; },
                                               readable);
    EXPECT_EQ(viewer.kind, KernelLogPlan::Viewer);
    EXPECT_EQ(viewer.program, QStringLiteral("/usr/bin/ksystemlog"));
}

// Builds window hooks that do not touch the desktop's login items. With a pointer, they read and
// write the caller's bool, which must outlive the window. Without one, they act as a desktop that
// has no login item and refuses to add it.
MainWindow::Hooks quietHooks(bool *login = nullptr)
{
    MainWindow::Hooks hooks;
    hooks.isLoginItem = [login] { return login && *login; };
    hooks.setLoginItem = [login](bool on) {
        if (login)
            *login = on;
        // The result tells the window whether the change was accepted, so a null pointer makes
        // each attempt fail, whether switching on or off.
        return login != nullptr;
    };
    return hooks;
}

// Walks through the ways to reach a pane: toolbar, links, help and about, and reopening the
// window.
TEST_F(WindowTest, PanesLinksAndHelp)
{
    // Declared before the window, so it is destroyed after it. The window works on this controller
    // through a plain pointer.
    Vigilon controller(fourChecks, nullptr);
    MainWindow window(&controller, nullptr, quietHooks());
    EXPECT_EQ(window.currentPane(), MainWindow::StatusPane);
    EXPECT_EQ(window.width(), MainWindow::kWidth);
    EXPECT_GT(window.height(), MainWindow::kPaneHeight);
    // The window starts on pane 0, so this order makes each click a real change and ends on the
    // Status pane again.
    for (int pane : {1, 2, 3, 4, 0}) {
        window.toolbarClicked(pane);
        EXPECT_EQ(window.currentPane(), pane);
    }
    window.followLink("check:raid");
    EXPECT_EQ(window.currentPane(), MainWindow::ChecksPane);
    // Tabs are nested here: the outer view holds one tab box per check, and the link has to bring
    // the right box to the front.
    EXPECT_EQ(window.checkTabView()->currentWidget(), window.checkTabBox("raid"));
    for (const char *field : {"email", "start", "launch"}) {
        // Back to the Status pane before each link, so that the link itself has to switch to the
        // settings and not just move the highlight.
        window.toolbarClicked(0);
        window.followLink(QStringLiteral("settings:") + QLatin1String(field));
        EXPECT_EQ(window.currentPane(), MainWindow::SettingsPane);
        EXPECT_EQ(window.highlightedField(), QLatin1String(field));
    }
    window.showCheckHelp("diskspace");
    // The help page is expected as the last tab of a check's box, whatever number of tabs that
    // check has.
    EXPECT_EQ(window.checkTabBox("diskspace")->currentIndex(), window.checkTabBox("diskspace")->count() - 1);
    window.showHelp();
    EXPECT_EQ(window.currentPane(), MainWindow::AboutPane);
    EXPECT_EQ(window.documentationTabView()->currentIndex(), 1);
    window.showAbout();
    EXPECT_EQ(window.documentationTabView()->currentIndex(), 0);
    // The Read Me's tab takes the title of a page followed from it, and its own back.
    if (auto *readMe = qobject_cast<ZuWKWebView *>(window.documentationTabView()->widget(0))) {
        // The start page is loaded first, so that the next setSource is a step away from it, as
        // following a link would be.
        readMe->startLoading();
        readMe->setSource(QUrl(QStringLiteral("help_raid.html")));
        EXPECT_NE(window.documentationTabView()->tabText(0), QStringLiteral("Read Me"));
        // The tab title must not begin with the program's name, as it would if the whole page
        // title were taken over.
        EXPECT_FALSE(window.documentationTabView()->tabText(0).startsWith(QStringLiteral("Vigilon")));
        // Returning to the view's own page has to restore the original tab title, so the first
        // title must not be lost when another page is shown.
        readMe->setSource(readMe->localPageURL());
        EXPECT_EQ(window.documentationTabView()->tabText(0), QStringLiteral("Read Me"));
    } else {
        ADD_FAILURE() << "the Read Me is no document view";
    }
    // Closed on another pane and opened again, the window starts on its Status pane.
    window.show();
    window.toolbarClicked(MainWindow::SettingsPane);
    window.close();
    window.show();
    EXPECT_EQ(window.currentPane(), MainWindow::StatusPane);
}

// One rule for the launch target: what the settings pane says cannot be started, the status
// pane does not call configured, and the icon warns of it.
TEST_F(WindowTest, BothPanesJudgeTheLaunchTargetAlike)
{
    // Both switches are needed: a launch target is judged only where an enabled check uses it,
    // otherwise the status row would say "not in use".
    setDefaultInt("smart_enabled", 1);
    setDefaultInt("smart_notification_launch", 1);
    // This file and the script below are both empty. They differ in the owner's execute
    // permission, so it is the permission that decides and not the contents.
    QFile plain(dir.filePath("notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile script(dir.filePath("alarm.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Three ways to fail and one to succeed. The directory is the tricky one, since directories
    // normally carry an execute bit too and still cannot be started. The missing path gets its own
    // message.
    const struct {
        QString path;
        const char *status;
        const char *message; // on the settings pane, empty: none
    } cases[] = {
        {plain.fileName(), "Notification misconfigured", "This file cannot be started. Choose a program or a desktop entry."},
        {dir.path(), "Notification misconfigured", "This file cannot be started. Choose a program or a desktop entry."},
        {dir.filePath("gone"), "Notification misconfigured", "This application no longer exists. Choose another one."},
        {script.fileName(), "Notification configuration O.K.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        setDefaultURL("notification_launch_url", QUrl::fromLocalFile(c.path));
        // Controller and window are built anew after the address is stored, so each case shows
        // what a freshly opened window says about it.
        Vigilon controller(fourChecks, nullptr);
        MainWindow window(&controller, nullptr, quietHooks());
        EXPECT_EQ(window.findChild<QLabel *>("statusLaunchText")->text(), QLatin1String(c.status));
        QStringList messages;
        // The message label is found by its first word among all labels of the window. No other
        // label may therefore begin with "This ", or the comparison below fails.
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("This ")))
                messages.append(label->text());
        EXPECT_EQ(messages, *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList());
        // The fixed checks report no failure, so the launch target alone moves the state: 2 when
        // it cannot be used and 3 when it can.
        controller.checkPerformed();
        EXPECT_EQ(controller.state(), *c.message ? 2 : 3);
    }
}

// Takes each bound control both ways: operating it must change the stored value, and changing the
// stored value must change the control after a refresh.
TEST_F(WindowTest, EveryBoundControlWritesItsSettingAndShowsItAgain)
{
    Vigilon controller(fourChecks, nullptr);
    MainWindow window(&controller, nullptr, quietHooks());
    // Decides how a row is operated and which way back from the store is tested for it.
    enum Kind { Switch, Choice, Number, Text };
    struct Case {
        const char *control;
        Kind kind;
        const char *key;
        QVariant typed;  // switch: ignored (toggled); choice: index; number/text: the text
        qint64 stored;   // the stored integer (switch, choice, number)
    };
    // For a switch, the expected number is the opposite of the registered default: smart_enabled
    // starts on, so one click stores 0, and raid_enabled starts off, so one click stores 1.
    // Changing a default means changing its row. For a choice, the index and the stored number are
    // the same in these rows.
    const Case cases[] = {
        {"S.M.A.R.T. check enabled", Switch, "smart_enabled", {}, 0},
        {"R.A.I.D. check enabled", Switch, "raid_enabled", {}, 1},
        {"I/O-Error check interval in minutes", Number, "ioerror_interval", "25", 25},
        {"Check the other disks every", Number, "smart_interval_other", "240", 240},
        {"Scheduled short self-tests", Switch, "smart_selftest_enabled", {}, 0},
        {"Run a self-test every", Number, "smart_selftest_interval", "72", 72},
        {"Record the attribute values", Switch, "smart_attribute_enabled", {}, 0},
        {"Record the attributes every", Number, "smart_attribute_interval", "12", 12},
        {"Also check while on battery", Switch, "smart_checkonbattery", {}, 1},
        {"Leave out the excluded disks", Switch, "smart_exclude", {}, 1},
        {"Ignore the errors of excluded disks", Switch, "ioerror_exclude", {}, 1},
        {"Warn only for degraded sets", Switch, "raid_warnforstatus", {}, 1},
        {"Unit of the minimum free space", Choice, "diskspacecheck_useabsolute", 1, 1},
        {"Volumes checked", Choice, "diskspace_checkanydisk", 1, 1},
        {"Disk-Space: Send an e-mail", Switch, "diskspace_notification_email", {}, 1},
        {"I/O-Error: Launch an application", Switch, "ioerror_notification_launch", {}, 1},
        {"S.M.A.R.T.: Show a panel", Switch, "smart_notification_alert", {}, 0},
        {"R.A.I.D.: Show a desktop notification", Switch, "raid_notification_onscreen", {}, 1},
        {"S.M.A.R.T.: colour the status icon", Switch, "smart_notification_icon", {}, 0},
        {"Where Vigilon shows its icon", Choice, "display_option", 2, 2},
        {"Tray icon set", Choice, "menu_iconset", 4, 4},
        {"Taskbar icon set", Choice, "dock_iconset", 2, 2},
        {"Send a daily status report by e-mail", Switch, "status_email", {}, 1},
        {"Hour of the daily status report", Choice, "status_email_time", 7, 7},
        {"Thin out the history after", Number, "compress_database_entries_olderthan", "30", 30},
        {"Delete the history after", Number, "erase_database_entries_olderthan", "365", 365},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.control);
        const QString key = QString::fromLatin1(c.key);
        switch (c.kind) {
        case Switch: {
            auto *b = named<QAbstractButton>(&window, name);
            ASSERT_NE(b, nullptr) << c.control;
            const bool wasOn = b->isChecked();
            b->click();
            // The first check ties the store to what the button showed before the click. The
            // second ties it to the table, and so also to the registered default.
            EXPECT_EQ(defaultInt(key), wasOn ? 0 : 1) << c.control;
            EXPECT_EQ(defaultInt(key), c.stored) << c.control;
            // And back from the store.
            setDefaultInt(key, wasOn ? 1 : 0);
            // The store was written behind the control's back, so the binder is told which key to
            // read again.
            window.binder().refresh({key});
            EXPECT_EQ(b->isChecked(), wasOn) << c.control;
            break;
        }
        case Choice: {
            auto *combo = named<QComboBox>(&window, name);
            ASSERT_NE(combo, nullptr) << c.control;
            combo->setCurrentIndex(c.typed.toInt());
            // Qt emits activated only for a choice made by the user. Setting the index by code is
            // silent in that respect, so the signal is sent by hand.
            emit combo->activated(c.typed.toInt());
            EXPECT_EQ(defaultInt(key), c.stored) << c.control;
            // No row of this kind stores 0, so the box really has to move for the check after the
            // refresh to hold.
            setDefaultInt(key, 0);
            window.binder().refresh({key});
            EXPECT_EQ(combo->currentIndex(), 0) << c.control;
            break;
        }
        case Number: {
            auto *field = named<QLineEdit>(&window, name);
            ASSERT_NE(field, nullptr) << c.control;
            field->setText(c.typed.toString());
            // setText does not emit editingFinished, which normally follows Return or leaving the
            // field.
            emit field->editingFinished();
            EXPECT_EQ(defaultInt(key), c.stored) << c.control;
            // None of the numbers typed in the table is 5, so the field cannot show it by
            // accident.
            setDefaultInt(key, 5);
            window.binder().refresh({key});
            EXPECT_EQ(field->text(), QStringLiteral("5")) << c.control;
            break;
        }
        case Text:
            break;
        }
    }
    // The threshold, a decimal number.
    auto *threshold = named<QLineEdit>(&window, "Minimum free space");
    ASSERT_NE(threshold, nullptr);
    threshold->setText("12.5");
    emit threshold->editingFinished();
    // 12.5 can be held exactly by a float, so the value must survive the way from text to store
    // without rounding to a whole number.
    EXPECT_FLOAT_EQ(defaultFloat("diskspace_threshold"), 12.5f);
}

// A refused input must leave the stored value alone and put its message into the field's
// accessible description, where assistive tools find it too.
TEST_F(WindowTest, BadInputIsToldNextToTheFieldAndNothingStoredIsLost)
{
    Vigilon controller(fourChecks, nullptr);
    MainWindow window(&controller, nullptr, quietHooks());
    auto *interval = named<QLineEdit>(&window, "S.M.A.R.T. check interval in minutes");
    ASSERT_NE(interval, nullptr);
    // Zero and a negative number lie below the range, the long one does not fit into 64 bits, and
    // the rest are a word, nothing at all and an exponent form. After each, the registered default
    // of 30 must still be stored.
    for (const char *typed : {"0", "-5", "99999999999999999999", "ten", "", "1e3"}) {
        interval->setText(QString::fromLatin1(typed));
        emit interval->editingFinished();
        EXPECT_EQ(defaultInt("smart_interval"), 30) << typed;
        EXPECT_EQ(interval->accessibleDescription(), QStringLiteral("Enter a whole number from 1 to 525600.")) << typed;
    }
    // Spaces around the number are ignored: " 45 " is stored as 45. An accepted value also has to
    // clear the message left by the bad ones before it.
    interval->setText(" 45 ");
    emit interval->editingFinished();
    EXPECT_EQ(defaultInt("smart_interval"), 45);
    EXPECT_TRUE(interval->accessibleDescription().isEmpty());

    auto *threshold = named<QLineEdit>(&window, "Minimum free space");
    // Qt's number parsing accepts "nan" as a valid number, and comparing it with a limit is false
    // either way, so it needs a refusal of its own. The default of 0.5 must stay.
    threshold->setText("nan");
    emit threshold->editingFinished();
    EXPECT_FLOAT_EQ(defaultFloat("diskspace_threshold"), 0.5f);
    EXPECT_FALSE(threshold->accessibleDescription().isEmpty());
}

// A text is stored when its editor loses focus, so each change here is followed by leave().
TEST_F(WindowTest, TextsSheetStoresTemplatesAndRefusesHugeOnes)
{
    TextsSheet sheet;
    auto *smart = named<QPlainTextEdit>(&sheet, "S.M.A.R.T. message");
    ASSERT_NE(smart, nullptr);
    // Nothing has been changed yet, so this is the registered default. It serves both as the value
    // that a refusal must keep and as the one the reset must bring back.
    const QString before = defaultString("smart_notification_text");
    smart->setPlainText(QString(5000, u'x'));
    leave(smart);
    EXPECT_EQ(defaultString("smart_notification_text"), before);
    EXPECT_TRUE(smart->accessibleDescription().contains("too long"));
    // The placeholders must be stored as typed, not filled in.
    smart->setPlainText("Disk %D failed the %C check");
    leave(smart);
    EXPECT_EQ(defaultString("smart_notification_text"), QStringLiteral("Disk %D failed the %C check"));
    auto *reset = named<QAbstractButton>(&sheet, "Restore the default: S.M.A.R.T. message");
    ASSERT_NE(reset, nullptr);
    // The reset has to reach both sides: the stored value and the text in the open editor.
    reset->click();
    EXPECT_EQ(defaultString("smart_notification_text"), before);
    EXPECT_EQ(smart->toPlainText(), before);
}

// The window is open while a separate process changes the preferences file, and the controls must
// follow without any call from the test.
TEST_F(WindowTest, AnotherProgramsChangeShowsInTheOpenWindow)
{
    Vigilon controller(fourChecks, nullptr);
    MainWindow window(&controller, nullptr, quietHooks());
    auto *interval = named<QLineEdit>(&window, "R.A.I.D. check interval in minutes");
    auto *daily = named<QAbstractButton>(&window, "Send a daily status report by e-mail");
    ASSERT_TRUE(interval && daily);
    // Pending changes of this process are written out before the tool runs, so that no late write
    // of ours comes after the tool's.
    tq_defaults_synchronize();
    const QString tool = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-defaults");
    QProcess p;
    QStringList env = QProcess::systemEnvironment();
    // Points the tool at the fixture's directory, so it edits the store of this test and not that
    // of the user.
    env << QStringLiteral("XDG_CONFIG_HOME=") + dir.path();
    p.setEnvironment(env);
    for (const QStringList &args : {QStringList{"write", "raid_interval", "-int", "77"}, QStringList{"write", "status_email", "-int", "1"}}) {
        // Each call is waited for before the next starts, so the two processes do not write to the
        // same file at once.
        p.start(tool, args);
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    QDeadlineTimer deadline(15000);
    // The change can only arrive while events are processed. The loop ends as soon as both
    // controls have followed, and the deadline turns a missing change into a failed check instead
    // of a hang.
    while ((interval->text() != QLatin1String("77") || !daily->isChecked()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(interval->text(), QStringLiteral("77"));
    EXPECT_TRUE(daily->isChecked());
}

// Follows one application run through three openings: the second reuses the window, and the third
// comes after a close and has to build a new one.
TEST_F(WindowTest, OpeningBuildsTheWindowOnceWarnsAtEveryOpeningAndClosingDropsIt)
{
    // A launch notification without a target: the icon is yellow for a configuration problem.
    setDefaultInt("smart_notification_launch", 1);
    setDefaultURL("notification_launch_url", QUrl::fromLocalFile(dir.filePath("gone.desktop")));
    // No icon at all: closing drops the window (with a taskbar presence it only minimizes).
    setDefaultInt("display_option", 0);
    setDefaultInt("welcome_window_opened", 1);
    AppDelegate::Hooks hooks;
    Vigilon *controller = nullptr;
    // Lets the test keep hold of the controller that the delegate asks for. The variable is
    // captured by reference and filled while the delegate starts up.
    hooks.startMonitor = [&controller] {
        controller = new Vigilon(fourChecks, nullptr);
        return controller;
    };
    // With these three, nothing is launched, no instance lock is given up and the test process is
    // not ended by the delegate.
    hooks.launch = [](const QString &, const QStringList &) { return true; };
    hooks.releaseInstance = [] {};
    hooks.exit = [](int) {};
    setDefaultInt("welcome_assistant_finished", 1);
    AppDelegate delegate(hooks);
    delegate.init(false);
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(controller, nullptr);
    // Works out the state after a finished check. The missing launch target then gives a tooltip,
    // whose text the warning below must repeat.
    controller->checkPerformed();
    ASSERT_FALSE(controller->tooltip().isEmpty());

    // Picks the warnings out of the recorded panels by how they begin, so another panel does not
    // disturb the counts. The list is built anew at each call and therefore includes panels shown
    // since the last one.
    auto yellow = [this] {
        QList<tq::AlertRequest> out;
        for (const auto &r : presenter.shown)
            if (r.message.startsWith("Your Vigilon icon is yellow."))
                out.append(r);
        return out;
    };
    delegate.openMainWindow();
    // A guarded pointer, because it becomes null when the window is destroyed. That is how the
    // test sees below that closing really dropped it.
    QPointer<MainWindow> first = delegate.mainWindow();
    ASSERT_TRUE(first);
    // Leaves the Status pane, so that the new window's starting pane can be told from a remembered
    // one later.
    first->toolbarClicked(MainWindow::SettingsPane);
    delegate.openMainWindow();
    EXPECT_EQ(delegate.mainWindow(), first.data());
    // Two openings and two warnings, although the window was built once: the warning belongs to
    // the opening and not to the construction.
    ASSERT_EQ(yellow().size(), 2);
    EXPECT_EQ(yellow()[0].title, QStringLiteral("Vigilon"));
    EXPECT_TRUE(yellow()[0].message.endsWith(controller->tooltip()));

    // Each opening draws the same icon objects: Qt caches what an icon drew under the object's
    // key, so new objects at every opening would pile up in its pixmap cache.
    const auto toolbarIcons = [](MainWindow *window) {
        QList<qint64> keys;
        for (QAction *action : window->findChild<QToolBar *>("toolbar")->actions())
            keys.append(action->icon().cacheKey());
        return keys;
    };
    const QList<qint64> firstIcons = toolbarIcons(first);
    ASSERT_EQ(firstIcons.size(), 5);
    first->close();
    // A deferred delete waits for an event loop that the test does not have. Sending those events
    // by hand destroys the closed window now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    delegate.openMainWindow();
    ASSERT_NE(delegate.mainWindow(), nullptr);
    // The first window is gone, so equal keys mean that the icons are kept outside it and shared
    // with its successor.
    EXPECT_EQ(toolbarIcons(delegate.mainWindow()), firstIcons);
    EXPECT_EQ(delegate.mainWindow()->currentPane(), MainWindow::StatusPane);
    EXPECT_EQ(yellow().size(), 3);
    // The status pane names the problem.
    auto *launch = delegate.mainWindow()->findChild<QLabel *>("statusLaunchText");
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->text(), QStringLiteral("Notification misconfigured"));
    // The window goes first because it works on the controller. The test deletes the controller
    // itself, as it was made with new in the hook.
    delete delegate.mainWindow();
    delete controller;
}

// The switch must show what the login hook reports and not merely that it was clicked.
TEST_F(WindowTest, StartAtLoginSwitchFollowsWhatTheDesktopReallyHas)
{
    bool login = false;
    Vigilon controller(fourChecks, nullptr);
    MainWindow window(&controller, nullptr, quietHooks(&login));
    window.toolbarClicked(MainWindow::SettingsPane);
    auto *start = named<QAbstractButton>(&window, "Start Vigilon at login");
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isChecked());
    // The click goes through setLoginItem into the local variable, and the switch must then agree
    // with it.
    start->click();
    EXPECT_TRUE(login);
    EXPECT_TRUE(start->isChecked());
    window.toolbarClicked(MainWindow::StatusPane);
    EXPECT_EQ(window.findChild<QLabel *>("statusAutolaunchText")->text(), QStringLiteral("Option turned on"));

    // A desktop that refuses: the switch shows the truth and a panel says so.
    MainWindow refused(&controller, nullptr, quietHooks());
    auto *start2 = named<QAbstractButton>(&refused, "Start Vigilon at login");
    // The click alone would leave a checkable button on. The hook refuses and still reports no
    // login item, so the window has to switch it back.
    start2->click();
    EXPECT_FALSE(start2->isChecked());
    ASSERT_FALSE(presenter.shown.isEmpty());
    EXPECT_EQ(presenter.shown.last().title, QStringLiteral("Start at login"));
}

TEST(EmailSheetRules, RecipientsAreTidiedAndChecked)
{
    EXPECT_EQ(EmailSheet::tidyRecipients(" a@example.org \n\n b@example.org\nA@example.org\n\n"),
              QStringLiteral("a@example.org\nb@example.org"));
    EXPECT_TRUE(EmailSheet::recipientsProblem("a@example.org\nb@example.org").isEmpty());
    EXPECT_FALSE(EmailSheet::recipientsProblem("").isEmpty());
    // An empty result means no problem. Otherwise the message quotes the offending line, so the
    // user can find it in a long list.
    EXPECT_TRUE(EmailSheet::recipientsProblem("a@example.org\nnot an address").contains(QStringLiteral("\u201Cnot an address\u201D")));
}

} // namespace

// The e-mail sheet against a real SMTP server on loopback: the settings typed into the sheet,
// the password in the secret store (never in the preferences), the test mail arriving.
#include "mail/EmailSecrets.h"
#include "mail/EmailService.h"
#include "mail/MailTestSupport.h"

namespace {

// Keeps passwords in memory in place of the desktop's secret store and can play a locked one.
class MemorySecrets final : public EmailSecretStore {
public:
    std::map<QString, QString> items;
    // While set, reading and writing both report Unavailable, and the items already kept stay as
    // they are.
    bool locked = false;
    Status read(const QString &s, quint16 p, const QString &a, QString *pw) override
    {
        if (locked)
            return Status::Unavailable;
        auto it = items.find(a + "@" + s + ":" + QString::number(p));
        // In this case the output parameter is left untouched, so a caller has to look at the
        // status first.
        if (it == items.end())
            return Status::NotFound;
        *pw = it->second;
        return Status::Ok;
    }
    Status write(const QString &s, quint16 p, const QString &a, const QString &pw) override
    {
        if (locked)
            return Status::Unavailable;
        // Must build the same key as read(), or a stored password would not be found again. An
        // existing entry is overwritten.
        items[a + "@" + s + ":" + QString::number(p)] = pw;
        return Status::Ok;
    }
};

// Goes the whole way in one run: filling in the sheet, a failed and a repeated password write, the
// real sending, and closing the sheet.
TEST_F(WindowTest, EmailSheetSendsTheTestMailAndKeepsThePasswordInTheSecretStore)
{
    // Static, so it is made once and outlives the server and the service, which both use its
    // certificate files.
    static mailtest::Authorities authorities;
    // Missing helper programs skip the test instead of failing it, since they say nothing about
    // the code.
    if (!mailtest::haveAiosmtpd() || !authorities.ok)
        GTEST_SKIP() << "python3-aiosmtpd or openssl missing";
    // A password only ever goes over an encrypted connection: TLS with an authority of the run.
    mailtest::Server server;
    ASSERT_TRUE(server.start("smtp_server.py", {"--mode", "tls", "--cert", authorities.path("server.pem"), "--key",
                                                authorities.path("server.key"), "--auth", "mailer:s3cret pass", "--messages",
                                                server.file("messages"), "--record", server.file("record")}));
    // Makes the mail service accept the test server's certificate, which no authority of the
    // system has signed.
    setDefaultString("email_ca_certificates", authorities.path("good.pem"));
    // Declared before the service and the sheet, so it is destroyed after them. The global
    // accessor keeps a plain pointer to it.
    MemorySecrets secrets;
    setEmailSecretStore(&secrets);
    EmailService service;
    EmailSheet sheet(&service);

    auto *method = named<QComboBox>(&sheet, "How e-mail is sent");
    method->setCurrentIndex(0);
    emit method->activated(0); // SMTP
    // Here the position in the box and the stored number differ: index 0 is stored as 2.
    EXPECT_EQ(defaultInt("email_settings_new"), 2);
    // The assertion inside returns from this lambda only, so the test goes on after a missing
    // field with that failure recorded.
    auto type = [&](const char *field, const QString &text) {
        auto *f = named<QLineEdit>(&sheet, QString::fromUtf8(field));
        ASSERT_NE(f, nullptr) << field;
        f->setText(text);
        emit f->editingFinished();
    };
    type("Server", "127.0.0.1");
    // 70000 lies above 65535, so the stored port must still be the default of 25 when the message
    // appears. The real port follows after that.
    type("Port", "70000");
    EXPECT_EQ(defaultInt("smtp_port"), 25);
    EXPECT_EQ(named<QLineEdit>(&sheet, "Port")->accessibleDescription(), QStringLiteral("Enter a whole number from 1 to 65535."));
    type("Port", QString::number(server.port));
    type("Sender address", "vigilon@example.org");
    // Clicking toggles, so this and the next line count on both switches being off in a fresh
    // store.
    named<QAbstractButton>(&sheet, "Use an encrypted connection (TLS)")->click();
    named<QAbstractButton>(&sheet, "The server needs a user name and password")->click();
    type("User name", "mailer");
    auto *recipients = named<QPlainTextEdit>(&sheet, "Recipients, one address per line");
    // Four lines with spaces, a blank one and a repeated address become two clean ones.
    recipients->setPlainText("  ops@example.org\n\nops@example.org\nboss@example.org ");
    leave(recipients);
    EXPECT_EQ(defaultString("emailaddress"), QStringLiteral("ops@example.org\nboss@example.org"));

    // The secret store is locked when the field is left: told, and not written anywhere else.
    auto *password = named<QLineEdit>(&sheet, "Password");
    secrets.locked = true;
    password->setText("s3cret pass");
    leave(password);
    EXPECT_TRUE(sheet.passwordMessage().contains("could not be stored")) << sheet.passwordMessage().toStdString();
    secrets.locked = false;
    // Nothing is typed again here. Leaving the field a second time has to repeat the write, so the
    // failed attempt must not have lost the text.
    leave(password);
    EXPECT_TRUE(sheet.passwordMessage().isEmpty());
    EXPECT_EQ(secrets.items[QStringLiteral("mailer@127.0.0.1:%1").arg(server.port)], QStringLiteral("s3cret pass"));
    // Forces the settings out to the file, so that the search below covers what the sheet has
    // stored so far.
    tq_defaults_synchronize();
    QFile prefs(tq::SettingsStore::shared().path());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains("s3cret"));

    // Sending runs in the background and reports through the event loop, so testRunning() must be
    // true at once and events have to be processed until it falls back.
    sheet.sendTestMail();
    EXPECT_TRUE(sheet.testRunning());
    QDeadlineTimer deadline(30000);
    while (sheet.testRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(sheet.testResultText().toStdString(), "The test e-mail was sent. Check that it arrived.");
    const auto messages = mailtest::jsonLines(server.file("messages"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0]["data"].toString().contains("Subject: Vigilon Test Email"));
    // One more round of events, so that what was posted at the end of the sending reaches the
    // service before its status is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.emailStatus(), 3);

    // Closing with every check's e-mail switch off offers to switch them on.
    presenter.shown.clear();
    sheet.configureEmailFinished();
    ASSERT_EQ(presenter.shown.size(), 1);
    // The presenter answers with the first button, which accepts the offer. One check's switch
    // stands for the others here.
    EXPECT_EQ(defaultInt("raid_notification_email"), 1);
    // The store is a local of this test, so the global pointer must be withdrawn before it goes
    // out of scope.
    setEmailSecretStore(nullptr);
}

} // namespace

// Pictures of every pane and sheet for looking at them (scripts/screenshots runs this on a
// virtual X server, once with the light and once with a dark palette); skipped otherwise.
#include <QPalette>
#include <QStyleFactory>

#include "platform/Platform.h"
#include "platform/sim/SimulatedMachine.h"
#include "ui/disktools/DiskToolsPage.h"
#include "ui/disktools/Editors.h"
#include "ui/history/HistoryPane.h"

#include <QChartView>
#include <QScrollArea>
#include <QScrollBar>
#include <QListWidget>
#include <QMouseEvent>
#include <QTableWidget>

#include <cmath>

namespace {

// The Prometheus export's folder in the settings: what is wrong with it is said under it.
TEST_F(WindowTest, ExportFolderSaysWhatIsWrongWithIt)
{
    Vigilon controller(fourChecks, nullptr);
    EmailService service;
    QTemporaryDir folder;
    // The link leads to a folder that exists, so it has to be named as a link and cannot pass for
    // a good folder.
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(folder.path(), link));
    // A null in shown means that the path itself is expected in the label. The problem is compared
    // by its beginning, because the message about a link goes on with its target.
    const struct {
        QString folder;
        const char *shown;
        const char *problem;
    } cases[] = {
        {QString(), "none (no export)", ""},
        {dir.filePath("missing"), nullptr, "This folder does not exist."},
        {link, nullptr, "This is a symbolic link to "},
        {folder.path(), nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        setDefaultString("metrics_textfile_folder", c.folder);
        // Built inside the loop, after the setting is written, so each case is judged at
        // construction.
        MainWindow window(&controller, &service, quietHooks());
        auto *path = named<QLabel>(&window, "Folder of the Prometheus export");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), c.shown ? QString::fromUtf8(c.shown) : c.folder);
        const QString said = path->accessibleDescription();
        EXPECT_TRUE(*c.problem ? said.startsWith(QLatin1String(c.problem)) : said.isEmpty()) << said.toStdString();
    }
    // "Remove" ends the export.
    MainWindow window(&controller, &service, quietHooks());
    auto *remove = named<QAbstractButton>(&window, "Stop the Prometheus export");
    ASSERT_NE(remove, nullptr);
    // The last case left a usable folder in the store, so there is something to remove. The label
    // must change at once, without a new window.
    remove->click();
    EXPECT_EQ(defaultString("metrics_textfile_folder"), QString());
    EXPECT_EQ(named<QLabel>(&window, "Folder of the Prometheus export")->text(), QStringLiteral("none (no export)"));
}

TEST_F(WindowTest, Screenshots)
{
    const QString out = qEnvironmentVariable("VIGILON_SCREENSHOT_DIR");
    // The output folder is asked for explicitly, so an ordinary test run skips here. The offscreen
    // platform is ruled out even when the folder is set.
    if (out.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set VIGILON_SCREENSHOT_DIR and run on a display (scripts/screenshots)";
    const QString variant = qEnvironmentVariable("VIGILON_SCREENSHOT_VARIANT", "light");
    // The German window: the program's texts in German (the variant's LANG says it as well).
    if (variant == QLatin1String("german"))
        tq::installTranslations(QLocale(QLocale::German, QLocale::Germany));
    if (variant == QLatin1String("dark")) {
        // Fusion draws its controls from the palette, which not all styles do, so the colours
        // below take effect throughout.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 60));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(61, 132, 206));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Link, QColor(120, 170, 255));
        dark.setColor(QPalette::Mid, QColor(90, 90, 96));
        dark.setColor(QPalette::Light, QColor(110, 110, 118));
        dark.setColor(QPalette::Midlight, QColor(80, 80, 86));
        dark.setColor(QPalette::Dark, QColor(20, 20, 22));
        dark.setColor(QPalette::Shadow, QColor(10, 10, 10));
        // Setting a role without a group covers the disabled group too, so these three have to
        // come after the general colours or they would be overwritten.
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
        QApplication::setPalette(dark);
    }
    // Serves as the controller's factory and gives the checks fixed results: the first reports a
    // failing disk, the other three are fine. The index decides which text goes where, so it
    // depends on the registry's order.
    auto checks = [] {
        auto list = fourChecks();
        list[0]->setStatusWithImage(1);
        list[0]->setStatusText(QStringLiteral("Status: Error!"));
        list[0]->setResultText(QStringLiteral("S.M.A.R.T. status check determined 1 disk(s) to be failing soon!\nST2000DM008 (/dev/sda) is FAILING"));
        for (size_t k = 1; k < 4; ++k) {
            list[k]->setStatusWithImage(3);
            list[k]->setStatusText(QStringLiteral("Status: O.K."));
        }
        list[1]->setResultText(QStringLiteral("I/O-Error check did not find new I/O errors."));
        list[2]->setResultText(QStringLiteral("R.A.I.D. check found 1 set: md0 active (raid1, 2 of 2 members)."));
        list[3]->setResultText(QStringLiteral("/ has 41.20% space free."));
        return list;
    };
    setDefaultInt("smart_notification_email", 1);
    setDefaultString("emailaddress", "ops@example.org");
    Vigilon controller(checks, nullptr);
    EmailService service;
    // Worked out after the two settings above and before the window is built, so that the first
    // picture already has a status to show.
    service.calculateEmailStatus();
    MainWindow window(&controller, &service, quietHooks());
    window.show();
    // Lets layout and painting settle over ten rounds of events before it takes the picture. The
    // file name joins picture and variant, as in "window-status-light.png".
    auto shoot = [&](QWidget *w, const QString &name) {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        EXPECT_TRUE(w->grab().save(QStringLiteral("%1/%2-%3.png").arg(out, name, variant)));
    };
    // The position in this list is the pane number passed to the toolbar, so the order must match
    // the panes.
    const char *panes[] = {"status", "checks", "settings", "history", "about"};
    for (int pane = 0; pane < 5; ++pane) {
        window.toolbarClicked(pane);
        shoot(&window, QStringLiteral("window-%1").arg(QLatin1String(panes[pane])));
    }
    // The end of the settings pane.
    window.toolbarClicked(MainWindow::SettingsPane);
    // Other panes have scroll areas too, and only the one on screen matters for the picture.
    for (QScrollArea *area : window.findChildren<QScrollArea *>())
        if (area->isVisible())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    shoot(&window, QStringLiteral("window-settings-end"));
    window.toolbarClicked(MainWindow::ChecksPane);
    window.showCheck("diskspace");
    shoot(&window, QStringLiteral("window-checks-diskspace"));
    window.checkTabBox("smart")->setCurrentIndex(1);
    window.showCheck("smart");
    shoot(&window, QStringLiteral("window-checks-notifications"));
    // Found by its accessible name, in English or German.
    auto *interval = named<QLineEdit>(&window, "S.M.A.R.T. check interval in minutes");
    // With German texts the English name finds nothing, so the first line edit of that check's box
    // is taken instead.
    if (!interval)
        interval = window.checkTabBox("smart")->findChild<QLineEdit *>();
    window.checkTabBox("smart")->setCurrentIndex(0);
    if (interval) {
        // setText does not emit textEdited, which belongs to typing. The message is wanted while
        // the field is still being edited, so the signal is sent by hand.
        interval->setText("0");
        emit interval->textEdited("0");
    }
    shoot(&window, QStringLiteral("window-checks-bad-input"));
    // The history pane with a week of a temperature attribute, one value every ten minutes.
    {
        setDefaultInt("plotCheck", 6);
        // The number at the start of the key is the value stored as plotCheck, so the two lines
        // have to change together.
        setDefaultArray("6_names", {QStringLiteral("ST2000DM008 Temperature_Celsius")});
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        SettingsBinder binder;
        // The loader ignores the range it is asked for and returns the same series each time. The
        // time is captured once, so the points do not shift between pictures.
        HistoryPane pane(&binder, [now](int, const QString &, const QDateTime &, const QDateTime &) {
            std::vector<HistoryPane::Entry> out;
            // Ten minutes are 600000 ms, which makes 144 values a day. Counting from 1008 down to
            // 0 gives 1009 points with the oldest first and the last one at the current time.
            for (int i = 7 * 144; i >= 0; --i)
                out.push_back({now - qint64(i) * 600000, float(34 + 6 * std::sin(i / 23.0) + (i % 144 < 40 ? 4 : 0))});
            return out;
        });
        pane.resize(window.size());
        pane.show();
        pane.plotCheckChanged();
        pane.plot();
        shoot(&pane, QStringLiteral("window-history-plot"));
        // A drag over two days and part of the range, then the zoomed plot.
        if (auto *view = pane.findChild<QChartView *>()) {
            const QRectF area = view->chart()->plotArea();
            // Turns fractions of the plot area into positions on the view, so the drag hits the
            // same part of the curve at any window size. The second fraction runs from top to
            // bottom.
            auto at = [&](double fx, double fy) {
                return QPointF(view->mapFromScene(QPointF(area.left() + fx * area.width(), area.top() + fy * area.height())));
            };
            auto send = [&](QEvent::Type type, QPointF where, Qt::MouseButtons buttons) {
                // The mouse events go to the viewport, where a scroll area receives them. The
                // button stays the same in all three, while the set of held buttons is empty at
                // the release.
                QMouseEvent event(type, where, view->viewport()->mapToGlobal(where), Qt::LeftButton, buttons, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &event);
            };
            // From 0.45 to 0.75 is three tenths of the week, about two days. The picture between
            // move and release catches the selection while it is still drawn.
            send(QEvent::MouseButtonPress, at(0.45, 0.15), Qt::LeftButton);
            send(QEvent::MouseMove, at(0.75, 0.8), Qt::LeftButton);
            shoot(&pane, QStringLiteral("window-history-selecting"));
            send(QEvent::MouseButtonRelease, at(0.75, 0.8), Qt::NoButton);
            shoot(&pane, QStringLiteral("window-history-zoomed"));
        }
    }
    // The disk tools on the simulated machine with a failing boot disk.
    {
        QString error;
        auto machine = tq::sim::SimulatedMachine::load(QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/failing-boot.json"), &error);
        // If the machine cannot be loaded, this picture is left out and the run goes on.
        if (machine) {
            tq::setPlatform(machine.get());
            window.showCheck("smart");
            window.checkTabBox("smart")->setCurrentIndex(2);
            shoot(&window, QStringLiteral("window-checks-disktools"));
            // Leaves the disk tools tab before the platform is withdrawn, and that happens before
            // the machine it points to is destroyed at the end of the block.
            window.checkTabBox("smart")->setCurrentIndex(0);
            tq::setPlatform(nullptr);
        }
    }
    // A short self-test in progress, from a drive tool that answers as a disk does 40 % into it;
    // then the two editors.
    {
        SelfTestFollower::Hooks hooks;
        // Answers by the kind of request. The capabilities text says 60% remaining, which is the
        // 40% progress the sheet should show; other requests get the log or the start message.
        hooks.run = [](int, DriveToolUse use) {
            DriveToolResult r;
            r.launched = true;
            if (use == DriveToolUse::Capabilities)
                r.output = QStringLiteral("Self-test execution status:      ( 246)\tSelf-test routine in progress...\n\t\t\t\t\t60% of test remaining.\n");
            else if (use == DriveToolUse::SelfTestLog)
                r.output = QStringLiteral(
                    "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\n"
                    "=== START OF READ SMART DATA SECTION ===\nSMART Self-test log structure revision number 1\n"
                    "Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error\n"
                    "# 1  Short offline       Completed without error       00%     21384         -\n"
                    "# 2  Extended offline    Completed without error       00%     20713         -\n");
            else
                r.output = QStringLiteral("Testing has begun.\n");
            return r;
        };
        // Runs the work on the calling thread and delivers the result before it returns, so no
        // picture has to wait for a thread.
        hooks.background = [](std::function<QString()> work, std::function<void(QString)> done) { done(work()); };
        hooks.scheduledTestRunning = [] { return false; };
        DiskToolsPage page(nullptr, hooks);
        page.resize(window.size());
        // The row is filled in by hand because no machine is set here. The two data roles carry
        // what the page needs to know about the disk besides its visible name.
        page.table()->setRowCount(1);
        auto *item = new QTableWidgetItem(QStringLiteral("ST2000DM008"));
        item->setData(Qt::UserRole, 0);
        item->setData(Qt::UserRole + 1, QStringLiteral("ST2000DM008"));
        page.table()->setItem(0, 0, item);
        page.show();
        page.toolClicked(0, 2);
        // Asks for the progress now, so that the sheet has something to show without waiting for
        // the next regular poll.
        page.follower().poll();
        if (page.sheet())
            shoot(page.sheet(), QStringLiteral("sheet-selftest-running"));
        page.hide();

        ExclusionSheet exclusions("smart_exclude_list", tq::translated("Disks the S.M.A.R.T. check leaves out"), {QStringLiteral("ST2000DM008"), QStringLiteral("Samsung SSD 980 PRO 1TB"), QStringLiteral("WDC WD40EFRX")}, &window);
        exclusions.list()->item(1)->setCheckState(Qt::Checked);
        exclusions.show();
        shoot(&exclusions, QStringLiteral("sheet-exclusions"));
        exclusions.hide();
        ThresholdSheet thresholds(QStringLiteral("ST2000DM008"),
                                  {QStringLiteral("Temperature_Celsius"), QStringLiteral("Reallocated_Sector_Ct"), QStringLiteral("Power_On_Hours")}, &window);
        // Added twice, so that there is a second row, which the pair edited below (row 1, counted
        // from 0) belongs to.
        thresholds.addThreshold();
        thresholds.addThreshold();
        thresholds.show();
        shoot(&thresholds, QStringLiteral("sheet-thresholds"));
        if (auto *lower = qobject_cast<QLineEdit *>(thresholds.table()->cellWidget(1, 1))) {
            // A lower bound this high is meant to conflict with the upper one in the same row, so
            // the message about the pair can be seen.
            lower->setText(QStringLiteral("1000000"));
            emit lower->editingFinished();
        }
        shoot(&thresholds, QStringLiteral("sheet-thresholds-bad-pair"));
        thresholds.hide();
    }
    window.configureEmailClicked();
    // The click before this line opens the sheet, and the accessor is used only after it.
    shoot(window.emailSheet(), QStringLiteral("sheet-email"));
    // Messages under their fields: a port out of range and a server name far too long.
    if (auto *port = named<QLineEdit>(window.emailSheet(), "Port")) {
        port->setText(QStringLiteral("70000"));
        // Sent by hand for the same reason as with the interval above. With German texts these
        // fields are not found by name and the picture is taken without the messages.
        emit port->textEdited(port->text());
    }
    if (auto *server = named<QLineEdit>(window.emailSheet(), "Server")) {
        server->setText(QString(5000, u'a'));
        emit server->textEdited(server->text());
    }
    shoot(window.emailSheet(), QStringLiteral("sheet-email-bad-input"));
    window.configureTextClicked();
    shoot(window.textsSheet(), QStringLiteral("sheet-texts"));
}

} // namespace

#include <QAccessible>
#include <QScrollBar>
#include <QTabBar>

namespace {

// Every control a person can reach with the keyboard is told to assistive tools by a name.
TEST_F(WindowTest, EveryControlHasAnAccessibleName)
{
    Vigilon controller(fourChecks, nullptr);
    EmailService service;
    MainWindow window(&controller, &service, quietHooks());
    // The sheets are opened first, because the list of roots below needs them to exist.
    window.configureEmailClicked();
    window.configureTextClicked();
    QList<QWidget *> roots{&window, window.emailSheet(), window.textsSheet()};
    int controls = 0;
    for (QWidget *root : roots)
        for (QWidget *w : root->findChildren<QWidget *>()) {
            // Tests the bit for the Tab key, so widgets that take focus by mouse only are left
            // out. Scroll bars and tab bars are passed over as well.
            if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QScrollBar *>(w) || qobject_cast<QTabBar *>(w))
                continue;
            if (qobject_cast<QAbstractScrollArea *>(w->parentWidget()) || w->inherits("QTextBrowser") || w->inherits("QComboBoxListView"))
                continue; // viewports, and the documents (their links are their names)
            // Asks the accessibility layer and not the widget's own property, so a name that Qt
            // derives, such as a button's text, counts too.
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            // A name made of spaces is no name. The output gives the class, the object name and
            // the root, since the missing name cannot identify the widget.
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
                << root->metaObject()->className();
            ++controls;
        }
    // Guards the test itself: if the filters above skipped nearly everything, the loop would pass
    // without having looked at much.
    EXPECT_GT(controls, 60);
}

} // namespace
