/*
 * Tests the start, the end of the setup, the quit question and the window scripts of the
 * application. The AppDelegate tests run in this process with hooks that record a call instead of
 * starting, launching or exiting, and they use the shared settings, so they remove the values they
 * set. The program tests start the built binaries as child processes. Most prepare a ProgramHome
 * first, write settings into it with vigilon-defaults, run the program and then check its exit
 * code, output, log or stored settings. They are skipped when the programs are not built.
 */
#include "support/Settings.h"
#include "ui/lifecycle/AppDelegate.h"
#include "ui/lifecycle/WelcomeAssistant.h"
#include "ui/lifecycle/WindowScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWizard>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The hooks keep a reference to this object, so it has to be declared before the delegate and
// outlive it. Launches and exits are lists, so a second call would show up as well.
struct Recorded {
    int monitorStarts = 0;
    int released = 0;
    QStringList launched;
    QList<int> exits;
};

AppDelegate::Hooks recordingHooks(Recorded &r)
{
    AppDelegate::Hooks hooks;
    // Returns no monitor, so the delegate under test has to get along with a null pointer.
    hooks.startMonitor = [&r]() -> Vigilon * {
        ++r.monitorStarts;
        return nullptr;
    };
    hooks.launch = [&r](const QString &program, const QStringList &) {
        r.launched.append(program);
        return true;
    };
    hooks.releaseInstance = [&r] { ++r.released; };
    // Just records the status and returns, so the code after an exit request still runs in these
    // tests.
    hooks.exit = [&r](int status) { r.exits.append(status); };
    return hooks;
}

// The real programs of the build in a home of their own, offscreen, with the welcome assistant
// done (so that the monitor starts at once).
struct ProgramHome {
    // The build folder comes in as a macro at compile time and is joined with the literal next to
    // it.
    const QString binary = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon");
    const QString defaults = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-defaults");
    // Removed together with its contents when this object is destroyed, so a program using it must
    // have ended by then.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome()
    {
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // The home itself serves as the runtime folder because it exists already; the config and
        // data folders are not created here.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    bool built() const { return QFileInfo::exists(binary) && QFileInfo::exists(defaults); }
    // A simulated run keeps its settings in its own folder, where vigilon-defaults is pointed at
    // with XDG_CONFIG_HOME; false: the program runs with --real-files.
    bool simulationFolder = true;
    // vigilon-defaults with these arguments; its output.
    QByteArray settings(const QStringList &arguments) const
    {
        // Works on a copy, so that the changed config folder applies to vigilon-defaults and not
        // to the program started later with env.
        QProcessEnvironment settingsEnv = env;
        if (simulationFolder) {
            // The settings are written before the program has run for the first time, so its
            // folder has to be made here.
            QDir().mkpath(home.filePath(QStringLiteral("data/Vigilon/Simulated")));
            settingsEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("data/Vigilon/Simulated")));
        }
        QProcess p;
        p.setProcessEnvironment(settingsEnv);
        p.start(defaults, arguments);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function returns the output.
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << p.readAllStandardError().constData();
        return p.readAllStandardOutput();
    }
    // Call it after simulationFolder has its final value and before the program starts; the flag
    // decides into which folder these two values go.
    void welcomed() const
    {
        settings({"write", "welcome_assistant_finished", "-int", "1"});
        settings({"write", "welcome_window_opened", "-int", "1"});
    }
    // A file of the home with these contents.
    QString file(const char *name, const QByteArray &contents) const
    {
        // The file is closed when f goes out of scope, so the contents are written out before a
        // program is given the returned path.
        QFile f(home.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return f.fileName();
    }
};

TEST(AppDelegate, FirstStartRunsOnlyTheAssistantAndFinishingRelaunches)
{
    tq::SettingsStore::resetShared();
    setDefaultInt(QStringLiteral("welcome_assistant_finished"), 0);
    setDefaultInt(QStringLiteral("display_option"), 3);
    Recorded r;
    AppDelegate delegate(recordingHooks(r));
    // init comes before applicationDidFinishLaunching. With false the stored display option is
    // left alone; ShowIconAtLaunchBringsBackTheTaskbarPresence passes true.
    delegate.init(false);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(r.monitorStarts, 0);
    ASSERT_NE(delegate.assistantWindow(), nullptr);
    EXPECT_FALSE(delegate.statusItem()->hasTrayIcon());

    // The finishing button: the choices are stored, the new instance started after the lock is
    // let go, and this one ends.
    auto *wizard = qobject_cast<WelcomeAssistant *>(delegate.assistantWindow());
    ASSERT_NE(wizard, nullptr);
    delegate.finishSetup(false, true);
    EXPECT_EQ(defaultInt(QStringLiteral("welcome_assistant_finished")), 1);
    // Going by the quit question test, the options 1 and 3 have a taskbar presence. The finish
    // takes it away and keeps the rest, so 3 becomes 2.
    EXPECT_EQ(defaultInt(QStringLiteral("display_option")), 2);
    EXPECT_EQ(r.released, 1);
    // The relaunch starts the executable of the running process, which is the test binary here;
    // the hook records the path and starts nothing.
    EXPECT_EQ(r.launched, QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.exits, QList<int>{0});
    EXPECT_EQ(r.monitorStarts, 0);
    // These removals also cover the two assistant keys, which the test did not set itself. Values
    // left behind would reach later tests of the same process.
    removeDefault(QStringLiteral("welcome_assistant_finished"));
    removeDefault(QStringLiteral("display_option"));
    removeDefault(QStringLiteral("assistant_autostart"));
    removeDefault(QStringLiteral("assistant_hidedock"));
    tq_defaults_synchronize();
}

TEST(AppDelegate, PreferencesThatCannotKeepTheFinishEndWithStatusOne)
{
    // A settings file its owner made read-only: the value stays in memory only, and a relaunch
    // would run the assistant again, so the application says so and ends.
    setDefaultInt(QStringLiteral("welcome_assistant_finished"), 0);
    // Writes the value out first, so that there is a file whose permissions can be changed.
    tq_defaults_synchronize();
    const QString path = tq::SettingsStore::shared().path();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // Drops the shared store so that the next access meets the read-only file.
    tq::SettingsStore::resetShared();
    Recorded r;
    AppDelegate delegate(recordingHooks(r));
    delegate.finishSetup(false, false);
    EXPECT_EQ(r.exits, QList<int>{1});
    EXPECT_TRUE(r.launched.isEmpty());
    // The permission has to be back before the value is removed, or the removal could not be saved
    // and the file would stay read-only for later tests.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    tq::SettingsStore::resetShared();
    removeDefault(QStringLiteral("welcome_assistant_finished"));
    tq_defaults_synchronize();
}

TEST(AppDelegate, QuitQuestionMentionsTheTrayOnlyWithATaskbarPresence)
{
    const QString hint = QStringLiteral("consider changing the settings to show Vigilon only in the system tray");
    for (int option : {0, 1, 2, 3}) {
        setDefaultInt(QStringLiteral("display_option"), option);
        // The hint has to be there for 1 and 3 and missing for 0 and 2, while the closing question
        // is the same for all four.
        EXPECT_EQ(AppDelegate::quitQuestion().contains(hint), option == 1 || option == 3) << option;
        EXPECT_TRUE(AppDelegate::quitQuestion().endsWith(QStringLiteral("Are you sure you want to quit Vigilon?")));
    }
    removeDefault(QStringLiteral("display_option"));
}

TEST(AppDelegate, ShowIconAtLaunchBringsBackTheTaskbarPresence)
{
    setDefaultInt(QStringLiteral("display_option"), 0);
    Recorded r;
    AppDelegate delegate(recordingHooks(r));
    // The change from 0 to 1 happens in init already; applicationDidFinishLaunching is not called
    // here.
    delegate.init(true);
    EXPECT_EQ(defaultInt(QStringLiteral("display_option")), 1);
    EXPECT_TRUE(delegate.isForeground());
    removeDefault(QStringLiteral("display_option"));
}

// The real program in an offscreen session: a second start hands its request over and the
// running one opens its window.
TEST(TrayApplication, SecondStartOpensTheMainWindowOfTheRunningOne)
{
    ProgramHome p;
    if (!p.built())
        GTEST_SKIP() << "the programs are not built";
    p.simulationFolder = false; // the second start, of this machine, finds the first by the user's own files
    p.welcomed();
    p.settings({"write", "display_option", "-int", "1"});
    const QString &binary = p.binary;
    const QProcessEnvironment &env = p.env;
    const QString log = p.home.filePath(QStringLiteral("data/Vigilon/Vigilon.log"));
    // Opens the file anew for each look because the running program keeps adding to it. Before the
    // log exists the result is empty, which the waiting loops treat as not yet.
    auto logText = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Declared after the home, so it is destroyed earlier: if an assertion leaves the test, the
    // QProcess destructor kills the program before its folder is removed.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(binary, {QStringLiteral("--simulate"), QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json"),
                         QStringLiteral("--real-files")});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Waits up to 400 times 50 ms, about 20 seconds. The second start may come only when the first
    // is up, or there would be no running instance to find.
    for (int k = 0; k < 400 && !logText().contains("starting ("); ++k)
        QThread::msleep(50);
    ASSERT_TRUE(logText().contains("starting (")) << logText().constData();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(binary, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running for this user"));
    // The second process can end before the first has handled the request, so the log line is
    // awaited, for up to 10 seconds.
    for (int k = 0; k < 200 && !logText().contains("Vigilon was started again (show)"); ++k)
        QThread::msleep(50);
    EXPECT_TRUE(logText().contains("Vigilon was started again (show)")) << logText().constData();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(logText().contains("Vigilon stopping")) << logText().constData();
}

} // namespace

namespace {

TEST(TrayApplication, WithoutADisplayItSaysSoAndPointsToHeadless)
{
    const QString binary = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon");
    if (!QFileInfo::exists(binary))
        GTEST_SKIP() << "vigilon is not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go as well, because with the offscreen platform the program would
    // start without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess vigilon;
    vigilon.setProcessEnvironment(env);
    vigilon.start(binary, {});
    ASSERT_TRUE(vigilon.waitForFinished(20000));
    // Qt aborts the process when it cannot load a platform, which would be a crash exit. A normal
    // exit with code 2 shows that the program noticed the missing display itself.
    EXPECT_EQ(vigilon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vigilon.exitCode(), 2);
    EXPECT_TRUE(vigilon.readAllStandardError().contains("vigilon --headless"));
}

} // namespace

namespace {

TEST(WindowScript, StepsAreCheckedBeforeAnythingRuns)
{
    // A wrong word, a missing or non-numeric count and extra words after quit are refused. One bad
    // line rejects the whole script, even when the line before it is valid.
    const struct {
        const char *text;
        const char *error; // empty: accepted
    } cases[] = {
        {"# comment\n\nopen disk-tools\nanswer Short self-test\nclick sda self-test\nwait-self-test 60\nhistory 4 Short self-test\nquit\n", ""},
        {"", "there are no steps"},
        {"open history\n", "line 1 is not a step: open history"},
        {"open disk-tools\nclick sda format\n", "line 2 is not a step: click sda format"},
        {"wait-self-test soon\n", "line 1 is not a step"},
        {"history x Short\n", "line 1 is not a step"},
        {"quit now\n", "line 1 is not a step"},
        {"wait-readings 30\nwait-panel 10 grew since\n", ""},
        {"wait-panel 10\n", "line 1 is not a step"},
    };
    for (const auto &c : cases) {
        QString error;
        const QStringList steps = WindowScript::parse(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(steps.isEmpty(), *c.error != 0) << c.text;
        // Compares just the beginning of the message, so a row can leave out the quoted step.
        EXPECT_TRUE(*c.error ? error.startsWith(QString::fromUtf8(c.error)) : error.isEmpty()) << c.text << " gave: " << error.toStdString();
    }
}

// The real program on the simulated machine, driven by a script: the disk tools start a short
// self-test, follow it to its end and store the outcome.
TEST(WindowScript, ShortSelfTestFromTheDiskToolsOfTheRealProgram)
{
    ProgramHome p;
    if (!p.built())
        GTEST_SKIP() << "the programs are not built";
    p.welcomed();
    // The answer is given before the click that opens the question. The click on disk9 is wrong on
    // purpose and stands before quit, to show that a failed step ends the script: the exit code is
    // 1 and quit is never echoed.
    const QString script = p.file("steps.txt", "open disk-tools\nanswer Short self-test\nclick disk0 self-test\nwait-self-test 60\n"
                                               "history 4 Short self-test\nclick disk9 self-test\nquit\n");

    QProcess vigilon;
    vigilon.setProcessEnvironment(p.env);
    vigilon.start(p.binary, {QStringLiteral("--simulate"), QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json"),
                             QStringLiteral("--window-script"), script});
    ASSERT_TRUE(vigilon.waitForFinished(90000));
    const QString out = QString::fromUtf8(vigilon.readAllStandardOutput());
    EXPECT_EQ(vigilon.exitCode(), 1) << "the unknown disk fails the script";
    EXPECT_TRUE(out.contains("panel: Vigilon | Which kind of S.M.A.R.T. self-test do you want to perform?")) << out.toStdString();
    EXPECT_TRUE(out.contains("self-test ended: No test in progress | # 1 Short offline Completed without error")) << out.toStdString();
    EXPECT_TRUE(out.contains("history: Short self-test = 1 at ")) << out.toStdString();
    EXPECT_TRUE(out.contains("FAILED: no disk disk9 in the disk tools")) << out.toStdString();
    EXPECT_FALSE(out.contains("> quit"));
}

// The real program on the simulated machine whose boot disk has 662 reallocated sectors, with a
// stored baseline of 600: the growth alert says what grew, and its second button makes the
// current values the baseline.
TEST(WindowScript, GrowthAlertAcceptsTheCurrentValues)
{
    ProgramHome p;
    if (!p.built())
        GTEST_SKIP() << "the programs are not built";
    p.welcomed();
    p.settings({"write", "notification_interval_alert", "-int", "0"}); // the failing status takes the first alert
    // Baseline and current are both 600, so the stored state holds no growth yet. The alert has to
    // come from the 662 sectors read in this run.
    p.settings({"write", "smart_watch_disks", "-json",
              R"({"--": {"serial": "--", "model": "HDS721050CLA362", "device": "/dev/disk0", "name": "Macintosh HD",
                  "baseline_date": "2026-12-01T10:00:00Z", "first_seen": "2026-12-01T10:00:00Z", "last_data": "2026-12-01T10:00:00Z",
                  "missed_runs": 0, "skipped_runs": 0, "counters": {"ata5": {"baseline": 600, "current": 600, "reported": -1}}}})"});
    // The answer again stands before the wait, since this panel opens by itself and not through a
    // step of the script.
    const QString script = p.file("steps.txt", "answer Accept Current Values\nwait-panel 60 reallocated sectors (ATA 5): 600 → 662\nquit\n");

    QProcess vigilon;
    vigilon.setProcessEnvironment(p.env);
    vigilon.start(p.binary, {QStringLiteral("--simulate"), QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/failing-boot.json"),
                             QStringLiteral("--window-script"), script});
    ASSERT_TRUE(vigilon.waitForFinished(90000));
    const QString out = QString::fromUtf8(vigilon.readAllStandardOutput());
    EXPECT_EQ(vigilon.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Vigilon has a warning about the disk Macintosh HD (/dev/disk0) from the S.M.A.R.T. growth check (status: 'GROWN'):"))
        << out.toStdString();
    // The two lines must follow each other directly, which ties the answer to the panel with these
    // two buttons.
    EXPECT_TRUE(out.contains("| buttons: OK, Accept Current Values\nwindow-script: panel answered: Accept Current Values")) << out.toStdString();
    // Read after the program has ended, from the same simulation folder, so this is what was
    // stored and not a value in memory. A missing key on the way down gives an empty object and at
    // last 0, which fails the comparison with 662 instead of crashing.
    const QJsonObject stored = QJsonDocument::fromJson(p.settings({"read", "smart_watch_disks"})).object();
    EXPECT_EQ(stored.value("--").toObject().value("counters").toObject().value("ata5").toObject().value("baseline").toInt(), 662)
        << QJsonDocument(stored).toJson().constData();
}

} // namespace
