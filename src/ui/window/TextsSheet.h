// The notification texts sheet: the templates of the four checks' messages, the subject and the
// host facts appended to e-mails, and the daily report's subject. Each field edits its setting;
// "Default" gives a field its built-in text back.
#pragma once

#include <QDialog>

class SettingsBinder;

class TextsSheet : public QDialog {
    Q_OBJECT
public:
    explicit TextsSheet(QWidget *parent = nullptr);

    // The keys the sheet edits, in the order of its fields.
    static const QStringList &keys();

private:
    SettingsBinder *binder_;
};
