// The modal alert panel: the title as the main text, the message as informative text, an
// optional control below, and one to three buttons answering 1000, 1001, 1002. What it shows
// and what each key does was decided in support/Alert; this only draws it.
#pragma once

#include "support/Alert.h"

#include <QDialog>
#include <QList>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A message as shown: a path ("/dev/sda", "(/dev/disk0)") is kept on one line, a word joiner
// after each of its slashes, so that wrapping never splits it as "(/ dev/disk0)".
QString keptTogetherPaths(const QString &text);

class AlertPanel : public QDialog {
    Q_OBJECT
public:
    explicit AlertPanel(const tq::AlertRequest &request, QWidget *parent = nullptr);

    // After exec(): the button result and the control's final value.
    tq::AlertAnswer answer() const;
    const QList<QPushButton *> &buttons() const { return buttons_; }

protected:
    // Escape and the window's close button: the button that answers Escape, else nothing.
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeAccessory();
    void setColour(const QString &colour);

    tq::AlertRequest request_;
    QList<QPushButton *> buttons_;
    QLineEdit *line_ = nullptr;
    QCheckBox *checkbox_ = nullptr;
    QPushButton *colourWell_ = nullptr;
    QPlainTextEdit *textArea_ = nullptr;
    QComboBox *popup_ = nullptr;
    QButtonGroup *radios_ = nullptr;
    QString colour_;
};
