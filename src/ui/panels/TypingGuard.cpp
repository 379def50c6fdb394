/*
 * Notes the time of key presses through an event filter on the application and combines it with
 * the focus widget to tell whether the user is typing. A caller about to raise a panel either asks
 * userIsTyping() or blocks in waitUntilFree(), whose nested event loop keeps the application
 * running.
 */
#include "ui/panels/TypingGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

TypingGuard::TypingGuard() { qApp->installEventFilter(this); }

TypingGuard &TypingGuard::instance()
{
    // Created on first use and never deleted; the QApplication must exist by then.
    static auto *guard = new TypingGuard;
    return *guard;
}

bool TypingGuard::isTypingIn(const QWidget *focus, qint64 msSinceKey)
{
    if (!focus || !focus->isVisible() || !focus->isEnabled() || !focus->window()->isActiveWindow())
        return false;
    // With kQuietMs at 20000, a key 19999 ms ago still counts as typing and one 20000 ms ago does
    // not.
    if (msSinceKey < 0 || msSinceKey >= kQuietMs)
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(focus))
        return !line->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(focus))
        return !spin->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(focus))
        return !rich->isReadOnly();
    return false;
}

bool TypingGuard::userIsTyping() const
{
    return isTypingIn(QApplication::focusWidget(), lastKey_.isValid() ? lastKey_.elapsed() : -1);
}

void TypingGuard::waitUntilFree()
{
    if (!userIsTyping())
        return;
    QEventLoop loop;
    // Time passing raises no event, so the end of the pause is found by polling, up to about 200
    // ms late; a focus change is checked at once.
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!userIsTyping())
            loop.quit();
    });
    QObject::connect(qApp, &QApplication::focusChanged, &loop, [&] {
        if (!userIsTyping())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

bool TypingGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        lastKey_.start();
    return QObject::eventFilter(watched, event);
}
