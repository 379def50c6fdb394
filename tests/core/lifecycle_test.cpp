/*
 * Covers the start, the stop and the recording of a crash, partly inside the test process and
 * partly by running the built vigilon program as a child. HeadlessRun gives that child a home,
 * configuration, data and temporary folder inside one QTemporaryDir. A test prepares the
 * environment, calls start(), polls a file until the child has got far enough, sends a signal,
 * waits for the end and then judges the exit status and the files left behind. These tests skip
 * themselves when the program is not built. The exception test instead lets forked children write
 * to the settings file that the parent reads afterwards.
 */
#include "support/Settings.h"
#include "support/Tamsel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {

TEST(Tamsel, SupportFolderThatIsAFileIsRefusedAndAMissingOneCreated)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vigilon"));
    // The unnamed QFile creates an empty file and closes it again at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(tq::Tamsel::checkSupportFolder(file).contains(QStringLiteral("is not a folder but a file")));
    // Two parent folders are missing as well, so the whole path has to be created and not only its
    // last part.
    const QString missing = dir.filePath(QStringLiteral("a/b/Vigilon"));
    // An empty string means the folder can be used; otherwise the result is the message that says
    // why not.
    EXPECT_TRUE(tq::Tamsel::checkSupportFolder(missing).isEmpty());
    EXPECT_TRUE(QFileInfo(missing).isDir());
}

TEST(Tamsel, UncaughtExceptionIsRecordedAndEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this test's home folder
    // Eleven records go in and ten are kept: "boom 0" falls out at the front and "boom 10" is the
    // last. The handler ends the process, so each call runs in a forked child.
    for (int k = 0; k < 11; ++k)
        EXPECT_EXIT(tq::Tamsel::exceptionHandler(QStringLiteral("std::runtime_error"), QStringLiteral("boom %1").arg(k), QString()),
                    ::testing::ExitedWithCode(1), "");
    // The children changed the file and not this process's memory, so the store is dropped first
    // and the next read takes the list from the file.
    tq::SettingsStore::resetShared();
    const QVariantList list = defaultArray(QStringLiteral("tamsel_exception_info"));
    ASSERT_EQ(list.size(), 10);
    // The space after the 1 matters: without it "boom 10" would match too.
    EXPECT_TRUE(list.front().toString().contains(QStringLiteral("boom 1 ")));
    EXPECT_TRUE(list.back().toString().startsWith(QStringLiteral("Date: ")));
    EXPECT_TRUE(list.back().toString().contains(QStringLiteral("Exception: std::runtime_error boom 10 ")));
}

// `vigilon --headless` in a home folder of its own, its temporary files in a folder of their own.
class HeadlessRun {
public:
    // The temporary folder is created here because TMPDIR has to name an existing one;
    // temporaryFiles() later lists what the child left in it.
    explicit HeadlessRun(const QString &machine)
    {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env_.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        QDir().mkpath(home_.filePath(QStringLiteral("tmp")));
        env_.insert(QStringLiteral("TMPDIR"), home_.filePath(QStringLiteral("tmp")));
        machine_ = machine;
    }
    QString path(const char *relative) const { return home_.filePath(QString::fromUtf8(relative)); }
    QProcessEnvironment &environment() { return env_; }
    // Like environment(), to be filled before start(), which copies both into the process; later
    // changes have no effect on a running child.
    QStringList extraArguments;
    // A simulated run keeps its files in a folder of its own.
    QString filesPath(const char *relative) const { return path("data/Vigilon/Simulated/") + QString::fromUtf8(relative); }
    QString logPath() const { return filesPath("Vigilon.log"); }

    // False if the program could not be started within ten seconds. The extra arguments come after
    // the machine file.
    bool start()
    {
        process_.setProcessEnvironment(env_);
        process_.start(QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon"),
                       QStringList{QStringLiteral("--headless"), QStringLiteral("--simulate"), machine_} + extraArguments);
        return process_.waitForStarted(10000);
    }
    // Waits (generously) until the monitor has written its settings file after the first runs.
    void waitUntilRunning()
    {
        // Gives up after 400 * 50 ms = 20 s without reporting it; the assertions of the calling
        // test then fail on what is missing.
        for (int k = 0; k < 400 && !settingsText().contains("smart_count"); ++k)
            QThread::msleep(50);
    }
    // Only for use while the child runs: processId() is 0 afterwards, and kill() with 0 signals
    // the caller's whole process group.
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    bool waitForEnd() { return process_.waitForFinished(30000); }
    QProcess &process() { return process_; }
    QByteArray logText() const
    {
        QFile file(logPath());
        // The file type is tested before the file is opened, because opening a named pipe for
        // reading would block until something writes to it.
        return QFileInfo(logPath()).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray settingsText() const
    {
        QFile file(filesPath("com.quorvex.Vigilon.plist"));
        // A file that does not exist yet reads as empty, which lets waitUntilRunning() poll from
        // the very start.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList temporaryFiles() const { return QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private:
    // Declared before process_ and so destroyed after it: a child still running when a test fails
    // early is killed before its folder is deleted.
    QTemporaryDir home_;
    QProcessEnvironment env_;
    QString machine_;
    QProcess process_;
};

TEST(Headless, SimulatedMachineRunsAndStopsCleanlyOnSigterm)
{
    if (!QFileInfo::exists(QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon")))
        GTEST_SKIP() << "vigilon is not built";
    HeadlessRun run(QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json"));
    ASSERT_TRUE(run.start());
    for (int k = 0; k < 200 && !QFile(run.logPath()).exists(); ++k)
        QThread::msleep(50);
    // The log file can appear before the start is complete, so the monitor gets another half
    // second before it is told to stop.
    QThread::msleep(500);
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForEnd());
    // A process killed by the signal itself would be reported as CrashExit; NormalExit shows that
    // the signal was turned into a regular end.
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    const QByteArray text = run.logText();
    EXPECT_TRUE(text.contains("<Notice>: Vigilon ")) << text.constData();
    EXPECT_TRUE(text.contains("<Notice>: Vigilon stopping")) << text.constData();
    EXPECT_TRUE(QFileInfo::exists(run.filesPath("Vigilon.storedata2")));
    // The user's real log, history and settings are untouched by the simulation.
    for (const char *real : {"data/Vigilon/Vigilon.log", "data/Vigilon/Vigilon.storedata2", "config/com.quorvex.Vigilon.plist"})
        EXPECT_FALSE(QFileInfo::exists(run.path(real))) << real;
    // filesPath("") ends in a slash and the logged path does not, hence chopped(1).
    EXPECT_TRUE(text.contains("its log, history and settings are in " + run.filesPath("").chopped(1).toUtf8())) << text.constData();
}

// A service has no desktop session: the missing notifications are said once, as a notice, however
// many alerts follow.
TEST(Headless, WithoutASessionBusTheMissingNotificationsAreSaidOnce)
{
    if (!QFileInfo::exists(QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon")))
        GTEST_SKIP() << "vigilon is not built";
    HeadlessRun run(QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/failing-boot.json"));
    // With no socket behind this address the connection fails even on a machine where the tester
    // has a desktop session.
    run.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vigilon-test-bus"));
    run.environment().remove(QStringLiteral("DISPLAY"));
    run.extraArguments = {QStringLiteral("--time-scale"), QStringLiteral("600")}; // an alert every three seconds
    ASSERT_TRUE(run.start());
    // Waits up to 20 s for a third alert; with a single one, "said once" would prove nothing.
    for (int k = 0; k < 400 && run.logText().count("<Notice>: Alert: ") < 3; ++k)
        QThread::msleep(50);
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForEnd());
    const QByteArray text = run.logText();
    ASSERT_GE(text.count("<Notice>: Alert: "), 3) << text.constData();
    EXPECT_EQ(text.count("no desktop notification"), 1) << text.constData();
    EXPECT_TRUE(text.contains("<Notice>: Alerts: no desktop notification, there is no session bus")) << text.constData();
}

// Each stop ends with status 0, the run counters written, the simulated machine's temporary
// folder removed and a "stopping" line naming the signal (a closed terminal sends SIGHUP).
// With a named pipe in place of the log file, the monitor does not write into it; the line
// then reaches the settings' ring of recent messages.
TEST(Headless, EverySignalThatEndsTheMonitorStopsItCleanly)
{
    if (!QFileInfo::exists(QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon")))
        GTEST_SKIP() << "vigilon is not built";
    struct Case {
        const char *name;
        int signal;
        bool pipeAsLog;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM", SIGTERM, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.pipeAsLog ? " with a named pipe as the log" : ""));
        HeadlessRun run(QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json"));
        // The pipe has to be in place before the start so that the monitor finds it at the path of
        // its log.
        if (c.pipeAsLog) {
            QDir().mkpath(run.filesPath(""));
            ASSERT_EQ(::mkfifo(QFile::encodeName(run.logPath()).constData(), 0600), 0);
        }
        ASSERT_TRUE(run.start());
        // Waits on the settings file and not on the log, as the case with the pipe has no log file
        // to poll.
        run.waitUntilRunning();
        run.signal(c.signal);
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process().exitCode(), 0);
        const QByteArray stopping = QByteArray("Vigilon stopping (") + c.name + ")";
        if (c.pipeAsLog) {
            // The pipe must still be there, not replaced by a regular file.
            EXPECT_TRUE(QFileInfo(run.logPath()).isFile() == false);
            EXPECT_TRUE(run.settingsText().contains(stopping)) << run.settingsText().constData();
            EXPECT_TRUE(run.settingsText().contains("is not a regular file")) << run.settingsText().constData();
        } else {
            EXPECT_TRUE(run.logText().contains("<Notice>: " + stopping)) << run.logText().constData();
        }
        EXPECT_TRUE(run.settingsText().contains("<key>smart_count</key>"));
        EXPECT_EQ(run.temporaryFiles(), QStringList());
        // Collects what went to the console, where Qt's own warnings appear. The one about timers
        // is printed when an object's timers are stopped from a thread other than its own.
        const QByteArray said = run.process().readAllStandardOutput() + run.process().readAllStandardError();
        EXPECT_FALSE(said.contains("Timers cannot be stopped from another thread")) << said.constData();
        EXPECT_FALSE(said.contains("No machine was chosen")) << said.constData();
    }
}

} // namespace
