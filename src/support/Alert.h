// How the support library puts a message in front of the user: one family of panels. Every
// decision (buttons and their keys, the log lines, the suppression settings, the cut of long
// texts, the geometry of the non-modal window) is made here; the interface layer installs a
// presenter that only draws what it is given and reports what the user did. Without one (a
// headless run, a test) a modal panel is logged and answered with its first button, and a
// non-modal window is only logged.
//
// Threads: panels run on the main thread. A modal member called from elsewhere is moved there
// and the caller waits; alert_feedback does so by design. The suppressible members and the
// non-modal windows are handed to the main thread without waiting.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace tq {

// Which button closed a panel; kAlertSuppressed for a suppressible panel that was not shown.
enum AlertResult : int {
    kAlertFirstButton = 1000,
    kAlertSecondButton = 1001,
    kAlertThirdButton = 1002,
    kAlertSuppressed = -1,
};

// A button and the keys that press it, each in QKeySequence's portable text form ("Return",
// "Escape", "Ctrl+D"). Built from plain texts by alertButtons(): the first button answers
// Return, a button named "Cancel" answers Escape.
struct AlertButton {
    QString title;
    QStringList keys;
    bool operator==(const AlertButton &) const = default;
};

// Up to three buttons from texts; empty texts mean no such button, later ones are ignored. No
// text at all gives a single "OK".
QList<AlertButton> alertButtons(const QStringList &titles);

// The control a modal panel shows below its text.
enum class AlertAccessory {
    None,
    Input,           // single-line text field, focused; 310 x 24
    SecureInput,     // the same with hidden characters
    Checkbox,        // 310 x 24
    ColorWell,       // a swatch that opens a colour chooser; 310 x 24
    InputText,       // editable text area, 310 x 200, vertical scroller only, wrapping
    OutputText,      // the same, read-only
    SelectionPopup,  // pop-up with one item per choice; 310 x 24
    SelectionMatrix, // one radio button per choice; 269 wide, 17 per choice
};

// The icon path of a problem panel: the icon showing the monitor's current state (red while a
// disk is failing). Neutral panels (information, questions) keep the application's own icon.
inline const QString kAlertStateIcon = QStringLiteral("state:");

struct AlertRequest {
    QString title;    // the main text
    QString message;  // the informative text; may be empty
    QString iconPath; // empty: the application's icon; kAlertStateIcon: the icon of the current state
    QList<AlertButton> buttons; // one to three, the first the default
    AlertAccessory accessory = AlertAccessory::None;
    QString checkboxTitle;
    bool checkboxState = false;
    QString text;        // Input, InputText, OutputText: the initial text
    QString colour;      // ColorWell: "#rrggbb"
    QStringList choices; // SelectionPopup, SelectionMatrix: as shown (long ones already cut)
    int selectedIndex = 0;
};

// What the user left in the panel. Fields that the accessory does not use keep the request's.
struct AlertAnswer {
    int result = kAlertFirstButton;
    QString text;
    bool checkboxState = false;
    QString colour;
    int selectedIndex = 0;
};

// A non-modal window: the title, the message, one button, optionally a check box.
struct NonModalAlert {
    QString title;
    QString message;
    QString button;
    QString iconPath; // empty: the application's icon; kAlertStateIcon: the icon of the current state
    bool hasCheckbox = false;
    QString checkboxTitle;
    bool checkboxState = false;
};

// Where everything sits in a non-modal window, top-left origin, from the height of the message
// set in the 11-point system font wrapped at 300. Content height H = max(h, 30) + 100 (with a
// check box max(h, 50) + 120); width 420. checkbox is empty without a check box.
struct NonModalLayout {
    QSize window;
    QRect title;
    QRect message;
    QRect icon;
    QRect button;
    QRect checkbox;
};
NonModalLayout nonModalAlertLayout(int measuredTextHeight, bool withCheckbox);

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the panel modally on the main thread (the application brought to the front first)
    // and returns what the user did.
    virtual AlertAnswer runModal(const AlertRequest &request) = 0;
    // Shows the window and returns at once; onButton runs on the main thread when its button is
    // pressed, with the check box's final state (false without one).
    virtual void showNonModal(const NonModalAlert &alert, std::function<void(bool)> onButton) = 0;

    // alert_apptitled through this presenter.
    int alertAppTitled(const QString &message, const QStringList &buttons);
};

// The headless presenter: answers every modal panel with its first button, leaving the
// accessory's values as they were given; non-modal windows are not shown.
class LoggingAlertPresenter final : public AlertPresenter {
public:
    AlertAnswer runModal(const AlertRequest &request) override;
    void showNonModal(const NonModalAlert &alert, std::function<void(bool)> onButton) override;
};

// The presenter in use. Callable from any thread.
AlertPresenter &alertPresenter();
void setAlertPresenter(AlertPresenter *presenter); // not owned; nullptr restores logging

// Modal panels. Each logs "Alert: %@ - %@" (title and message, line breaks removed) and
// "Alert: finished %li" at level Error and returns the button result.
int alert(const QString &title, const QString &message, const QString &button1 = {}, const QString &button2 = {},
          const QString &button3 = {});
int alert_customicon(const QString &title, const QString &message, const QString &button1, const QString &button2,
                     const QString &button3, const QString &iconPath);
// The same with buttons whose keys the caller chooses.
int alert_customicon(const QString &title, const QString &message, const QList<AlertButton> &buttons,
                     const QString &iconPath);
// Titled with the application's name.
int alert_apptitled(const QString &message, const QString &button1 = {}, const QString &button2 = {},
                    const QString &button3 = {});

// The problem-report panel (ProblemReport.h builds the report). Waits for the main thread.
void alert_feedback(const QString &title, const QString &details, bool fatal);
[[noreturn]] void alert_feedback_fatal(const QString &title, const QString &details); // ends with status 1
void alert_feedback_nonfatal(const QString &title, const QString &details);
// The details as the panel shows them: past 400 characters cut, with the omission note.
QString feedbackDetailsForDisplay(const QString &details);

// Panels with a control; the message is the panel's title. buttons: up to three.
int alert_input(const QString &message, const QStringList &buttons, QString *text);
int alert_inputsecure(const QString &message, const QStringList &buttons, QString *text);
int alert_checkbox(const QString &title, const QString &message, const QStringList &buttons,
                   const QString &checkboxTitle, bool *state);
int alert_colorwell(const QString &message, const QStringList &buttons, QString *colour); // "#rrggbb"
int alert_inputtext(const QString &message, const QStringList &buttons, QString *text);
int alert_outputtext(const QString &message, const QStringList &buttons, const QString &text);
int alert_selection_popup(const QString &message, const QStringList &choices, const QStringList &buttons, int *index);
int alert_selection_matrix(const QString &message, const QStringList &choices, const QStringList &buttons, int *index);
// A choice as the radio list shows it: past 150 characters the first 70 and the last 70
// joined by " […] ".
QString selectionMatrixChoiceTitle(const QString &choice);

// Suppressible panels: one button and a check box under the text; the check box's final state
// is stored (0 or 1) under "_%@_%@_asked" (identifier, version), "_%@_asked" (identifier), or
// the caller's key. A stored non-zero value suppresses the panel.
void alert_dontwarnagain_version(const QString &identifier, const QString &title, const QString &message,
                                 const QString &button, const QString &checkboxTitle);
void alert_dontwarnagain_ever(const QString &identifier, const QString &title, const QString &message,
                              const QString &button, const QString &checkboxTitle);
// Two buttons; kAlertSuppressed when not shown.
int _alert_dontwarnagain_prefs(const QString &key, const QString &title, const QString &message,
                               const QString &button1, const QString &button2, const QString &checkboxTitle);

// Non-modal windows: return at once; the window stays until its button is pressed.
void alert_nonmodal(const QString &title, const QString &message, const QString &button);
void alert_nonmodal_customicon(const QString &title, const QString &message, const QString &button,
                               const QString &iconPath);
// completion runs after the window has closed.
void alert_nonmodal_customicon_block(const QString &title, const QString &message, const QString &button,
                                     const QString &iconPath, std::function<void()> completion);
// completion gets the check box's state, then the window closes.
void alert_nonmodal_checkbox(const QString &title, const QString &message, const QString &button,
                             const QString &checkboxTitle, bool state, std::function<void(bool)> completion);

} // namespace tq
