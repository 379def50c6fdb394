// Binds the window's controls to the preferences in both directions: a control writes its key
// when the user changes it, and shows the stored value again whenever the key changes, also
// when another program (`vigilon-defaults write`) changed it while the window is open.
//
// Typed fields check what is typed before storing it: a value out of range or not a number
// leaves the stored value alone and shows a message in the label given for the field (and in the
// field's accessible description). Nothing is written until the value is valid.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class SettingsBinder : public QObject {
    Q_OBJECT
public:
    explicit SettingsBinder(QObject *parent = nullptr);
    ~SettingsBinder() override;

    // A switch or check box: on is a non-zero integer. inverted: on writes 0.
    void bindSwitch(QAbstractButton *button, const QString &key, bool inverted = false);
    // A pop-up whose items carry their stored integer as item data (or their index when none).
    void bindChoice(QComboBox *combo, const QString &key);
    // A whole number from minimum to maximum; message shows what is wrong with the typed text.
    void bindInt(QLineEdit *field, const QString &key, qint64 minimum, qint64 maximum, QLabel *message);
    // A decimal number (stored as a float) from minimum to maximum.
    void bindFloat(QLineEdit *field, const QString &key, double minimum, double maximum, QLabel *message);
    // A text of at most maxLength characters; check (optional) returns an error text or "".
    void bindText(QLineEdit *field, const QString &key, int maxLength, QLabel *message = nullptr,
                  std::function<QString(const QString &)> check = {});
    // normalize (optional) tidies the text when its editing ends, before it is checked.
    void bindText(QPlainTextEdit *field, const QString &key, int maxLength, QLabel *message = nullptr,
                  std::function<QString(const QString &)> check = {},
                  std::function<QString(const QString &)> normalize = {});
    // Enables the widget while predicate(value of key) holds (the window's value transformers).
    void bindEnabled(QWidget *widget, const QString &key, std::function<bool(const QVariant &)> predicate);

    // Called after this binder stored a new value of a key (the window's side effects).
    void onStored(const QString &key, std::function<void()> action);

    // Shows the stored values again: every binding, or those of the given keys.
    void refresh();
    void refresh(const QStringList &keys);
    // Stores what the focused text field holds (its editing has not ended yet).
    void commitPendingEdits();

    // The message text a number field shows for a typed text; empty when the text is valid.
    static QString integerProblem(const QString &text, qint64 minimum, qint64 maximum, qint64 *value);
    static QString floatProblem(const QString &text, double minimum, double maximum, double *value);
    static QString lengthProblem(const QString &text, int maxLength);

    // The line under a field that says what is wrong with it (hidden while nothing is).
    static QLabel *messageLabel();
    // Runs done whenever the widget loses the keyboard focus (a field's editing ends).
    static void onFocusOut(QWidget *widget, std::function<void()> done);

signals:
    // Another program changed these keys; the bound controls show the new values already.
    void changedElsewhere(const QStringList &keys);

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString key;
        std::function<void()> load;   // stored value -> control
        std::function<bool()> commit; // control -> stored value; false when the input is invalid
    };
    void add(QWidget *widget, const QString &key, std::function<void()> load, std::function<bool()> commit);
    void stored(const QString &key);
    static void showProblem(QWidget *field, QLabel *message, const QString &problem);

    std::vector<Binding> bindings_;
    std::vector<std::pair<QString, std::function<void()>>> actions_;
    quint64 observer_ = 0;
    std::shared_ptr<QPointer<SettingsBinder>> alive_;
    bool loading_ = false;
};
