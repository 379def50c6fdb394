// The main window: a tool bar over five panes (status, checks, settings, history, about), each
// pane a class of its own (StatusView, ChecksView, SettingsView, HistoryPane, and the about
// pane here). Their controls are bound to the preferences (SettingsBinder); the window switches
// the panes, follows the status pane's links and opens the sheets. Closing the window drops it
// with its panes and sheets; the next opening builds it anew.
#pragma once

#include "ui/window/SettingsBinder.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class ChecksView;
class DiskToolsPage;
class EmailService;
class HistoryPane;
class QAction;
class QStackedWidget;
class QTabWidget;
class SettingsView;
class StatusView;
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
    // A link of the status pane: "check:NAME" or "settings:FIELD" (ui/window/StatusRows.h).
    void followLink(const QString &link);
    // The page of a check, and its help page.
    void showCheck(const QString &name);
    void showCheckHelp(const QString &name);
    void openURL(int tag);
    void refreshStatus();

    void showDocument(const QString &page);
    DiskToolsPage *diskTools() const;
    QWidget *excludeSheet() const;

    void configureEmailClicked();
    void configureTextClicked();

    // The field a link drew attention to last ("email", "start", "launch"), for tests.
    QString highlightedField() const { return highlighted_; }
    QTabWidget *checkTabView() const;
    QTabWidget *documentationTabView() const { return documentationTabView_; }
    QTabWidget *checkTabBox(const QString &name) const;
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
    void buildToolbar();
    QWidget *buildHistoryPane();
    QWidget *buildAboutPane();
    void highlight(QWidget *field);

    QPointer<Vigilon> controller_;
    QPointer<EmailService> mail_;
    Hooks hooks_;
    SettingsBinder binder_;
    QStackedWidget *stack_ = nullptr;
    QList<QAction *> toolbarItems_;
    StatusView *statusView_ = nullptr;
    ChecksView *checksView_ = nullptr;
    SettingsView *settingsView_ = nullptr;
    ::HistoryPane *historyPane_ = nullptr;
    QTabWidget *documentationTabView_ = nullptr;
    QString highlighted_;
    bool keepInTaskbar_ = false;
    QPointer<QWidget> emailSheet_, textsSheet_;
};
