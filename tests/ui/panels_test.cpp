/*
 * Drives the alert panels through real Qt widgets and checks what they answer, how they are laid
 * out and when they may appear. A modal alert call blocks until its panel is answered, so a test
 * first queues an action, then makes the call, then checks the return value and the output
 * variables. Non-modal alerts return at once, so their windows are looked up among the
 * application's top-level widgets and clicked directly. The typing tests depend on real window
 * activation and focus, while the icon and wrapping tests run no modal panel at all.
 */
#include "support/Alert.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "ui/panels/AlertPanel.h"
#include "ui/panels/NonModalAlertWindow.h"
#include "ui/panels/TypingGuard.h"
#include "ui/panels/WidgetAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tq;

namespace {

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override { installWidgetAlertPresenter(); }
    void TearDown() override
    {
        uninstallWidgetAlertPresenter();
        // A window left over from a failed test would upset the next one that expects exactly one.
        // topLevelWidgets() returns its list by value, so deleting during the loop does not
        // disturb the iteration.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<NonModalAlertWindow *>(w))
                delete w;
    }
};

// Runs act on the modal panel as soon as it is up.
void whenPanelShows(std::function<void(AlertPanel *)> act)
{
    // The zero timer cannot fire until an event loop runs, and the first to do so is normally the
    // one inside the blocking alert call. It must therefore be queued before that call. A failing
    // ASSERT here leaves only the lambda, not the test.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto *panel = qobject_cast<AlertPanel *>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        act(panel);
    });
}

// Searches only the panel's answer buttons, not other push buttons such as the colour well, and
// returns nullptr when no text matches exactly.
QPushButton *buttonNamed(AlertPanel *panel, const QString &text)
{
    for (QPushButton *button : panel->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Delivers the press synchronously, with no release and no text. A line edit that receives it sees
// a key but inserts no character.
void pressKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Hidden windows are left out, so one that has closed but is not yet destroyed does not count.
QList<NonModalAlertWindow *> nonModalWindows()
{
    QList<NonModalAlertWindow *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<NonModalAlertWindow *>(w); window && window->isVisible())
            windows.append(window);
    return windows;
}

TEST_F(PanelsTest, ButtonsAndKeysAnswerWithTheirPosition)
{
    struct Case {
        QStringList buttons;
        std::function<void(AlertPanel *)> act;
        int result;
    };
    const Case cases[] = {
        {{"Only"}, [](AlertPanel *p) { buttonNamed(p, "Only")->click(); }, kAlertFirstButton},
        {{"One", "Two", "Three"}, [](AlertPanel *p) { buttonNamed(p, "Three")->click(); }, kAlertThirdButton},
        {{"One", "Two", "Three"}, [](AlertPanel *p) { buttonNamed(p, "Two")->click(); }, kAlertSecondButton},
        {{"Delete", "Cancel"}, [](AlertPanel *p) { pressKey(p, Qt::Key_Return); }, kAlertFirstButton},
        {{"Delete", "Cancel"}, [](AlertPanel *p) { pressKey(p, Qt::Key_Escape); }, kAlertSecondButton},
        // Without a cancelling button Escape does nothing; the panel waits for a button.
        {{"Yes", "No"}, [](AlertPanel *p) { pressKey(p, Qt::Key_Escape); buttonNamed(p, "No")->click(); }, kAlertSecondButton},
    };
    for (const Case &c : cases) {
        whenPanelShows(c.act);
        // value() yields an empty string past the end of the list, so {"Only"} is passed as
        // "Only", "", "". In the {"Delete", "Cancel"} rows Return answers with the first position
        // and Escape with that of Cancel, the second.
        EXPECT_EQ(alert("Title", "Message", c.buttons.value(0), c.buttons.value(1), c.buttons.value(2)), c.result)
            << c.buttons.join(',').toStdString();
    }
}

TEST_F(PanelsTest, ControlsHaveTheirSizesNamesAndValues)
{
    whenPanelShows([](AlertPanel *p) {
        auto *edit = p->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->size(), QSize(310, 24));
        EXPECT_FALSE(edit->accessibleName().isEmpty());
        edit->setText("typed");
        buttonNamed(p, "OK")->click();
    });
    QString text;
    EXPECT_EQ(alert_input("Your name?", {"OK", "Cancel"}, &text), kAlertFirstButton);
    EXPECT_EQ(text, "typed");

    whenPanelShows([](AlertPanel *p) {
        auto *edit = p->findChild<QLineEdit *>();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        pressKey(p, Qt::Key_Escape);
    });
    QString secret = "old";
    EXPECT_EQ(alert_inputsecure("Password", {"OK", "Cancel"}, &secret), kAlertSecondButton);

    whenPanelShows([](AlertPanel *p) {
        auto *box = p->findChild<QCheckBox *>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size(), QSize(310, 24));
        EXPECT_EQ(box->accessibleName(), "Remember");
        // The state starts as false, so one click has to bring back true.
        box->click();
        buttonNamed(p, "OK")->click();
    });
    bool state = false;
    alert_checkbox("Title", "Message", {"OK"}, "Remember", &state);
    EXPECT_TRUE(state);

    whenPanelShows([](AlertPanel *p) {
        auto *area = p->findChild<QPlainTextEdit *>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->size(), QSize(310, 200));
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_TRUE(area->isReadOnly());
        buttonNamed(p, "Close")->click();
    });
    EXPECT_EQ(alert_outputtext("Tool output", {"Close"}, "line\nline"), kAlertFirstButton);

    whenPanelShows([](AlertPanel *p) {
        const QList<QRadioButton *> radios = p->findChildren<QRadioButton *>();
        ASSERT_EQ(radios.size(), 3);
        EXPECT_TRUE(radios[0]->isChecked());
        // Three rows of 17 make the group 51 high, and the width stays 269 although the last title
        // is 200 characters long.
        EXPECT_EQ(radios[0]->parentWidget()->size(), QSize(269, 3 * 17));
        for (QRadioButton *radio : radios)
            EXPECT_FALSE(radio->accessibleName().isEmpty());
        // The row is counted from zero and starts at 0, so picking the third radio button has to
        // change it to 2.
        radios[2]->click();
        buttonNamed(p, "Choose")->click();
    });
    int row = 0;
    alert_selection_matrix("Which disk?", {"disk0", "disk1", QString(200, 'x')}, {"Choose"}, &row);
    EXPECT_EQ(row, 2);

    whenPanelShows([](AlertPanel *p) {
        auto *popup = p->findChild<QComboBox *>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->size(), QSize(310, 24));
        popup->setCurrentIndex(1);
        buttonNamed(p, "OK")->click();
    });
    int index = 0;
    alert_selection_popup("Set", {"a", "b"}, {"OK"}, &index);
    EXPECT_EQ(index, 1);

    whenPanelShows([](AlertPanel *p) {
        const QList<QPushButton *> all = p->findChildren<QPushButton *>();
        QPushButton *well = nullptr;
        // The colour well is itself a push button, so it is found as the one that is not among the
        // answer buttons.
        for (QPushButton *b : all)
            if (!p->buttons().contains(b))
                well = b;
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->size(), QSize(310, 24));
        EXPECT_EQ(well->accessibleName(), "Colour");
        buttonNamed(p, "OK")->click();
    });
    QString colour = "#336699";
    alert_colorwell("Colour", {"OK"}, &colour);
    // Nobody clicked the well, so the colour passed in comes back unchanged.
    EXPECT_EQ(colour, "#336699");
}

TEST_F(PanelsTest, NonModalWindowSizeFollowsTheMessage)
{
    struct Case {
        QString message;
        bool checkbox;
        int minimumHeight;
    };
    QString many;
    for (int k = 0; k < 20; ++k)
        many += QStringLiteral("Line %1 of a long message\n").arg(k);
    // The heights 130 and 170 are exact for a one-line message, the checkbox adding 40. The values
    // 131 and 171 are lower bounds, which only require the long message to make the window taller
    // than that.
    const Case cases[] = {
        {"One line.", false, 130},
        {"One line.", true, 170},
        {many, false, 131},
        {many, true, 171},
    };
    for (const Case &c : cases) {
        bool pressed = false, checked = false;
        if (c.checkbox)
            alert_nonmodal_checkbox("Title", c.message, "OK", "Keep", false, [&](bool s) {
                pressed = true;
                checked = s;
            });
        else
            alert_nonmodal_customicon_block("Title", c.message, "OK", QString(), [&] { pressed = true; });
        const QList<NonModalAlertWindow *> windows = nonModalWindows();
        ASSERT_EQ(windows.size(), 1);
        NonModalAlertWindow *window = windows[0];
        // The expected layout is computed from the measured text height, so the comparison holds
        // whatever font the platform supplies.
        const int h = NonModalAlertWindow::measuredMessageHeight(c.message);
        const NonModalLayout layout = nonModalAlertLayout(h, c.checkbox);
        EXPECT_EQ(window->size(), layout.window);
        EXPECT_EQ(window->width(), 420);
        if (c.minimumHeight == 130 || c.minimumHeight == 170)
            EXPECT_EQ(window->height(), c.minimumHeight) << "one line is " << h << " high";
        else
            EXPECT_GE(window->height(), c.minimumHeight);
        EXPECT_EQ(window->button()->geometry(), layout.button);
        if (c.checkbox) {
            EXPECT_EQ(window->checkbox()->geometry(), layout.checkbox);
            window->checkbox()->click();
        }
        // Toggling the checkbox must not run the callback; only the button does.
        EXPECT_FALSE(pressed);
        window->button()->click();
        EXPECT_TRUE(pressed);
        // The box starts clear and is clicked once where it exists, so checked ends true with a
        // checkbox and stays false without one.
        EXPECT_EQ(checked, c.checkbox);
        EXPECT_FALSE(window->isVisible());
        // No event loop runs between the cases, so pending deferred deletions are delivered here
        // by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PanelsTest, ProblemReportPanelSendsTheMail)
{
    QList<QUrl> opened;
    setDefaultString("support_email", "help@example.org");
    // Records the URL and reports success in place of opening a mail program.
    setURLOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    whenPanelShows([](AlertPanel *p) {
        EXPECT_EQ(p->windowTitle(), "Vigilon");
        ASSERT_EQ(p->buttons().size(), 2);
        EXPECT_EQ(p->buttons()[1]->text(), "Continue");
        p->buttons()[0]->click();
    });
    alert_feedback_nonfatal("Broken", "details");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "help@example.org");
    // The opener captures the local list by reference, so it has to be removed before the test
    // returns.
    setURLOpener(nullptr);
    removeDefault("support_email");
}

} // namespace

// A panel raised while the user types in a field of another window waits: the keys typed reach
// the field, and the panel comes up once the focus leaves it.
TEST_F(PanelsTest, PanelWaitsWhileTheUserTypes)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *other = new QPushButton(QStringLiteral("Other"), &window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Activation arrives asynchronously from the window system. The wait is bounded to 20 rounds
    // of at most 20 ms each.
    for (int i = 0; i < 20 && !window.isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.isActiveWindow());
    // This press carries no text, so it marks the user as typing but leaves the field empty. That
    // is why the field holds "2" at the end.
    pressKey(field, Qt::Key_1);
    EXPECT_TRUE(TypingGuard::instance().userIsTyping());

    // Starts as true so that the check below also fails if the timer never ran.
    bool panelDuringTyping = true;
    // Queued before runModal because that call blocks. At 50 ms no panel may be up yet; the key is
    // then typed, the focus leaves the field, and 50 ms later the panel that has appeared is
    // answered.
    QTimer::singleShot(50, [&] {
        panelDuringTyping = QApplication::activeModalWidget() != nullptr;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
        // Sent to whichever widget has the focus rather than to the field, so a panel that had
        // taken the focus would swallow the key and the text check would fail.
        QApplication::sendEvent(QApplication::focusWidget(), &key);
        other->setFocus();
        QTimer::singleShot(50, [] {
            if (auto *panel = qobject_cast<AlertPanel *>(QApplication::activeModalWidget()))
                panel->buttons().front()->click();
        });
    });
    AlertRequest request;
    request.title = QStringLiteral("Disk failing");
    request.buttons = {AlertButton{QStringLiteral("OK"), {QStringLiteral("Return")}}};
    alertPresenter().runModal(request);
    EXPECT_FALSE(panelDuringTyping);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    EXPECT_FALSE(TypingGuard::instance().userIsTyping());
}

TEST_F(PanelsTest, TypingMeansAnEditableFocusedFieldAndARecentKey)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto *button = new QPushButton(&window);
    window.show();
    window.activateWindow();
    for (int i = 0; i < 20 && !window.isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.isActiveWindow());
    // The second argument is the time in milliseconds since the last key. A negative value means
    // not typing, and kQuietMs itself is already too long.
    EXPECT_TRUE(TypingGuard::isTypingIn(field, 100));
    EXPECT_FALSE(TypingGuard::isTypingIn(field, -1));
    EXPECT_FALSE(TypingGuard::isTypingIn(field, TypingGuard::kQuietMs));
    EXPECT_FALSE(TypingGuard::isTypingIn(readOnly, 100));
    EXPECT_FALSE(TypingGuard::isTypingIn(button, 100));
    EXPECT_FALSE(TypingGuard::isTypingIn(nullptr, 100));
    // The same field with the same recent key stops counting once its window is hidden.
    window.hide();
    EXPECT_FALSE(TypingGuard::isTypingIn(field, 100));
}

// The state icon (red while a disk fails) is for problem panels; a neutral panel keeps the
// application's own icon.
TEST_F(PanelsTest, OnlyProblemPanelsCarryTheStateIcon)
{
    const QIcon before = QApplication::windowIcon();
    QPixmap red(64, 64);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    // Builds a panel without showing it and samples the pixel at (32, 32), the middle of a 64 by
    // 64 icon. Without an icon label it returns an invalid colour, which is not equal to red.
    auto centre = [](const AlertRequest &request) {
        AlertPanel panel(request);
        for (QLabel *label : panel.findChildren<QLabel *>())
            if (label->accessibleName() == QLatin1String("Icon"))
                return label->pixmap().toImage().pixelColor(32, 32);
        return QColor();
    };
    AlertRequest neutral;
    neutral.title = QStringLiteral("Information");
    neutral.buttons = alertButtons({});
    EXPECT_NE(centre(neutral), QColor(Qt::red));
    AlertRequest problem = neutral;
    problem.iconPath = kAlertStateIcon;
    EXPECT_EQ(centre(problem), QColor(Qt::red));
    // The window icon belongs to the whole application, so it is put back for the tests that
    // follow.
    QApplication::setWindowIcon(before);
}

// Wrapped at any width, a device path in a panel's message stays whole.
TEST_F(PanelsTest, PathsAreNotSplitWhenAMessageWraps)
{
    const QString shown = keptTogetherPaths(QStringLiteral("Samsung SSD 980 PRO 1TB (/dev/disk0) is failing"));
    // Only U+2060 word joiners may have been added; with them removed, the text is the original
    // again.
    EXPECT_EQ(QString(shown).remove(QChar(0x2060)), QStringLiteral("Samsung SSD 980 PRO 1TB (/dev/disk0) is failing"));
    // A slash standing between spaces is not a path and gets no joiner.
    EXPECT_EQ(keptTogetherPaths(QStringLiteral("a / b")), QStringLiteral("a / b"));
    QFont font;
    // Steps through 49 widths, from 60 to 396, so that the line break falls at many different
    // places in the text.
    for (int width = 60; width <= 400; width += 7) {
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Line positions count the joiners, so the slice is taken from the joined text and
            // stripped afterwards.
            const QString text = shown.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
            // A line ending in "(/dev" or in a slash means the path was broken, for example with
            // "/disk0)" pushed to the next line.
            EXPECT_FALSE(text.endsWith(u'/') || text.endsWith(QStringLiteral("(/dev"))) << width << ": " << text.toStdString();
        }
        layout.endLayout();
    }
}
