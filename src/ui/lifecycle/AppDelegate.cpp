/*
 * Runs the application's life around the setting "welcome_assistant_finished". While it is unset,
 * applicationDidFinishLaunching shows the assistant, and finishSetup stores the choices and
 * relaunches; once it is set, the monitor starts and supplies the controller_ that the tray icon
 * and the main window use. isForeground_ carries the taskbar choice from transform to
 * createMainWindow and decides whether a closed window is kept or deleted. The windows are held by
 * QPointer, so a deleted main or help window reads as null and is built again when next asked for.
 */
#include "ui/lifecycle/AppDelegate.h"

#include "core/Autostart.h"
#include "core/StatusPresentation.h"
#include "core/UpdateCheck.h"
#include "core/Vigilon.h"
#include "support/Alert.h"
#include "support/CrashReports.h"
#include "support/Loop.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"
#include "ui/lifecycle/WelcomeAssistant.h"
#include "ui/tray/IconLibrary.h"
#include "mail/EmailService.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWizard>

#include <sys/stat.h>

namespace {
// Set by the constructor. The destructor clears it only while it still points to the dying object,
// so destroying an older instance does not unset a newer one.
AppDelegate *g_shared = nullptr;

// 0 stands for a path on which stat fails; executableChanged takes it as a removed file.
quint64 inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}
} // namespace

AppDelegate::AppDelegate(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks))
{
    // launch and exit get defaults here and are then called without a test, which would throw on
    // an empty std::function. startMonitor and releaseInstance may stay empty and are tested where
    // they are used.
    if (!hooks_.launch)
        hooks_.launch = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!hooks_.exit)
        hooks_.exit = [](int status) { QCoreApplication::exit(status); };
    g_shared = this;
    connect(&statusItem_, &StatusItem::openMainWindowRequested, this, &AppDelegate::openMainWindow);
    connect(&statusItem_, &StatusItem::aboutRequested, this, &AppDelegate::showAbout);
    connect(&statusItem_, &StatusItem::helpRequested, this, &AppDelegate::showHelp);
    connect(&statusItem_, &StatusItem::updateCheckRequested, this, [this] {
        // The menu item stays disabled until the check calls back, so a second check cannot be
        // started from it meanwhile.
        statusItem_.updateCheckItem()->setEnabled(false);
        checkForUpdatesAction([this] { statusItem_.updateCheckItem()->setEnabled(true); });
    });
    connect(&statusItem_, &StatusItem::quitRequested, this, [this] {
        if (terminate())
            hooks_.exit(0);
    });
    // Each watcher event starts the 3 seconds anew, so executableChanged runs once after a burst
    // of events has settled, not in the middle of an upgrade when the path may briefly name no
    // file.
    moveDebounce_.setSingleShot(true);
    moveDebounce_.setInterval(3000);
    connect(&moveDebounce_, &QTimer::timeout, this, &AppDelegate::executableChanged);
}

AppDelegate::~AppDelegate()
{
    if (observer_)
        tq::NotificationCenter::defaultCenter().removeObserver(observer_);
    // These windows have no parent, so nothing else deletes them at this point; deleting a null
    // pointer does nothing. The main window goes while hooks_ and statusItem_ still exist, because
    // its own hooks reach back into this object.
    delete mainWindow_.data();
    delete assistant_.data();
    delete help_.data();
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate *AppDelegate::sharedInstance() { return g_shared; }

void AppDelegate::init(bool showIcon)
{
    if (showIcon && defaultInt(QStringLiteral("display_option")) == 0) {
        setDefaultInt(QStringLiteral("display_option"), 1);
        tq_defaults_synchronize();
    }
    // Qt would otherwise end the event loop when the last window closes, although the tray icon is
    // meant to stay.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(icons::applicationIcon());
    // No controller exists yet, so transform records the choice but creates no window;
    // startMonitor calls it again once there is one.
    if (status::showsTaskbarIcon(defaultInt(QStringLiteral("display_option"))))
        transform(true);
}

void AppDelegate::applicationDidFinishLaunching()
{
    tq_log_level(kLogInfo, "Vigilon version %@ launched. All further messages can be found in the log-file located at: %@",
                 tq::appVersionString(), tq::supportDirectory() + QStringLiteral("/Vigilon.log"));
    startMoveObservation();
    // Crash reports of earlier runs, for the problem report and the support request.
    dispatch_async_back([] { tq::importSystemdCoredumps(); });
    statusItem_.updateCheckItem()->setVisible(updateCheckAvailable());
    if (defaultInt(QStringLiteral("welcome_assistant_finished")) != 0) {
        observer_ = tq::NotificationCenter::defaultCenter().addObserver(kOpenMainWindowNotification, [this] { openMainWindow(); });
        startMonitor();
        // The flag is stored as soon as the opening is scheduled, so the window comes up by this
        // path only on the first start after setup.
        if (defaultInt(QStringLiteral("welcome_window_opened")) == 0) {
            QTimer::singleShot(500, this, &AppDelegate::openMainWindow);
            setDefaultInt(QStringLiteral("welcome_window_opened"), 1);
            tq_defaults_synchronize();
        }
    } else {
        // The finished flag stays unset until finishSetup, so a start after an abandoned assistant
        // empties the log again.
        QFile log(tq::supportDirectory() + QStringLiteral("/Vigilon.log"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(makeString("Vigilon first start at %@\n \n", QDateTime::currentDateTime().toString(Qt::ISODate)).toUtf8());
        showAssistant();
    }
}

void AppDelegate::startMonitor()
{
    controller_ = hooks_.startMonitor ? hooks_.startMonitor() : nullptr;
    statusItem_.setController(controller_);
    statusItem_.setupMenuItem();
    if (status::showsTrayIcon(defaultInt(QStringLiteral("display_option"))) && !StatusItem::trayAvailable()) {
        // No tray host (a bare window manager, GNOME without the AppIndicator extension): the
        // taskbar keeps the application reachable.
        tq_log_level(kLogWarning, "No system tray is available on this desktop; Vigilon shows itself in the taskbar instead");
        transform(true);
        tq::alert_dontwarnagain_ever(QStringLiteral("no_system_tray"), tq::localized(QStringLiteral("No system tray")),
                                     tq::localized(QStringLiteral("This desktop shows no system tray (notification area), so Vigilon's status icon cannot appear there. Vigilon keeps a window in the taskbar instead. On GNOME, the AppIndicator extension adds a tray.")),
                                     tq::localized(QStringLiteral("OK")), tq::localized(QStringLiteral("Do not show this message again")));
    }
    if (controller_) {
        connect(controller_, &Vigilon::stateChanged, this, [this](int state) {
            statusItem_.setIconSet(state);
            statusItem_.updateTooltip();
            if (mainWindow_)
                mainWindow_->refreshStatus();
        });
        // stateChanged is connected only now, so the state the monitor already has is shown once
        // by hand.
        statusItem_.setIconSet(controller_->state());
        statusItem_.updateTooltip();
        // The taskbar presence asked for at start needs the monitor's window.
        if (isForeground_)
            transform(true);
    }
}

void AppDelegate::showAssistant()
{
    // The wizard has no parent: finishSetup disposes of it, or else the destructor does. No
    // monitor runs beside it; that is left to the relaunched process.
    auto *wizard = new WelcomeAssistant;
    assistant_ = wizard;
    connect(wizard, &WelcomeAssistant::finishedSetup, this, [this, wizard] {
        finishSetup(wizard->autostart(), wizard->hideDock());
    });
    connect(wizard, &QWizard::rejected, this, [this] {
        // Closed without finishing: nothing is set up, the next start asks again.
        tq_log_level(kLogNotice, "The welcome assistant was closed without finishing; Vigilon quits");
        hooks_.exit(0);
    });
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
}

void AppDelegate::finishSetup(bool autostart, bool hideDock)
{
    if (assistant_) {
        assistant_->hide();
        // This runs inside a signal of the wizard itself, so it must not be deleted before that
        // call returns. Clearing the pointer also stops handleRequest from raising the hidden
        // wizard.
        assistant_->deleteLater();
        assistant_ = nullptr;
    }
    setDefaultInt(QStringLiteral("assistant_autostart"), autostart ? 1 : 0);
    setDefaultInt(QStringLiteral("assistant_hidedock"), hideDock ? 1 : 0);
    if (autostart)
        autostart::AddLoginItem();
    // Without hideDock, "display_option" keeps the value it had.
    if (hideDock)
        setDefaultInt(QStringLiteral("display_option"), 2);
    setDefaultInt(QStringLiteral("welcome_assistant_finished"), 1);
    const bool written = tq::SettingsStore::shared().synchronize();
    // Read back from the file itself: a value only in memory would be lost at the relaunch.
    const QString path = tq::SettingsStore::shared().path();
    const bool kept = written && tq::SettingsStore(path).persistentValue(QStringLiteral("welcome_assistant_finished")).toLongLong() == 1;
    if (!kept) {
        tq::alert_apptitled(makeLocalizedString("Your preferences file seems to be damaged and Vigilon can not continue. Please manually remove the file %@ and reboot before trying again.", path),
                            tq::localized(QStringLiteral("OK")));
        hooks_.exit(1);
        // QCoreApplication::exit only tells the event loop to end and then returns, so without
        // this the relaunch would still follow.
        return;
    }
    relaunch(QCoreApplication::applicationFilePath());
}

void AppDelegate::relaunch(const QString &program)
{
    // The lock has to go before the launch, or the new process could find it taken and hand its
    // request to this one, which is about to end.
    if (hooks_.releaseInstance)
        hooks_.releaseInstance();
    // The first argument is the program's own name, so mid(1) passes on only the options, such as
    // --show-icon. When the launch fails, the user is told and this process ends all the same.
    if (!hooks_.launch(program, QCoreApplication::arguments().mid(1))) {
        tq::alert_apptitled(makeLocalizedString("%@ could not restart itself. Please do so yourself.", tq::appName()),
                            tq::localized(QStringLiteral("Quit")));
    }
    hooks_.exit(0);
}

void AppDelegate::handleRequest(const QString &request)
{
    if (request == QLatin1String("show-icon") && defaultInt(QStringLiteral("display_option")) == 0) {
        setDefaultInt(QStringLiteral("display_option"), 1);
        tq_defaults_synchronize();
        transform(true);
    }
    // During setup there is no controller, so openMainWindow would do nothing; the assistant is
    // brought to the front instead.
    if (assistant_) {
        assistant_->raise();
        assistant_->activateWindow();
        return;
    }
    openMainWindow();
}

MainWindow *AppDelegate::mainWindow() const { return mainWindow_; }

MainWindow *AppDelegate::createMainWindow()
{
    MainWindow::Hooks hooks;
    hooks.displayOptionChanged = [this] { changeDisplay(); };
    hooks.iconsetChanged = [this] { statusItem_.setIconSet(0); };
    hooks.isLoginItem = [] { return autostart::IsLoginItem(); };
    hooks.setLoginItem = [](bool on) { return on ? autostart::AddLoginItem() : autostart::RemoveLoginItem(); };
    auto *window = new MainWindow(controller_, EmailService::shared(), std::move(hooks));
    window->setKeepInTaskbar(isForeground_);
    // In the taskbar mode the window outlives its closing; otherwise closing deletes it,
    // mainWindow_ turns null and openMainWindow creates a new one. transform updates both settings
    // on an existing window.
    window->setAttribute(Qt::WA_DeleteOnClose, !isForeground_);
    connect(window, &MainWindow::windowWillClose, this, [] { tq_log_level(kLogInfo, "The main window was closed"); });
    return window;
}

void AppDelegate::openMainWindow()
{
    if (!controller_)
        return;
    if (!mainWindow_)
        mainWindow_ = createMainWindow();
    mainWindow_->showNormal();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    tq_log_level(kLogInfo, "The main window was opened");
    // A yellow icon for a configuration problem: say so at every opening while it lasts.
    if (!controller_->tooltip().isEmpty())
        tq::alert(QStringLiteral("Vigilon"),
                  makeLocalizedString("Your Vigilon icon is yellow. This does not indicate a disk problem, but a configuration problem. You can always see the status of your settings at the bottom of the 'Status' tab - red icons there indicate problems.\n\n%@",
                                      controller_->tooltip()),
                  tq::localized(QStringLiteral("OK")));
}

void AppDelegate::showAbout()
{
    openMainWindow();
    // openMainWindow creates nothing without a controller, so the pointer can still be null.
    if (mainWindow_)
        mainWindow_->showAbout();
}

void AppDelegate::showHelp()
{
    if (controller_) {
        openMainWindow();
        if (mainWindow_)
            mainWindow_->showHelp();
        return;
    }
    // Before the monitor runs (the welcome assistant), the documents open on their own.
    if (!help_) {
        // A closed help window is deleted and comes back at the index page, while one still open
        // keeps its page and is only raised.
        help_ = new DocumentationWindow;
        help_->setAttribute(Qt::WA_DeleteOnClose);
        help_->showPage(QStringLiteral("index.html"));
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

QString AppDelegate::quitQuestion()
{
    // The hint is placed between two sentences of the question and ends in a space for that
    // reason; when empty, it leaves no gap.
    const QString hint = status::showsTaskbarIcon(defaultInt(QStringLiteral("display_option")))
                             ? tq::localized(QStringLiteral("To have Vigilon running all the time without taking space in the taskbar, consider changing the settings to show Vigilon only in the system tray. "))
                             : QString();
    return makeLocalizedString("Vigilon can only protect your computer by performing checks and predicting problems as long as it is running. %@Are you sure you want to quit Vigilon?", hint);
}

// Only asks; the quit handler in the constructor does the exit. Any answer but the first button
// keeps the application running.
bool AppDelegate::terminate()
{
    const int answer = tq::alert(tq::localized(QStringLiteral("Quit Vigilon?")), quitQuestion(),
                                 tq::localized(QStringLiteral("Quit Vigilon")), tq::localized(QStringLiteral("Continue running")));
    return answer == tq::kAlertFirstButton;
}

// The flag is set before a window is made, because createMainWindow reads it. A window is created
// here only when the taskbar is wanted, the monitor runs and none exists; it starts minimized, so
// that it gives a taskbar entry without covering the user's work.
void AppDelegate::transform(bool showDock)
{
    // The taskbar presence is the main window: with it, closing the window leaves it minimized in
    // the taskbar; without it, closing hides it and only the tray (or a new start) brings it back.
    isForeground_ = showDock;
    if (mainWindow_) {
        mainWindow_->setKeepInTaskbar(showDock);
        mainWindow_->setAttribute(Qt::WA_DeleteOnClose, !showDock);
    }
    statusItem_.setIconSet(0);
    if (showDock && controller_ && !mainWindow_) {
        mainWindow_ = createMainWindow();
        mainWindow_->showMinimized();
    }
}

void AppDelegate::changeDisplay()
{
    statusItem_.setupMenuItem();
    const qint64 option = defaultInt(QStringLiteral("display_option"));
    transform(status::showsTaskbarIcon(option));
    // transform has just set WA_DeleteOnClose, so an accepted close deletes the window through
    // deleteLater and not within this call, which may come from that window's own hook. The 100 ms
    // let this happen before openMainWindow looks at mainWindow_ and builds a window without the
    // taskbar setting.
    if (!status::showsTaskbarIcon(option) && mainWindow_) {
        mainWindow_->close();
        QTimer::singleShot(100, this, &AppDelegate::openMainWindow);
    }
}

void AppDelegate::startMoveObservation()
{
    executable_ = QCoreApplication::applicationFilePath();
    executableInode_ = inodeOf(executable_);
    // Without a first inode there is nothing to compare with later, so no watch is set up.
    if (executable_.isEmpty() || !executableInode_)
        return;
    // A package upgrade replaces the file by rename: the watch reports it, and the path then
    // names another file (or none, when the package was removed).
    watcher_.addPath(executable_);
    // QFileSystemWatcher drops a file once it is renamed or removed; the directory watch goes on
    // reporting after that.
    watcher_.addPath(QFileInfo(executable_).absolutePath());
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { moveDebounce_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { moveDebounce_.start(); });
}

void AppDelegate::executableChanged()
{
    const quint64 now = inodeOf(executable_);
    // The directory watch also fires for unrelated files, and the same inode means that ours was
    // not replaced. If the start saw 1201, then 1201 returns here, 1350 leads to a restart and 0
    // to quitting.
    if (now == executableInode_)
        return;
    tq_log_level(kLogNotice, "Info: move detection triggered, offering to restart app");
    if (now == 0) {
        tq::alert_apptitled(makeLocalizedString("%@ has been removed or moved while it was running. Please start it again from its new place.", tq::appName()),
                            tq::localized(QStringLiteral("Quit")));
        hooks_.exit(0);
        return;
    }
    tq::alert_apptitled(makeLocalizedString("%@ has been updated while it was running and needs to restart.", tq::appName()),
                        makeLocalizedString("Restart %@", tq::appName()));
    // The remembered path now names the new file, so the relaunch starts the updated program.
    relaunch(executable_);
}
