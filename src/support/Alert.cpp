/*
 * Turns each kind of alert call into an AlertRequest, shows it through the installed presenter and
 * passes the answer back. The blocking calls share one path: log a start line, run the panel on
 * the main thread through runOnMain, log the finish, then copy the answer into the caller's
 * optional pointers. When no presenter is installed, LoggingAlertPresenter answers with the first
 * button and shows nothing. The "don't warn again" calls also keep the checkbox in the settings
 * and skip the panel once it is set.
 */
#include "support/Alert.h"

#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "support/Text.h"

#include <atomic>

namespace tq {

namespace {

// Atomic because alerts may be requested on other threads while a presenter is being set. The
// pointer is not owned: whoever installs a presenter must keep it alive until it is replaced and
// no panel is using it.
std::atomic<AlertPresenter *> installedPresenter{nullptr};

// Accepts the English word as well as its translation, ignoring case and outer spaces, so an
// untranslated " cancel " still gets the Escape key in alertButtons.
bool isCancelTitle(const QString &title)
{
    static const QString cancel = QStringLiteral("Cancel");
    const QString plain = title.trimmed();
    return plain.compare(cancel, Qt::CaseInsensitive) == 0 || plain.compare(localized(cancel), Qt::CaseInsensitive) == 0;
}

// Runs a modal panel on the main thread, waiting for it when called from elsewhere.
AlertAnswer runOnMain(AlertPresenter &presenter, const AlertRequest &request)
{
    AlertAnswer answer;
    // The lambda writes into a local variable by reference, which works only because this call
    // returns after the panel has ended. Handing it over without waiting would leave the reference
    // dangling.
    dispatch_sync_main([&] { answer = presenter.runModal(request); });
    return answer;
}

// Used for log lines only, so that a message with line breaks stays one entry; the panel gets the
// original text.
QString oneLine(const QString &text) { return strippedOfNewlines(text); }

AlertRequest accessoryRequest(AlertAccessory accessory, const QString &message, const QStringList &buttons)
{
    AlertRequest request;
    request.accessory = accessory;
    // The message becomes the panel's title, and request.message is left for the caller to fill,
    // as alert_checkbox does.
    request.title = message;
    // The cut to three comes before empty titles are dropped: {"", "A", "B", "C"} gives A and B
    // here, whereas alertButtons alone would give A, B and C.
    request.buttons = alertButtons(buttons.mid(0, 3));
    return request;
}

// Takes the presenter as a parameter so that AlertPresenter::alertAppTitled can run the panel on
// itself, while alert_customicon passes the installed one.
int customIcon(AlertPresenter &presenter, const AlertRequest &request)
{
    tq_log_level(kLogError, "Alert: %@ - %@", oneLine(request.title), oneLine(request.message));
    const int result = runOnMain(presenter, request).result;
    tq_log_level(kLogError, "Alert: finished %li", qint64(result));
    return result;
}

// The suppressible panel behind the three members; returns the result, or kAlertSuppressed.
int dontWarnAgain(const QString &key, const QString &title, const QString &message, const QStringList &buttons,
                  const QString &checkboxTitle, bool logAsPlainPanel)
{
    // Any nonzero stored value ends the call before anything is logged or shown. Callers have to
    // treat kAlertSuppressed as "not asked", not as a button.
    if (defaultInt(key) != 0)
        return kAlertSuppressed;
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = alertButtons(buttons);
    request.accessory = AlertAccessory::Checkbox;
    request.checkboxTitle = checkboxTitle;
    // The flag changes only the log wording: the plain form also records the result, the other
    // just that the panel finished.
    if (logAsPlainPanel)
        tq_log_level(kLogError, "Alert: %@ - %@", oneLine(title), oneLine(message));
    else
        tq_log_level(kLogError, "Alert Dontwarnagain: %@ - %@", oneLine(title), oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    if (logAsPlainPanel)
        tq_log_level(kLogError, "Alert: finished %li", qint64(answer.result));
    else
        tq_log_level(kLogError, "Alert Dontwarnagain: finished");
    // Stored whichever button was pressed. An unticked box writes 0, so the next call asks again.
    setDefaultInt(key, answer.checkboxState ? 1 : 0);
    return answer.result;
}

// On the main thread directly; from elsewhere handed over without waiting.
void onMainWithoutWaiting(Work work)
{
    // On the main thread the work, including its modal panel, is finished when this returns.
    // Elsewhere it may run after the caller has moved on, so it must own everything it uses.
    if (mainLoop().isMainThread())
        work();
    else
        dispatch_async_main(std::move(work));
}

} // namespace

// Builds at most three buttons, skipping empty titles. The first one kept gets Return and a cancel
// title gets Escape: {"Delete", "", "Cancel"} becomes Delete with Return and Cancel with Escape,
// and a lone "Cancel" gets both keys.
QList<AlertButton> alertButtons(const QStringList &titles)
{
    QList<AlertButton> buttons;
    for (const QString &title : titles) {
        if (buttons.size() == 3)
            break;
        if (title.isEmpty())
            continue;
        AlertButton button {title, {}};
        if (buttons.isEmpty())
            button.keys.append(QStringLiteral("Return"));
        if (isCancelTitle(title))
            button.keys.append(QStringLiteral("Escape"));
        buttons.append(button);
    }
    // A panel without buttons could not be answered, so a list with no usable title falls back to
    // a single OK.
    if (buttons.isEmpty())
        buttons.append(AlertButton {localized(QStringLiteral("OK")), {QStringLiteral("Return")}});
    return buttons;
}

int AlertPresenter::alertAppTitled(const QString &message, const QStringList &buttons)
{
    AlertRequest request;
    request.title = appName();
    request.message = message;
    request.buttons = alertButtons(buttons);
    return customIcon(*this, request);
}

// Echoes the values of the request, so a caller's text, colour or checkbox comes back as it went
// in, together with the first button. The log lines come from the alert functions, not from here.
AlertAnswer LoggingAlertPresenter::runModal(const AlertRequest &request)
{
    AlertAnswer answer;
    answer.result = kAlertFirstButton;
    answer.text = request.text;
    answer.checkboxState = request.checkboxState;
    answer.colour = request.colour;
    answer.selectedIndex = request.selectedIndex;
    return answer;
}

// The callback is dropped without being called, so no code may count on it running.
void LoggingAlertPresenter::showNonModal(const NonModalAlert &, std::function<void(bool)>) {}

AlertPresenter &alertPresenter()
{
    // The fallback lives for the rest of the program once created, so the returned reference stays
    // valid. Setting a null presenter brings it back into use.
    static LoggingAlertPresenter logging;
    AlertPresenter *presenter = installedPresenter.load();
    return presenter ? *presenter : logging;
}

void setAlertPresenter(AlertPresenter *presenter)
{
    installedPresenter.store(presenter);
}

int alert(const QString &title, const QString &message, const QString &button1, const QString &button2,
          const QString &button3)
{
    return alert_customicon(title, message, button1, button2, button3, QString());
}

int alert_customicon(const QString &title, const QString &message, const QString &button1, const QString &button2,
                     const QString &button3, const QString &iconPath)
{
    // Converting the titles to AlertButton values selects the overload below, which does the work
    // for all the alert and alert_customicon forms.
    return alert_customicon(title, message, alertButtons({button1, button2, button3}), iconPath);
}

int alert_customicon(const QString &title, const QString &message, const QList<AlertButton> &buttons,
                     const QString &iconPath)
{
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.iconPath = iconPath;
    // Buttons built by the caller keep their own keys and are only cut to three; an empty list
    // gets the default OK.
    request.buttons = buttons.isEmpty() ? alertButtons({}) : buttons.mid(0, 3);
    return customIcon(alertPresenter(), request);
}

int alert_apptitled(const QString &message, const QString &button1, const QString &button2, const QString &button3)
{
    return alertPresenter().alertAppTitled(message, {button1, button2, button3});
}

// The input panel's start line is written "Alert Input: %@" (without a stray "@" after the
// message).
static int inputPanel(AlertAccessory accessory, const QString &message, const QStringList &buttons, QString *text)
{
    // text is both the initial content and the result. With a null pointer the field starts empty
    // and what was typed is discarded.
    AlertRequest request = accessoryRequest(accessory, message, buttons);
    request.text = text ? *text : QString();
    tq_log_level(kLogError, "Alert Input: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    // Only the result is logged, not the text, because alert_inputsecure comes through here as
    // well.
    tq_log_level(kLogError, "Alert Input: finished %li", qint64(answer.result));
    // The text is copied back for every button, cancel included, so callers should check the
    // result before using it.
    if (text)
        *text = answer.text;
    return answer.result;
}

int alert_input(const QString &message, const QStringList &buttons, QString *text)
{
    return inputPanel(AlertAccessory::Input, message, buttons, text);
}

int alert_inputsecure(const QString &message, const QStringList &buttons, QString *text)
{
    return inputPanel(AlertAccessory::SecureInput, message, buttons, text);
}

int alert_checkbox(const QString &title, const QString &message, const QStringList &buttons,
                   const QString &checkboxTitle, bool *state)
{
    AlertRequest request = accessoryRequest(AlertAccessory::Checkbox, title, buttons);
    request.message = message;
    request.checkboxTitle = checkboxTitle;
    // A null state starts the box unticked; otherwise the caller's value is shown and later
    // overwritten, whichever button ends the panel.
    request.checkboxState = state && *state;
    tq_log_level(kLogError, "Alert Checkbox: %@ - %@", oneLine(title), oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    tq_log_level(kLogError, "Alert Checkbox: finished %li %lu", qint64(answer.result), quint64(answer.checkboxState));
    if (state)
        *state = answer.checkboxState;
    return answer.result;
}

int alert_colorwell(const QString &message, const QStringList &buttons, QString *colour)
{
    AlertRequest request = accessoryRequest(AlertAccessory::ColorWell, message, buttons);
    // The colour travels as a string in both directions, and a null pointer means an empty start
    // value and no result.
    request.colour = colour ? *colour : QString();
    tq_log_level(kLogError, "Alert Colorwell: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    tq_log_level(kLogError, "Alert Colorwell: finished %li", qint64(answer.result));
    if (colour)
        *colour = answer.colour;
    return answer.result;
}

int alert_inputtext(const QString &message, const QStringList &buttons, QString *text)
{
    AlertRequest request = accessoryRequest(AlertAccessory::InputText, message, buttons);
    request.text = text ? *text : QString();
    tq_log_level(kLogError, "Alert Inputtext: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    // Unlike inputPanel, this finish line includes the returned text, so the panel is not meant
    // for passwords.
    tq_log_level(kLogError, "Alert Inputtext: finished %li %@", qint64(answer.result), answer.text);
    if (text)
        *text = answer.text;
    return answer.result;
}

int alert_outputtext(const QString &message, const QStringList &buttons, const QString &text)
{
    AlertRequest request = accessoryRequest(AlertAccessory::OutputText, message, buttons);
    // The text only goes out to the panel; whatever the answer holds in its text field is ignored.
    request.text = text;
    tq_log_level(kLogError, "Alert Outputtext: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    tq_log_level(kLogError, "Alert Outputtext: finished %li", qint64(answer.result));
    return answer.result;
}

int alert_selection_popup(const QString &message, const QStringList &choices, const QStringList &buttons, int *index)
{
    AlertRequest request = accessoryRequest(AlertAccessory::SelectionPopup, message, buttons);
    request.choices = choices;
    tq_log_level(kLogError, "Alert Selectionpopup: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    // Only the log clamps the index. Without qMax, -1 would be printed as 18446744073709551615;
    // the caller still receives -1 through index and must check for it. The incoming value of
    // *index is not used as a preselection.
    tq_log_level(kLogError, "Alert Selectionpopup: finished %li %lu", qint64(answer.result),
                 quint64(qMax(0, answer.selectedIndex)));
    if (index)
        *index = answer.selectedIndex;
    return answer.result;
}

QString selectionMatrixChoiceTitle(const QString &choice)
{
    if (choice.size() <= 150)
        return choice;
    // Keeps both ends, where similar long choices often differ. A choice of 200 characters loses
    // its middle 60 and becomes 70 + 5 + 70 = 145 characters; one of exactly 150 stays whole.
    return makeString("%@ […] %@", choice.left(70), choice.right(70));
}

int alert_selection_matrix(const QString &message, const QStringList &choices, const QStringList &buttons, int *index)
{
    AlertRequest request = accessoryRequest(AlertAccessory::SelectionMatrix, message, buttons);
    // Titles are shortened one for one and in order, so the returned index still fits the caller's
    // own list.
    for (const QString &choice : choices)
        request.choices.append(selectionMatrixChoiceTitle(choice));
    tq_log_level(kLogError, "Alert Selectionmatrix: %@", oneLine(message));
    const AlertAnswer answer = runOnMain(alertPresenter(), request);
    tq_log_level(kLogError, "Alert Selectionmatrix: finished %li %lu", qint64(answer.result),
                 quint64(qMax(0, answer.selectedIndex)));
    if (index)
        *index = answer.selectedIndex;
    return answer.result;
}

void alert_dontwarnagain_version(const QString &identifier, const QString &title, const QString &message,
                                 const QString &button, const QString &checkboxTitle)
{
    // The version is part of the key, so the answer counts for one version only: "x" under version
    // 2.0 is stored as "_x_2.0_asked", and another version asks afresh.
    const QString key = makeString("_%@_%@_asked", identifier, appVersionString());
    // Everything is captured by copy, because the reference parameters may be gone when the work
    // runs later on the main thread. For the same reason no result is returned.
    onMainWithoutWaiting([=] { dontWarnAgain(key, title, message, {button}, checkboxTitle, false); });
}

void alert_dontwarnagain_ever(const QString &identifier, const QString &title, const QString &message,
                              const QString &button, const QString &checkboxTitle)
{
    // Without the version in the key, "_x_asked" keeps the warning off across updates.
    const QString key = makeString("_%@_asked", identifier);
    onMainWithoutWaiting([=] { dontWarnAgain(key, title, message, {button}, checkboxTitle, false); });
}

int _alert_dontwarnagain_prefs(const QString &key, const QString &title, const QString &message,
                               const QString &button1, const QString &button2, const QString &checkboxTitle)
{
    // The caller supplies the complete settings key. This form waits for the panel even off the
    // main thread, since its result, a button or kAlertSuppressed, is returned.
    return dontWarnAgain(key, title, message, {button1, button2}, checkboxTitle, true);
}

} // namespace tq
