// The e-mail settings sheet over the main window: the delivery method, the recipients, the SMTP
// account (its password goes to the desktop's secret store when the field is left), the periodic
// settings test, the e-mail status, and the test mail with its outcome.
#pragma once

#include <QDialog>
#include <QPointer>

class EmailService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SettingsBinder;

class EmailSheet : public QDialog {
    Q_OBJECT
public:
    explicit EmailSheet(EmailService *mail, QWidget *parent = nullptr);
    ~EmailSheet() override;

    // The recipients as they are stored: lines trimmed, empty lines and repeated addresses gone.
    static QString tidyRecipients(const QString &text);
    // What is wrong with the recipients, or "" (every line a valid address).
    static QString recipientsProblem(const QString &text);

    void sendTestMail();
    // The closing button: offers e-mail notification for every check when none has it yet.
    void configureEmailFinished();
    bool testRunning() const { return testRunning_; }
    QString testResultText() const;
    QString passwordMessage() const;

signals:
    // The e-mail part of the documentation ("faq.html#email").
    void helpRequested(const QString &page);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void refreshStatus();
    void loadPassword();
    void passwordLeft();

    QPointer<EmailService> mail_;
    SettingsBinder *binder_;
    QLineEdit *password_ = nullptr;
    QLabel *passwordMessage_ = nullptr;
    QLabel *statusIcon_ = nullptr, *statusText_ = nullptr;
    QLabel *testResult_ = nullptr;
    QProgressBar *busy_ = nullptr;
    QPushButton *testButton_ = nullptr;
    QString loadedPassword_;
    bool testRunning_ = false;
    bool finishing_ = false;
};
