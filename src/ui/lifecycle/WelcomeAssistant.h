// The assistant of the very first start: what Vigilon does, and two choices (start at login,
// tray icon only), then the finishing button.
#pragma once

#include <QWizard>

class QCheckBox;

class WelcomeAssistant : public QWizard {
    Q_OBJECT
public:
    explicit WelcomeAssistant(QWidget *parent = nullptr);

    bool autostart() const;
    bool hideDock() const;

signals:
    void finishedSetup();

private:
    QCheckBox *autostart_;
    QCheckBox *hideDock_;
};
