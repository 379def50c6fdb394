/*
 * Builds a fixed-size window from an alert and reports back through a callback. The message height
 * is measured first, the layout is computed from it, and the child widgets are placed at the
 * layout's rectangles without a layout manager. A button click, Return, Enter and a request to
 * close the window lead to finish(), where finished_ lets the callback run at most once. It
 * receives the check box's state, or false when the alert has none.
 */
#include "ui/panels/NonModalAlertWindow.h"

#include "support/Environment.h"
#include "ui/tray/IconLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>

namespace {

// The wrap width of the measurement. It has to match the width of the layout's message rectangle,
// or the text would wrap into more or fewer lines than the height allows for.
constexpr int kMessageWidth = 300;

QFont systemFont(int points, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

QFont NonModalAlertWindow::messageFont() { return systemFont(11, false); }

int NonModalAlertWindow::measuredMessageHeight(const QString &message)
{
    const QFontMetrics metrics(messageFont());
    // The height of 1 << 20, 1048576 pixels, is just room to grow: the width alone shapes the
    // wrapped text.
    return metrics.boundingRect(QRect(0, 0, kMessageWidth, 1 << 20), Qt::TextWordWrap, message).height();
}

NonModalAlertWindow::NonModalAlertWindow(const tq::NonModalAlert &alert, std::function<void(bool)> onButton)
    : QWidget(nullptr, Qt::Window), onButton_(std::move(onButton))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(alert.title.isEmpty() ? tq::appName() : alert.title);
    setAccessibleName(alert.title);
    const tq::NonModalLayout layout = tq::nonModalAlertLayout(measuredMessageHeight(alert.message), alert.hasCheckbox);
    setFixedSize(layout.window);

    auto *title = new QLabel(alert.title, this);
    title->setFont(systemFont(14, true));
    title->setTextFormat(Qt::PlainText);
    title->setGeometry(layout.title);

    auto *message = new QTextEdit(this);
    message->setPlainText(alert.message);
    message->setReadOnly(true);
    message->setFont(messageFont());
    message->setFrameShape(QFrame::NoFrame);
    message->viewport()->setAutoFillBackground(false);
    message->setAttribute(Qt::WA_TranslucentBackground);
    // A text document has a margin by default, which would make the lines narrower than they were
    // measured.
    message->document()->setDocumentMargin(0);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message->setLineWrapMode(QTextEdit::WidgetWidth);
    message->setTabChangesFocus(true);
    message->setAccessibleName(alert.title.isEmpty() ? tr("Message") : alert.title);
    message->setGeometry(layout.message);

    auto *icon = new QLabel(this);
    QIcon image = alert.iconPath.isEmpty()                 ? icons::applicationIcon()
                  : alert.iconPath == tq::kAlertStateIcon ? QApplication::windowIcon()
                                                          : icons::iconAtPath(alert.iconPath);
    if (image.isNull())
        image = icons::styleIcon(QStyle::SP_MessageBoxInformation);
    icon->setPixmap(image.pixmap(64, 64));
    icon->setGeometry(layout.icon);
    icon->setAccessibleName(tr("Icon"));

    if (alert.hasCheckbox) {
        checkbox_ = new QCheckBox(alert.checkboxTitle, this);
        checkbox_->setChecked(alert.checkboxState);
        checkbox_->setGeometry(layout.checkbox);
        checkbox_->setAccessibleName(alert.checkboxTitle);
    }

    button_ = new QPushButton(alert.button.isEmpty() ? tr("OK") : alert.button, this);
    button_->setGeometry(layout.button);
    button_->setDefault(true);
    button_->setAccessibleName(button_->text());
    connect(button_, &QPushButton::clicked, this, &NonModalAlertWindow::finish);
    // The shortcuts belong to the window, so the keys press the button even while the message or
    // the check box has the focus.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button_, &QPushButton::click);
    }
    button_->setFocus();
}

void NonModalAlertWindow::finish()
{
    if (finished_)
        return;
    // Set before close(), because closeEvent() would otherwise take that close for a new request
    // and come back here.
    finished_ = true;
    auto onButton = std::move(onButton_);
    if (checkbox_) {
        // The check box's owner learns its state while the window is still there.
        if (onButton)
            onButton(checkbox_->isChecked());
        close();
    } else {
        // Without a check box the window closes first, so that whatever the callback opens does
        // not appear beside it. The callback was moved to a local above and no longer depends on
        // the window.
        close();
        if (onButton)
            onButton(false);
    }
}

void NonModalAlertWindow::closeEvent(QCloseEvent *event)
{
    if (!finished_) {
        event->ignore();
        finish(); // closes again, now finished
        return;
    }
    QWidget::closeEvent(event);
}
