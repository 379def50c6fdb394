// Keeps panels raised by background work (a check's result, a repeat of a notification) from
// taking the keyboard from a window the user is typing in. A panel waits while the keyboard
// focus is in an editable field of an active window of this application and a key was pressed
// there lately; it comes up once the user leaves the field, the window loses the keyboard, or
// typing has paused for a while. Keys typed meanwhile reach the field, none is lost.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

class TypingGuard : public QObject {
    Q_OBJECT
public:
    // The pause after the last key press that ends the wait.
    static constexpr int kQuietMs = 20000;

    static TypingGuard &instance();

    // The decision: is the user typing in focus (the focus widget of the active window), with the
    // last key press msSinceKey ago (negative: none seen)?
    static bool isTypingIn(const QWidget *focus, qint64 msSinceKey);
    bool userIsTyping() const;
    // Returns once userIsTyping() is false, handling events meanwhile.
    void waitUntilFree();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TypingGuard();
    QElapsedTimer lastKey_;
};
