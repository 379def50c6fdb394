/*
 * Keeps Qt controls and stored preferences in step through a list of bindings, each holding a load
 * closure (preference to control) and, for typed fields, a commit closure (control to preference).
 * A user's change is checked, written with a setDefault call and passed to stored(), which reloads
 * the controls bound to that key and then runs the actions registered for it. A change made
 * elsewhere arrives through the observer set up in the constructor, reloads the affected controls
 * and ends in a signal instead of those actions. The shared flag loading_ is set while load
 * closures run, so that signals caused by filling a control are not taken for user input.
 */
#include "ui/window/SettingsBinder.h"

#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <memory>

using namespace tq;

SettingsBinder::SettingsBinder(QObject *parent) : QObject(parent)
{
    auto alive = std::make_shared<QPointer<SettingsBinder>>(this);
    observer_ = observeExternalSettingsChanges([weak = std::weak_ptr(alive)](const QStringList &keys) {
        // The check for a living binder sits inside the posted block because the binder can be
        // destroyed between the notification and the moment the block runs.
        dispatch_async_main([weak, keys] {
            if (auto a = weak.lock(); a && *a) {
                (*a)->refresh(keys);
                emit(*a)->changedElsewhere(keys);
            }
        });
    });
    alive_ = alive; // the observer's weak reference dies with this object
}

// Ends further notifications. A block already posted finds its weak reference expired, since
// alive_ is released right after this body.
SettingsBinder::~SettingsBinder() { stopObservingExternalSettingsChanges(observer_); }

// Loads the control at once, so whatever the load needs must be ready before the bind call. An
// empty commit marks a control that has no pending text to store.
void SettingsBinder::add(QWidget *widget, const QString &key, std::function<void()> load, std::function<bool()> commit)
{
    bindings_.push_back({widget, key, std::move(load), std::move(commit)});
    loading_ = true;
    bindings_.back().load();
    loading_ = false;
}

// Several actions may be registered for one key; they run in the order of registration.
void SettingsBinder::onStored(const QString &key, std::function<void()> action) { actions_.emplace_back(key, std::move(action)); }

void SettingsBinder::stored(const QString &key)
{
    // Other controls of the same key (and those enabled by it) follow at once.
    refresh({key});
    // Actions run after the controls have been reloaded. An action must not call onStored(),
    // because growing the vector would invalidate this loop.
    for (const auto &[k, action] : actions_)
        if (k == key)
            action();
}

void SettingsBinder::refresh()
{
    loading_ = true;
    // A binding outlives its control; the QPointer turns null when the widget is destroyed, and
    // the entry is then skipped.
    for (const Binding &b : bindings_)
        if (b.widget)
            b.load();
    loading_ = false;
}

void SettingsBinder::refresh(const QStringList &keys)
{
    loading_ = true;
    for (const Binding &b : bindings_)
        if (b.widget && keys.contains(b.key))
            b.load();
    loading_ = false;
}

void SettingsBinder::commitPendingEdits()
{
    // Only the focused field can hold unstored typing, as the others committed when they lost the
    // focus. Invalid text is not stored; its commit just shows the message.
    QWidget *focus = QApplication::focusWidget();
    for (const Binding &b : bindings_)
        if (b.widget && b.widget == focus && b.commit)
            b.commit();
}

// An empty problem clears the description, the "invalid" property and the message, so callers use
// the same call for good and bad input. The label may be null.
void SettingsBinder::showProblem(QWidget *field, QLabel *message, const QString &problem)
{
    field->setAccessibleDescription(problem);
    field->setProperty("invalid", !problem.isEmpty());
    if (message) {
        message->setText(problem);
        message->setVisible(!problem.isEmpty());
    }
}

// Returns an empty string for valid text. Numbers too large for 64 bits fail the conversion and
// get the same message as letters; value may be null and is written only on success.
QString SettingsBinder::integerProblem(const QString &text, qint64 minimum, qint64 maximum, qint64 *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    const qint64 v = t.toLongLong(&ok);
    if (t.isEmpty() || !ok || v < minimum || v > maximum)
        return makeLocalizedString("Enter a whole number from %lld to %lld.", minimum, maximum);
    if (value)
        *value = v;
    return {};
}

QString SettingsBinder::floatProblem(const QString &text, double minimum, double maximum, double *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    // The user's locale is tried first, then the plain C format: under a French locale "0,5" is
    // read here and "0.5" by the second attempt.
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = t.toDouble(&ok);
    // The isfinite test is needed because "nan" converts successfully and would pass both range
    // comparisons, which are false for NaN.
    if (t.isEmpty() || !ok || !std::isfinite(v) || v < minimum || v > maximum)
        return makeLocalizedString("Enter a number from %@ to %@.", QLocale().toString(minimum), QLocale().toString(maximum));
    if (value)
        *value = v;
    return {};
}

// The length is counted in UTF-16 units, so an emoji outside the basic plane counts as two.
QString SettingsBinder::lengthProblem(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return {};
    return makeLocalizedString("This text is too long: at most %i characters are allowed (it has %lld); nothing was stored.", maxLength,
                               static_cast<long long>(text.size()));
}

void SettingsBinder::bindSwitch(QAbstractButton *button, const QString &key, bool inverted)
{
    button->setCheckable(true);
    // With inverted set, a stored 0 gives false != true and so a checked button; switching it off
    // writes 1.
    add(button, key, [button, key, inverted] { button->setChecked((defaultInt(key) != 0) != inverted); }, {});
    connect(button, &QAbstractButton::toggled, this, [this, button, key, inverted](bool on) {
        // When the stored value already means the same state nothing is written, so a stored 5 is
        // not replaced by 1.
        if (loading_ || ((defaultInt(key) != 0) != inverted) == on)
            return;
        setDefaultInt(key, on != inverted ? 1 : 0);
        stored(key);
    });
}

void SettingsBinder::bindChoice(QComboBox *combo, const QString &key)
{
    auto valueAt = [combo](int index) {
        const QVariant data = combo->itemData(index);
        return data.isValid() ? data.toLongLong() : qint64(index);
    };
    add(combo, key, [combo, key] {
        const qint64 v = defaultInt(key);
        // Item data is searched as a 64-bit value, then as an int. Only when the first item has no
        // data is the value taken as an index: with three plain items a stored 2 selects the last,
        // while 3 leaves the index at -1 and shows no selection.
        int index = combo->findData(QVariant::fromValue(v));
        if (index < 0 && combo->itemData(0).isValid())
            index = combo->findData(int(v));
        if (index < 0 && !combo->itemData(0).isValid() && v >= 0 && v < combo->count())
            index = int(v);
        combo->setCurrentIndex(index);
    }, {});
    // The activated signal comes from user interaction only, so setCurrentIndex in the load above
    // does not lead here.
    connect(combo, &QComboBox::activated, this, [this, key, valueAt](int index) {
        if (loading_ || index < 0)
            return;
        const qint64 v = valueAt(index);
        if (defaultObject(key).isValid() && defaultInt(key) == v)
            return;
        setDefaultInt(key, v);
        stored(key);
    });
}

void SettingsBinder::bindInt(QLineEdit *field, const QString &key, qint64 minimum, qint64 maximum, QLabel *message)
{
    if (message)
        message->hide();
    auto commit = [this, field, key, minimum, maximum, message] {
        qint64 v = 0;
        const QString problem = integerProblem(field->text(), minimum, maximum, &v);
        showProblem(field, message, problem);
        if (!problem.isEmpty())
            return false;
        // Shows the number in plain form, " 007" becoming "7". The reload from stored() would not
        // do it after Return, because it skips a field that still has the focus.
        field->setText(QString::number(v));
        // editingFinished can fire for Return and again on focus loss; this test makes the second
        // commit harmless. A key without a value is written even if defaultInt already reads the
        // same number.
        if (defaultObject(key).isValid() && defaultInt(key) == v)
            return true;
        setDefaultInt(key, v);
        stored(key);
        return true;
    };
    add(field, key, [field, key, message] {
        if (field->hasFocus())
            return;
        field->setText(QString::number(defaultInt(key)));
        showProblem(field, message, {});
    }, commit);
    connect(field, &QLineEdit::editingFinished, this, commit);
    // textEdited is not emitted by setText, so this handler needs no loading_ test.
    connect(field, &QLineEdit::textEdited, this, [field, minimum, maximum, message](const QString &text) {
        // Say at once what is wrong; store when editing ends.
        showProblem(field, message, integerProblem(text, minimum, maximum, nullptr));
    });
}

void SettingsBinder::bindFloat(QLineEdit *field, const QString &key, double minimum, double maximum, QLabel *message)
{
    if (message)
        message->hide();
    auto commit = [this, field, key, minimum, maximum, message] {
        double v = 0;
        const QString problem = floatProblem(field->text(), minimum, maximum, &v);
        showProblem(field, message, problem);
        if (!problem.isEmpty())
            return false;
        // The field shows six significant digits, so an exact comparison would rewrite untouched
        // values: a stored 0.1234567 is shown as 0.123457, which differs by about 0.0000003 and
        // counts as unchanged.
        if (defaultObject(key).isValid() && std::abs(defaultFloat(key) - float(v)) < 1e-6f)
            return true;
        setDefaultFloat(key, float(v));
        stored(key);
        return true;
    };
    add(field, key, [field, key, message] {
        if (field->hasFocus())
            return;
        field->setText(QLocale().toString(double(defaultFloat(key)), 'g', 6));
        showProblem(field, message, {});
    }, commit);
    connect(field, &QLineEdit::editingFinished, this, commit);
    connect(field, &QLineEdit::textEdited, this, [field, minimum, maximum, message](const QString &text) {
        showProblem(field, message, floatProblem(text, minimum, maximum, nullptr));
    });
}

void SettingsBinder::bindText(QLineEdit *field, const QString &key, int maxLength, QLabel *message,
                              std::function<QString(const QString &)> check)
{
    if (message)
        message->hide();
    // The field itself takes more, so that a pasted long text is told about, not cut silently.
    field->setMaxLength(qMax(maxLength + 1, 32767));
    // The caller's check runs only on text that passed the length limit.
    auto problemOf = [maxLength, check](const QString &text) {
        QString problem = lengthProblem(text, maxLength);
        if (problem.isEmpty() && check)
            problem = check(text);
        return problem;
    };
    auto commit = [this, field, key, message, problemOf] {
        const QString problem = problemOf(field->text());
        showProblem(field, message, problem);
        if (!problem.isEmpty())
            return false;
        if (defaultString(key) == field->text())
            return true;
        setDefaultString(key, field->text());
        stored(key);
        return true;
    };
    add(field, key, [field, key, message] {
        // A field being typed in keeps its text; it is stored when its editing ends.
        if (!field->hasFocus() && field->text() != defaultString(key))
            field->setText(defaultString(key));
        showProblem(field, message, {});
    }, commit);
    connect(field, &QLineEdit::editingFinished, this, commit);
    connect(field, &QLineEdit::textEdited, this, [field, message, problemOf](const QString &text) {
        showProblem(field, message, problemOf(text));
    });
}

namespace {
// A plain-text field ends its editing when it loses the focus.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject *parent, std::function<void()> done) : QObject(parent), done_(std::move(done)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            done_();
        // Returning false lets the widget handle the event as usual.
        return false;
    }

private:
    std::function<void()> done_;
};
} // namespace

void SettingsBinder::onFocusOut(QWidget *widget, std::function<void()> done)
{
    // The filter is a child of the widget and is deleted with it.
    widget->installEventFilter(new FocusOutFilter(widget, std::move(done)));
}

// The label is created without a parent, so the caller must place it in a layout or otherwise take
// ownership.
QLabel *SettingsBinder::messageLabel()
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c62828;"));
    label->hide();
    return label;
}

void SettingsBinder::bindText(QPlainTextEdit *field, const QString &key, int maxLength, QLabel *message,
                              std::function<QString(const QString &)> check,
                              std::function<QString(const QString &)> normalize)
{
    if (message)
        message->hide();
    auto problemOf = [maxLength, check](const QString &text) {
        QString problem = lengthProblem(text, maxLength);
        if (problem.isEmpty() && check)
            problem = check(text);
        return problem;
    };
    auto commit = [this, field, key, message, problemOf, normalize] {
        QString text = field->toPlainText();
        // Text above a million units skips normalize and goes straight to the length check.
        if (normalize && text.size() <= 1000000) {
            const QString tidy = normalize(text);
            if (tidy != text) {
                // setPlainText emits textChanged, so loading_ silences that handler while the
                // tidied text goes in. The previous value is restored rather than false, in case
                // the commit runs during a load.
                const bool wasLoading = loading_;
                loading_ = true;
                field->setPlainText(tidy);
                loading_ = wasLoading;
                text = tidy;
            }
        }
        const QString problem = problemOf(text);
        showProblem(field, message, problem);
        if (!problem.isEmpty())
            return false;
        if (defaultString(key) == text)
            return true;
        setDefaultString(key, text);
        stored(key);
        return true;
    };
    add(field, key, [field, key, message] {
        if (!field->hasFocus() && field->toPlainText() != defaultString(key))
            field->setPlainText(defaultString(key));
        showProblem(field, message, {});
    }, commit);
    onFocusOut(field, commit);
    connect(field, &QPlainTextEdit::textChanged, this, [this, field, message, problemOf] {
        if (!loading_)
            showProblem(field, message, problemOf(field->toPlainText()));
    });
}

// The binding follows the key's value, not the widget's own content, so one widget can have this
// binding beside another for its value. The predicate must accept an invalid QVariant for a key
// without a value.
void SettingsBinder::bindEnabled(QWidget *widget, const QString &key, std::function<bool(const QVariant &)> predicate)
{
    add(widget, key, [widget, key, predicate] { widget->setEnabled(predicate(defaultObject(key))); }, {});
}
