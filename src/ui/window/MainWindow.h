// The main window: a tool bar over five panes (status, checks, settings, history, about). Its
// controls are bound to the preferences (SettingsBinder); the code here opens the panes, fills
// the status pane's rows, follows its links and opens the sheets. Closing the window drops it
// with its panes and sheets; the next opening builds it anew.
#pragma once

#include "ui/window/SettingsBinder.h"
#include "ui/window/StatusRows.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class DiskToolsPage;
class SMARTCheck;
class EmailService;
class HistoryPane;
class QAction;
class QLabel;
class QStackedWidget;
class QTabWidget;
class Vigilon;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Pane { StatusPane = 0, ChecksPane = 1, SettingsPane = 2, HistoryPane = 3, AboutPane = 4 };

    // What the window asks of the application around it.
    struct Hooks {
        std::function<void()> displayOptionChanged; // "display_option" changed
        std::function<void()> iconsetChanged;       // "menu_iconset" or "dock_iconset" changed
        std::function<bool()> isLoginItem;
        std::function<bool(bool on)> setLoginItem;  // false when it could not be changed
    };

    MainWindow(Vigilon *controller, EmailService *mail, Hooks hooks, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window's height for the pane area of the original layout under the tool bar Qt draws.
    static constexpr int kWidth = 700;
    static constexpr int kPaneHeight = 575;

    // keep: closing minimizes the window instead (the taskbar presence of "display_option").
    void setKeepInTaskbar(bool keep) { keepInTaskbar_ = keep; }

    void toolbarClicked(int pane);
    int currentPane() const;
    void showAbout();
    void showHelp();
    void linkedTitleClicked(int tag);
    void linkedHelpClicked(int tag);
    void kernelLogLinkClicked();
    void appiconNotificationSettingChanged();
    void openURL(int tag);
    void updateIconsetPaths();
    void refreshStatus();

    // The exclusion editor of a check (1 S.M.A.R.T., 2 I/O errors, 3 disk space), and the
    // disk-space check switched to "all but those left out" with its editor.
    void exclude(int tag);
    void configureDiskSpaceExclusions();
    void showDocument(const QString &page);
    DiskToolsPage *diskTools() const { return diskTools_; }
    QWidget *excludeSheet() const { return excludeSheet_; }

    void configureEmailClicked();
    void configureTextClicked();

    // The field a link drew attention to last ("email", "start", "launch"), for tests.
    QString highlightedField() const { return highlighted_; }
    QTabWidget *checkTabView() const { return checkTabView_; }
    QTabWidget *documentationTabView() const { return documentationTabView_; }
    QTabWidget *checkTabBox(int check) const;
    SettingsBinder &binder() { return binder_; }
    ::HistoryPane *historyPane() const { return historyPane_; }
    QWidget *emailSheet() const;
    QWidget *textsSheet() const;

signals:
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildStatusPane();
    QWidget *buildChecksPane();
    QWidget *buildCheckPage(int check);
    QWidget *buildSettingsPane();
    QWidget *buildHistoryPane();
    QWidget *buildAboutPane();
    void highlight(QWidget *field);
    QWidget *exclusionButton(int tag);
    SMARTCheck *smartCheck() const;
    void refreshChecks();
    void chooseLaunchTarget();
    void refreshLaunchTarget();
    void chooseExportFolder();
    void refreshExportFolder();

    QPointer<Vigilon> controller_;
    QPointer<EmailService> mail_;
    Hooks hooks_;
    SettingsBinder binder_;
    QStackedWidget *stack_ = nullptr;
    QList<QAction *> toolbarItems_;
    QTabWidget *checkTabView_ = nullptr;
    QTabWidget *documentationTabView_ = nullptr;
    ::HistoryPane *historyPane_ = nullptr;
    DiskToolsPage *diskTools_ = nullptr;
    QPointer<QWidget> excludeSheet_;
    QList<QTabWidget *> checkTabBoxes_;
    QString highlighted_;
    bool keepInTaskbar_ = false;

    struct CheckRow {
        QLabel *image, *status, *detail;
    };
    QList<CheckRow> checkRows_;
    QLabel *statusEmailIcon_ = nullptr, *statusEmailText_ = nullptr;
    QLabel *statusLaunchIcon_ = nullptr, *statusLaunchText_ = nullptr;
    QLabel *statusAutolaunchIcon_ = nullptr, *statusAutolaunchText_ = nullptr;
    QString emailImage_ = QStringLiteral("dot_disabled");

    QWidget *emailTextField_ = nullptr, *startTextField_ = nullptr, *launchTextField_ = nullptr;
    QWidget *startbutton_ = nullptr;
    QLabel *startInfoText_ = nullptr;
    QLabel *launchPath_ = nullptr;
    QLabel *launchMessage_ = nullptr;
    QLabel *exportPath_ = nullptr;
    QLabel *exportMessage_ = nullptr;
    QLabel *settingsEmailText_ = nullptr;
    QList<QLabel *> iconPreviews_; // dock ok/warning/error, menu ok/warning/error
    QPointer<QWidget> emailSheet_, textsSheet_;
};
