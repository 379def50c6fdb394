// The notification texts sheet: the templates of the checks' messages (from the registry), the subject and the
// host facts appended to e-mails, and the daily report's subject. Each field edits its setting;
// "Default" gives a field its built-in text back.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class SettingsBinder;

class TextsSheet : public QDialog {
    Q_OBJECT
public:
    explicit TextsSheet(QWidget *parent = nullptr);

    struct Entry {
        QString key;
        const char *title; // a translation key
    };
    // The fields, in order, and their keys.
    static QList<Entry> entries();
    static QStringList keys();

private:
    SettingsBinder *binder_;
};
