// A non-modal alert window: title, message, icon and one button at the places
// tq::nonModalAlertLayout gives, optionally a check box. It stays until its button is pressed
// (closing it counts as pressing the button) and deletes itself afterwards.
#pragma once

#include "support/Alert.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

class NonModalAlertWindow : public QWidget {
    Q_OBJECT
public:
    NonModalAlertWindow(const tq::NonModalAlert &alert, std::function<void(bool)> onButton);

    // The height of a message set in the 11-point system font, wrapped at 300.
    static int measuredMessageHeight(const QString &message);
    static QFont messageFont();

    QPushButton *button() const { return button_; }
    QCheckBox *checkbox() const { return checkbox_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    std::function<void(bool)> onButton_;
    QPushButton *button_ = nullptr;
    QCheckBox *checkbox_ = nullptr;
    bool finished_ = false;
};
