// How the support library puts a message in front of the user. The panels themselves belong to
// the interface layer, which installs its presenter at start-up; until then (and in a headless
// run or a test) alerts are written to the log and answered with the first button.
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

// Which button closed a panel.
enum AlertResult : int {
    kAlertFirstButton = 1000,
    kAlertSecondButton = 1001,
    kAlertThirdButton = 1002,
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // A modal panel titled with the application's name. buttons: up to three texts, the first
    // the default; none means a single "OK". Called on the main thread; returns the
    // AlertResult of the button pressed.
    virtual int alertAppTitled(const QString &message, const QStringList &buttons) = 0;
};

// Writes what a panel writes to the log ("Alert: %@ - %@" with title and message, line breaks
// removed, then "Alert: finished %li", both at level Error) and answers with the first button.
class LoggingAlertPresenter final : public AlertPresenter {
public:
    int alertAppTitled(const QString &message, const QStringList &buttons) override;
};

// The presenter in use. Callable from any thread.
AlertPresenter &alertPresenter();
void setAlertPresenter(AlertPresenter *presenter); // not owned; nullptr restores logging

} // namespace tq
