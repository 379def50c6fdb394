/*
 * Runs the alert functions without a screen. A RecordingPresenter stands in for the panel: a test
 * may set answerWith to fill in the user's answer, calls an alert function, then looks at the
 * requests the presenter kept, the returned code and the values written back. LogCapture sees the
 * lines logged on the way, and the stored defaults show what a "don't ask again" box leaves
 * behind. Presenter and capture must be created before the call they are to observe, since they
 * work only while they live.
 */
#include "support/Alert.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "support/log_capture.h"
#include "support/recording_presenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tq;

namespace {

// Keeps the titles in panel order, so a test can compare them with a plain string list and leave
// the shortcut keys out.
QStringList titles(const QList<AlertButton> &buttons)
{
    QStringList out;
    for (const AlertButton &b : buttons)
        out.append(b.title);
    return out;
}

} // namespace

TEST(Alert, ButtonResultIsThePressedButtonsPosition)
{
    // press counts the buttons as shown, not the texts passed. With "One", "", "Three" the panel
    // has two buttons, so press 1 is "Three" and the result is the second button's code, not the
    // third's.
    struct Case {
        QStringList buttons;
        int press; // index of the button the user presses
        int result;
        QStringList shown;
    };
    const Case cases[] = {
        {{"Only"}, 0, kAlertFirstButton, {"Only"}},
        {{"One", "Two", "Three"}, 2, kAlertThirdButton, {"One", "Two", "Three"}},
        {{"One", "Two", "Three"}, 1, kAlertSecondButton, {"One", "Two", "Three"}},
        {{"", "", ""}, 0, kAlertFirstButton, {"OK"}},          // no text at all: a single "OK"
        {{"One", "", "Three"}, 1, kAlertSecondButton, {"One", "Three"}}, // a missing text is no button
    };
    for (const Case &c : cases) {
        RecordingPresenter presenter;
        // The codes follow one another from the first button's 1000, so the position is simply
        // added: press 2 gives 1002, which the table expects as kAlertThirdButton.
        presenter.answerWith = [&](const AlertRequest &, AlertAnswer &a) { a.result = kAlertFirstButton + c.press; };
        // value() gives a null string past the end of the list, so the row with one button passes
        // two absent texts instead of reading out of range.
        const int result = alert("Title", "Message", c.buttons.value(0), c.buttons.value(1), c.buttons.value(2));
        EXPECT_EQ(result, c.result) << c.buttons.join(',').toStdString();
        // An ASSERT, because the next line reads modal[0] and must not run when no panel was
        // recorded.
        ASSERT_EQ(presenter.modal.size(), 1);
        EXPECT_EQ(titles(presenter.modal[0].buttons), c.shown);
    }
}

TEST(Alert, FirstButtonAnswersReturnAndCancelAnswersEscape)
{
    // Four titles give three buttons, the fourth is dropped. A button without a shortcut has an
    // empty key list rather than an empty key.
    const QList<AlertButton> buttons = alertButtons({"Save", "Cancel", "Don't Save", "Ignored fourth"});
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0].keys, QStringList {"Return"});
    EXPECT_EQ(buttons[1].keys, QStringList {"Escape"});
    EXPECT_TRUE(buttons[2].keys.isEmpty());
}

TEST(Alert, HeadlessPanelLogsTwoLinesAndAnswersTheFirstButton)
{
    LogCapture log;
    // No presenter exists here, so the call answers itself with the first button. Line breaks are
    // removed from the log line, not turned into spaces: "Disk\nfailing" becomes "Diskfailing",
    // and "\r\n" goes as a pair.
    EXPECT_EQ(alert("Disk\nfailing", "The disk\r\nis failing", "Quit", "Continue"), kAlertFirstButton);
    EXPECT_EQ(log.errors(), (QStringList {"Alert: Diskfailing - The diskis failing", "Alert: finished 1000"}));
}

TEST(Alert, ShownPanelLogsTheAnswerGiven)
{
    RecordingPresenter presenter;
    presenter.answerWith = [](const AlertRequest &, AlertAnswer &a) { a.result = kAlertSecondButton; };
    LogCapture log;
    // This variant takes no title and uses the application's name, which therefore also stands
    // first in the log line. The number in the "finished" line is the returned code, 1001 for the
    // second button.
    EXPECT_EQ(alert_apptitled("Line one\nline two", "OK", "Cancel"), kAlertSecondButton);
    EXPECT_EQ(presenter.modal[0].title, appName());
    EXPECT_EQ(log.errors(), (QStringList {"Alert: Vigilon - Line oneline two", "Alert: finished 1001"}));
}

TEST(Alert, AccessoryValuesGoInAndComeBack)
{
    RecordingPresenter presenter;
    // The answers are built from the request, so a right result shows both that the value reached
    // the panel and that the reply came back: "start" becomes "start+typed", a ticked box becomes
    // unticked. The callback leaves a.result alone; the 1000 in the log lines below shows that
    // this counts as the first button.
    presenter.answerWith = [](const AlertRequest &r, AlertAnswer &a) {
        a.text = r.text + "+typed";
        a.checkboxState = !r.checkboxState;
        a.colour = "#123456";
        a.selectedIndex = 1;
    };
    LogCapture log;

    QString text = "start";
    alert_inputtext("Edit", {"OK"}, &text);
    EXPECT_EQ(text, "start+typed");
    bool state = true;
    alert_checkbox("Title", "Message", {"OK"}, "Remember", &state);
    EXPECT_FALSE(state);
    QString colour = "#ff0000";
    alert_colorwell("Colour", {"OK"}, &colour);
    EXPECT_EQ(colour, "#123456");
    int index = 0;
    alert_selection_popup("Pick", {"a", "b"}, {"OK"}, &index);
    EXPECT_EQ(index, 1);
    QString secret;
    alert_inputsecure("Password", {"OK", "Cancel"}, &secret);
    EXPECT_EQ(presenter.modal.back().accessory, AlertAccessory::SecureInput);

    // contains() on a string list compares whole entries. The plain input is logged with its text
    // and the checkbox with its new state, 0, while the entry for the secure input ends after the
    // code, so the typed secret is not on it.
    EXPECT_TRUE(log.errors().contains("Alert Inputtext: finished 1000 start+typed"));
    EXPECT_TRUE(log.errors().contains("Alert Checkbox: Title - Message"));
    EXPECT_TRUE(log.errors().contains("Alert Checkbox: finished 1000 0"));
    EXPECT_TRUE(log.errors().contains("Alert Colorwell: finished 1000"));
    EXPECT_TRUE(log.errors().contains("Alert Selectionpopup: finished 1000 1"));
    EXPECT_TRUE(log.errors().contains("Alert Input: Password"));
    EXPECT_TRUE(log.errors().contains("Alert Input: finished 1000"));
    // The accessory members take at most three buttons.
    alert_input("Many", {"1", "2", "3", "4"}, &text);
    EXPECT_EQ(presenter.modal.back().buttons.size(), 3);
}

TEST(Alert, LongMatrixChoicesAreCutInTheMiddle)
{
    // 70 + 60 + 70 make 200 characters. The cut keeps 70 at each end and puts the five characters
    // " […] " between them, which leaves 145.
    const QString head(70, 'h'), middle(60, 'm'), tail(70, 't');
    const QString long200 = head + middle + tail;
    EXPECT_EQ(selectionMatrixChoiceTitle(long200), head + QString::fromUtf8(" […] ") + tail);
    // 150 characters must come back unchanged, so a comparison that already cuts at 150 fails
    // here.
    const QString exactly150 = QString(150, 'x');
    EXPECT_EQ(selectionMatrixChoiceTitle(exactly150), exactly150);

    RecordingPresenter presenter;
    // Starts at -1, which is no row, so the 0 expected at the end must have been written by the
    // call, although no answerWith picks a row.
    int row = -1;
    alert_selection_matrix("Which?", {"short", long200}, {"OK"}, &row);
    EXPECT_EQ(presenter.modal[0].choices, (QStringList {"short", selectionMatrixChoiceTitle(long200)}));
    EXPECT_EQ(row, 0);
}

TEST(Alert, DontWarnAgainPerVersionShowsAgainAfterAVersionChange)
{
    RecordingPresenter presenter;
    presenter.answerWith = [](const AlertRequest &, AlertAnswer &a) { a.checkboxState = true; };
    const QString id = "versionTest";
    // The version is part of the key, so a tick stored by 0.0.1 under "_versionTest_0.0.1_asked"
    // does not count for the running version.
    const QString key = makeString("_%@_%@_asked", id, appVersionString());

    // An earlier version's user ticked the box: this version asks again.
    setDefaultInt(makeString("_%@_%@_asked", id, "0.0.1"), 1);
    alert_dontwarnagain_version(id, "Title", "Message", "OK", "Don't show again");
    EXPECT_EQ(presenter.modal.size(), 1);
    EXPECT_EQ(defaultInt(key), 1);
    // The first call stored 1 because the box came back ticked, so this one shows nothing and the
    // count of panels stays at 1.
    alert_dontwarnagain_version(id, "Title", "Message", "OK", "Don't show again");
    EXPECT_EQ(presenter.modal.size(), 1);

    const AlertRequest &shown = presenter.modal[0];
    EXPECT_EQ(shown.accessory, AlertAccessory::Checkbox);
    EXPECT_EQ(shown.checkboxTitle, "Don't show again");
    EXPECT_EQ(titles(shown.buttons), QStringList {"OK"});
    // The keys are never registered: absent means "ask".
    EXPECT_FALSE(SettingsStore::shared().registeredDefaults().contains(key));
}

TEST(Alert, DontWarnAgainEverAndCallersKey)
{
    RecordingPresenter presenter;
    // Captured by reference, so changing it between two calls changes the next answer.
    bool tick = false;
    presenter.answerWith = [&](const AlertRequest &, AlertAnswer &a) { a.checkboxState = tick; };
    LogCapture log;

    alert_dontwarnagain_ever("everTest", "T", "M", "OK", "Never again");
    EXPECT_EQ(defaultInt("_everTest_asked"), 0); // not ticked: asks again
    tick = true;
    alert_dontwarnagain_ever("everTest", "T", "M", "OK", "Never again");
    alert_dontwarnagain_ever("everTest", "T", "M", "OK", "Never again");
    EXPECT_EQ(presenter.modal.size(), 2);
    EXPECT_EQ(defaultInt("_everTest_asked"), 1);
    // Three calls but two panels: the suppressed call logs neither its opening nor its "finished"
    // line.
    EXPECT_EQ(log.errors().count("Alert Dontwarnagain: T - M"), 2);
    EXPECT_EQ(log.errors().count("Alert Dontwarnagain: finished"), 2);

    // Here the key is used exactly as passed, without the "_" and "_asked" around it. tick is
    // still true, so the first call shows the third panel and stores the choice, and the second
    // returns kAlertSuppressed without showing one.
    EXPECT_EQ(_alert_dontwarnagain_prefs("myOwnKey", "T", "M", "Yes", "No", "Stop asking"), kAlertFirstButton);
    EXPECT_EQ(titles(presenter.modal.back().buttons), (QStringList {"Yes", "No"}));
    EXPECT_EQ(_alert_dontwarnagain_prefs("myOwnKey", "T", "M", "Yes", "No", "Stop asking"), kAlertSuppressed);
    EXPECT_EQ(presenter.modal.size(), 3);
}

TEST(Alert, PanelsCalledFromBackgroundWorkRunOnTheMainThread)
{
    ScopedVirtualLoop loop;
    RecordingPresenter presenter;
    // Atomic, since the worker writes while this thread polls. result is set before done, so it is
    // complete once the loop below ends.
    std::atomic<int> result {0};
    std::atomic<bool> done {false};
    std::thread worker([&] {
        result = alert("From", "a worker", "OK");
        alert_dontwarnagain_ever("workerTest", "T", "M", "OK", "Never");
        alert_nonmodal("Non", "modal", "OK");
        done = true;
    });
    // The worker waits for its panel's answer, and the panel needs this thread. Joining at once
    // would leave both waiting for each other, so the pending work is run here until the worker is
    // through.
    while (!done)
        loop->runPending();
    worker.join();
    // The non-modal call may return before its window has been handled, so one more round runs
    // what is still queued before the three entries are counted.
    loop->runPending();
    EXPECT_EQ(result, kAlertFirstButton);
    ASSERT_EQ(presenter.threads.size(), 3);
    for (QThread *thread : presenter.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(Alert, NonModalWindowGeometry)
{
    // In these rows the window is measured + 100 high, but at least 130; with a checkbox it is
    // measured + 120, but at least 170. So 200 gives 300 or 320, while 30 and 50 are the largest
    // values that just fit the smallest windows.
    struct Case {
        int measured;
        bool checkbox;
        QSize window;
    };
    const Case cases[] = {
        {17, false, {420, 130}}, {0, false, {420, 130}}, {30, false, {420, 130}}, {200, false, {420, 300}},
        {17, true, {420, 170}},  {50, true, {420, 170}}, {200, true, {420, 320}},
    };
    for (const Case &c : cases) {
        const NonModalLayout layout = nonModalAlertLayout(c.measured, c.checkbox);
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(layout.window, c.window);
        // Button and checkbox are placed from the lower edge, title and icon from the upper one,
        // and the message takes up the difference. At H = 300 the button starts at 258 and the
        // message is 210 high.
        const int H = c.window.height();
        EXPECT_EQ(layout.title, QRect(100, 13, 300, 17));
        EXPECT_EQ(layout.icon, QRect(20, 16, 64, 64));
        EXPECT_EQ(layout.button, QRect(315, H - 42, 90, 30));
        if (c.checkbox) {
            EXPECT_EQ(layout.message, QRect(97, 40, 300, H - 110));
            EXPECT_EQ(layout.checkbox, QRect(105, H - 79, 310, 24));
        } else {
            EXPECT_EQ(layout.message, QRect(97, 40, 300, H - 90));
            EXPECT_TRUE(layout.checkbox.isNull());
        }
    }
}

TEST(Alert, NonModalWindowsLogAndReportTheirButton)
{
    RecordingPresenter presenter;
    LogCapture log;
    int plain = 0;
    bool state = false;
    alert_nonmodal_customicon_block("Title\n", "Message\none", "OK", QString(), [&] { ++plain; });
    alert_nonmodal_checkbox("Title", "Message", "OK", "Keep", true, [&](bool s) { state = s; });
    // The plain form has two spaces after "nonmodal" and the comparison is exact, so both must
    // stay.
    EXPECT_EQ(log.errors(), (QStringList {"Alert: nonmodal  Title - Messageone", "Alert: nonmodal checkbox Title - Message"}));
    ASSERT_EQ(presenter.nonModal.size(), 2);
    EXPECT_TRUE(presenter.nonModal[1].hasCheckbox);
    EXPECT_TRUE(presenter.nonModal[1].checkboxState);
    // A press is played by calling the kept callback after both alert calls have returned, so what
    // the blocks capture must outlive those calls. The argument is the checkbox state; the plain
    // block takes none and ignores it.
    presenter.buttons[0](false);
    presenter.buttons[1](true);
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(state);
}
