/*
 * Runs a small helper program, scripted by a list of steps, through the runAsTask functions and
 * tq::Process, and checks the output, exit status and log lines that come back. A runAsTask call
 * starts, reads and waits in one go and logs its own failures. A tq::Process is configured,
 * started, waited for and then read, and a failed start is left to its caller. The last test stops
 * programs for a whole process, so its cases run in child processes.
 */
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

TEST_F(TaskTest, BothStreamsInOneResult)
{
    const QString out = runAsTask(helper({"out", "to standard output\n", "err", "to standard error\n"}));
    EXPECT_TRUE(out.contains("to standard output\n"));
    EXPECT_TRUE(out.contains("to standard error\n"));
    EXPECT_EQ(out.size(), QString("to standard output\nto standard error\n").size());
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST_F(TaskTest, ExitStatusIsStored)
{
    struct Case {
        QStringList steps;
        int status;
    };
    const Case cases[] = {
        {{"exit", "0"}, 0},
        {{"out", "x", "exit", "3"}, 3},
        {{"crash"}, SIGABRT}, // ended by a signal: its number
    };
    for (const auto &c : cases) {
        // No case expects -1, so a status that is never written fails the comparison.
        int status = -1;
        runAsTaskWithTerminationStatus(helper(c.steps), &status);
        EXPECT_EQ(status, c.status) << c.steps.join(' ').toStdString();
    }
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST_F(TaskTest, MissingExecutableGivesNoneAndOneErrorLine)
{
    // A program that never started has no status: the caller's 42 must survive, and the result is
    // null rather than merely empty.
    int status = 42;
    const QString out = runAsTaskWithTerminationStatus({"/nonexistent/vigilon-missing-tool", "--flag"}, &status);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(status, 42);
    const QStringList errors = log.errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error: got exception ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(" while trying to perform task /nonexistent/vigilon-missing-tool --flag"))
        << errors[0].toStdString();
}

TEST_F(TaskTest, ArgumentSizeWarningAbove200000Characters)
{
    const QString warning = "Error: task argument size approaching or above limit, spawn will fail";
    for (const int total : {200000, 200001}) {
        // "pad" X "pad" Y: two arguments of about 100,000 characters each, as a single argument
        // above 128 KiB is more than Linux passes.
        const int first = 100000;
        // The 6 is the two words "pad", so the arguments after the program path add up to total: 3
        // + 100000 + 3 + 99994 = 200000 gives no warning, and one more character does.
        const QStringList command = helper({"pad", QString(first, 'a'), "pad", QString(total - first - 6, 'b')});
        LogCapture capture;
        EXPECT_FALSE(runAsTask(command).isNull()) << total;
        EXPECT_EQ(capture.errors().count(warning), total > 200000 ? 1 : 0) << total;
    }
}

TEST_F(TaskTest, ProgressGetsEveryChunkOfTheMergedStreams)
{
    QString seen;
    int calls = 0;
    int status = -1;
    const QString out = runAsTaskWithProgressBlock(
        helper({"out", "first\n", "sleep", "0.1", "err", "second\n", "exit", "2"}),
        [&](const QString &chunk) {
            seen += chunk;
            ++calls;
        },
        &status);
    EXPECT_EQ(out, "first\nsecond\n");
    // How many chunks arrive depends on the timing of the reads, so one chunk with both texts is
    // allowed. Joined in order, the chunks must equal the result.
    EXPECT_EQ(seen, out);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(status, 2);
}

TEST_F(TaskTest, OddOutputIsDecodedChunkByChunk)
{
    struct Case {
        const char *name;
        QStringList steps;
        QString text;
        QString errorPrefix; // of the one Error line expected, or empty
    };
    // The raw steps give bytes in hex. In the cut case 41c3 ends in the first byte of "é" and a9
    // follows 0.2 seconds later, so c3 must be held back until then. The literal is split before
    // "B" because a hex escape would take the B as a further digit.
    const Case cases[] = {
        {"NUL bytes", {"raw", "610062"}, QString::fromLatin1("a\0b", 3), {}},
        // "é" arrives in two reads; decoded at the character boundary it stays "é".
        {"character cut between reads", {"raw", "41c3", "sleep", "0.2", "raw", "a942"}, QString::fromUtf8("A\xC3\xA9" "B"), {}},
        {"invalid UTF-8 is lossy", {"raw", "c3a9ff"}, QString::fromUtf8("\xC3\xA9\xEF\xBF\xBD"), "Error: used lossy conversion 4 "},
        {"C1 bytes fall back", {"raw", "6f6b80"}, QString::fromUtf8("ok\xC2\x80"), "Error: used fallback conversion 5 "},
    };
    for (const auto &c : cases) {
        LogCapture capture;
        EXPECT_EQ(runAsTask(helper(c.steps)), c.text) << c.name;
        const QStringList errors = capture.errors();
        if (c.errorPrefix.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1) << c.name;
            EXPECT_TRUE(errors[0].startsWith(c.errorPrefix)) << c.name;
        }
    }
}

TEST_F(TaskTest, RunLastsUntilAChildClosesTheInheritedOutput)
{
    // The spawned child writes "late" after 0.3 seconds. The run must read to the end of output,
    // which comes only when the child has closed its copy of the pipe too.
    const QString out = runAsTask(helper({"out", "early ", "spawn-child", "0.3", "late"}));
    EXPECT_EQ(out, "early late");
}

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
        int wait; // 0 waitUntilExitWithTimeout(3600), 1 waitUntilExit(), 2 runAsTask
    } cases[] = {
        {"a hanging program, a long limit", {"hang"}, 0},
        {"one that ignores SIGTERM", {"ignore-term", "hang"}, 0},
        {"a wait without a limit", {"ignore-term", "hang"}, 1},
        {"a run whose child holds the output", {"spawn-child", "20", "late", "hang"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The child answers through its exit status: 0 needs a wait that came back and a later
        // start that was refused with the given text. The join comes before that start, so the
        // stop has been requested by then. _Exit leaves without running destructors or exit
        // handlers.
        EXPECT_EXIT(
            {
                std::thread stopper([] {
                    // The pause lets the main thread get into its wait, so that the stop meets a
                    // running program.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    tq::stopAllPrograms();
                });
                bool ended = false;
                if (c.wait == 2) {
                    runAsTask(helper(c.steps));
                    ended = true;
                } else {
                    tq::Process p;
                    if (p.start(helper(c.steps))) {
                        if (c.wait == 0)
                            p.waitUntilExitWithTimeout(3600);
                        else
                            p.waitUntilExit();
                        ended = !p.isRunning();
                    }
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
