#include "support/Task.h"

#include "support/Alert.h"
#include "support/Loop.h"
#include "support/log_capture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

const QString kHelper = QStringLiteral(VIGILON_BUILD_DIR "/tests/helpers/task_helper");

QStringList helper(const QStringList &steps)
{
    return QStringList{kHelper} + steps;
}

class TaskTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test. Loops that expect log lines per case make a
    // further capture inside the loop.
    LogCapture log;
};

TEST_F(TaskTest, ProcessWaitReadsLargeOutputWhileWaiting)
{
    tq::Process process;
    // 1048576 bytes are far more than a Linux pipe holds by default, so the program would block in
    // its write if the wait did not read meanwhile.
    ASSERT_TRUE(process.start(helper({"bytes", "1048576"})));
    QElapsedTimer timer;
    timer.start();
    // The wait returns true when the limit ended it and false when the program ended by itself.
    EXPECT_FALSE(process.waitUntilExitWithTimeout(30));
    EXPECT_LT(timer.elapsed(), 20000) << "the wait must end with the program, not at the limit";
    EXPECT_EQ(process.readAll().size(), 1048576);
    EXPECT_EQ(process.exitStatus(), 0);
}

// A program that writes without end is read to its end without keeping more than the limit.
TEST_F(TaskTest, OutputBeyondTheLimitIsReadAndDropped)
{
    // One size below the limit of 1048576 bytes and one above: 1000 is kept whole, while 3145728
    // leaves 1048576 readable and sets outputTruncated.
    for (const qint64 written : {qint64(1000), qint64(3) << 20}) {
        SCOPED_TRACE(written);
        tq::Process process;
        process.setOutputLimit(qint64(1) << 20);
        ASSERT_TRUE(process.start(helper({"bytes", QString::number(written)})));
        EXPECT_FALSE(process.waitUntilExitWithTimeout(60));
        EXPECT_EQ(process.readAll().size(), qMin(written, qint64(1) << 20));
        EXPECT_EQ(process.outputTruncated(), written > (qint64(1) << 20));
        EXPECT_EQ(process.exitStatus(), 0);
    }
}

TEST_F(TaskTest, ProcessTerminationAtTheLimit)
{
    struct Case {
        const char *name;
        QStringList steps;
        int signal;
    };
    const Case cases[] = {
        {"ends on SIGTERM", {"out", "started", "hang"}, SIGTERM},
        {"ignores SIGTERM, gets SIGKILL after the grace period", {"ignore-term", "out", "started", "hang"}, SIGKILL},
    };
    for (const auto &c : cases) {
        tq::Process process;
        ASSERT_TRUE(process.start(helper(c.steps))) << c.name;
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(process.waitUntilExitWithTimeout(0.3)) << c.name;
        EXPECT_LT(timer.elapsed(), 20000) << c.name;
        EXPECT_FALSE(process.isRunning()) << c.name;
        // The reason is checked along with the number, as a plain exit with status 15 would
        // otherwise look the same as SIGTERM.
        EXPECT_EQ(process.terminationReason(), tq::Process::TerminationReason::Signal) << c.name;
        EXPECT_EQ(process.exitStatus(), c.signal) << c.name;
        EXPECT_EQ(process.readAll(), "started") << c.name;
    }
}

TEST_F(TaskTest, ProcessWaitEndsWithTheProgramEvenIfAChildHoldsThePipe)
{
    tq::Process process;
    // The helper exits with 3 while its child keeps the pipe open for 10 seconds. The bound of
    // 8000 ms lies below that, so a wait for the end of output would miss it.
    ASSERT_TRUE(process.start(helper({"out", "early", "spawn-child", "10", "late", "exit", "3"})));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(process.waitUntilExitWithTimeout(30));
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_EQ(process.exitStatus(), 3);
    EXPECT_EQ(process.readAll(), "early");
}

TEST_F(TaskTest, ProcessStandardErrorModes)
{
    // Each mode is set before start on a process of its own. Without a setting the two streams are
    // read separately; Merged puts standard error into readAll.
    const QStringList command = helper({"out", "O", "err", "E"});
    {
        tq::Process process;
        ASSERT_TRUE(process.start(command));
        process.waitUntilExit();
        EXPECT_EQ(process.readAll(), "O");
        EXPECT_EQ(process.readAllStandardError(), "E");
    }
    {
        tq::Process process;
        process.setStandardError(tq::Process::StandardError::Merged);
        ASSERT_TRUE(process.start(command));
        process.waitUntilExit();
        EXPECT_EQ(process.readAll(), "OE");
    }
    {
        tq::Process process;
        process.setStandardError(tq::Process::StandardError::Discard);
        process.setWorkingDirectory("/");
        // With Discard the E must turn up nowhere: readAll holds only the directory, which also
        // shows that setWorkingDirectory took effect.
        ASSERT_TRUE(process.start(helper({"cwd", "err", "E"})));
        process.waitUntilExit();
        EXPECT_EQ(process.readAll(), "/");
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
    }
}

TEST_F(TaskTest, ProcessStartFailureIsLeftToTheCaller)
{
    tq::Process process;
    EXPECT_FALSE(process.start({"/nonexistent/vigilon-missing-tool"}));
    EXPECT_FALSE(process.errorString().isEmpty());
    EXPECT_EQ(process.pid(), 0);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.waitUntilExitWithTimeout(1));
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST_F(TaskTest, LaunchFailureShowsThePosixSpawnAlertOnTheMainThread)
{
    tq::ScopedVirtualLoop loop;
    tq::reportLaunchFailure();
    EXPECT_EQ(log.errors().size(), 1) << "the report itself";
    // The report is logged at once, but the alert waits for the loop; running it adds two lines, 1
    // + 2 = 3.
    loop->runPending();
    const QStringList errors = log.errors();
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[1], "Alert: Vigilon - A basic system capability (posix_spawn) failed - rebooting may fix this problem.");
    EXPECT_EQ(errors[2], "Alert: finished 1000");

    int handled = 0;
    tq::setLaunchFailureHandler([&] { ++handled; });
    tq::reportLaunchFailure();
    // The handler outlives this scope unless removed, and it holds a reference to the local
    // counter.
    tq::setLaunchFailureHandler(nullptr);
    EXPECT_EQ(handled, 1);
    loop->runPending();
    // The handler ran inside the call and took the place of both report and alert, so the log
    // stays at 3 lines.
    EXPECT_EQ(log.errors().size(), 3);
}

// The shut-down ends every program a wait is waiting for, whatever the wait's limit and even
// when the program ignores SIGTERM (SIGKILL after the grace period), stops a wait for the end
// of output that a child of the program holds, and starts no program any more. It cannot be
// undone, so each case runs in a child process of its own.
TEST(ProgramsStop, EveryWaitEndsItsProgramAndNoProgramStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct Case {
        const char *what;
        QStringList steps;
        int wait; // 0 waitUntilExitWithTimeout(3600), 1 waitUntilExit(), 2 waitForEndOfOutput()
    } cases[] = {
        {"a hanging program, a long limit", {"hang"}, 0},
        {"one that ignores SIGTERM", {"ignore-term", "hang"}, 0},
        {"a wait without a limit", {"ignore-term", "hang"}, 1},
        {"a run whose child holds the output", {"spawn-child", "20", "late", "hang"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                std::thread stopper([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    tq::stopAllPrograms();
                });
                bool ended = false;
                tq::Process p;
                if (p.start(helper(c.steps))) {
                    if (c.wait == 0)
                        p.waitUntilExitWithTimeout(3600);
                    else if (c.wait == 1)
                        p.waitUntilExit();
                    else
                        p.waitForEndOfOutput();
                    ended = c.wait == 2 || !p.isRunning();
                }
                stopper.join();
                tq::Process late;
                const bool refused = !late.start(helper({"out", "x"})) && late.errorString() == "the application is stopping";
                std::_Exit(ended && refused ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
