// The tray application from start to quit: the taskbar and tray presence "display_option" asks
// for, the welcome assistant on the very first start (no check runs until it is finished, then
// the application starts itself anew), the monitor on every later start, the main window, a
// second start handed over from another process, the quit question, and the restart offer when
// our executable is replaced on disk while running (a package upgrade).
#pragma once

#include "ui/docs/DocumentationWindow.h"
#include "ui/tray/StatusItem.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "ui/window/MainWindow.h"
#include <QWizard>
#include "core/Vigilon.h"

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Creates the monitor and returns its controller (nullptr: it could not start).
        std::function<Vigilon *()> startMonitor;
        // Starts a new instance of the application; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments)> launch;
        // Lets go of the single-instance lock so that the new instance can take it.
        std::function<void()> releaseInstance;
        // Ends the application with a status (QCoreApplication::exit unless a test says otherwise).
        std::function<void(int status)> exit;
    };

    explicit AppDelegate(Hooks hooks, QObject *parent = nullptr);
    ~AppDelegate() override;
    static AppDelegate *sharedInstance();

    // Before the event loop: showIcon (--show-icon, or Alt held at launch) brings back the
    // taskbar presence of an application that shows no icon at all.
    void init(bool showIcon);
    void applicationDidFinishLaunching();

    // A later start of the application asked for something (the single-instance hand-over).
    void handleRequest(const QString &request);
    void openMainWindow();
    void showAbout();
    void showHelp();
    // Asks before quitting; true when the user chose to quit.
    bool terminate();
    // The welcome assistant's finishing button.
    void finishSetup(bool autostart, bool hideDock);
    void transform(bool showDock);
    void changeDisplay();

    StatusItem *statusItem() { return &statusItem_; }
    Vigilon *controller() const { return controller_; }
    MainWindow *mainWindow() const;
    QWizard *assistantWindow() const { return assistant_; }
    bool isForeground() const { return isForeground_; }
    // The text of the quit question for the current "display_option".
    static QString quitQuestion();

private:
    void startMonitor();
    MainWindow *createMainWindow();
    void showAssistant();
    void relaunch(const QString &program);
    void startMoveObservation();
    void executableChanged();

    Hooks hooks_;
    StatusItem statusItem_;
    QPointer<Vigilon> controller_;
    QPointer<MainWindow> mainWindow_;
    QPointer<QWizard> assistant_;
    QPointer<DocumentationWindow> help_;
    bool isForeground_ = false;
    QFileSystemWatcher watcher_;
    QTimer moveDebounce_;
    QString executable_;
    quint64 executableInode_ = 0;
    quint64 observer_ = 0;
};
