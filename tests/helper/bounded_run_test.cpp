// How the helper runs the drive tool: no shell, a fixed environment, bounded output and time, the
// opened device handed on under its number.
#include "helper/BoundedRun.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

using tq::helper::runBounded;

TEST(BoundedRun, LimitsAsOneTable)
{
    struct Case {
        const char *what;
        QStringList command;
        // Rows that must not time out get 20 or 60 seconds, so a slow machine does not fail them;
        // the others wait only 0.3 or 0.5.
        double seconds;
        qint64 limit;
        bool timedOut, truncated;
        // Empty when the program was stopped before it ended, by the output limit or by the time
        // limit.
        std::optional<int> exitStatus;
        QByteArray output; // its start
    };
    // The last two rows tell end of output from end of program. A program that closes its output
    // still counts as running, so it times out without a status. A shell that exits 0 at once
    // leaves a sleep holding the output open, so that run times out and still reports status 0.
    const Case cases[] = {
        {"a plain run", {"/bin/echo", "hello"}, 20, 1000, false, false, 0, "hello\n"},
        {"its exit status", {"/bin/sh", "-c", "echo x; exit 3"}, 20, 1000, false, false, 3, "x\n"},
        {"a flood of output", {"/usr/bin/yes", "flood"}, 60, 1000, false, true, std::nullopt, "flood\nflood\n"},
        {"a tool that never ends", {"/bin/sleep", "600"}, 0.3, 1000, true, false, std::nullopt, ""},
        {"one that closes its output and stays", {"/bin/sh", "-c", "exec >&-; sleep 600"}, 0.3, 1000, true, false, std::nullopt, ""},
        {"a child left behind", {"/bin/sh", "-c", "sleep 600 & echo started"}, 0.5, 1000, true, false, 0, "started\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tq::helper::BoundedResult result = runBounded(c.command, -1, c.seconds, c.limit);
        EXPECT_TRUE(result.launched) << result.error.toStdString();
        EXPECT_EQ(result.timedOut, c.timedOut);
        EXPECT_EQ(result.truncated, c.truncated);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_TRUE(result.output.startsWith(c.output)) << result.output.left(100).toStdString();
        EXPECT_LE(result.output.size(), c.limit);
        if (c.truncated) {
            // A cut run is filled to the last byte: at 6 bytes a line, 1000 bytes are 166 lines
            // and 4 bytes of the next.
            EXPECT_EQ(result.output.size(), c.limit);
        }
    }
}

TEST(BoundedRun, NoShellNoInheritedEnvironment)
{
    // Set in this process just before the run, so a child that inherited the environment would
    // print it.
    qputenv("LD_PRELOAD_VIGILON_TEST", "leak");
    const auto env = runBounded({"/usr/bin/env"}, -1, 20, 4096);
    EXPECT_EQ(env.output, QByteArray("PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLC_ALL=C\n"));
    // Words of a shell mean nothing: the program gets them as they are.
    const auto words = runBounded({"/bin/echo", "$(id)", ";", "|", "*"}, -1, 20, 4096);
    EXPECT_EQ(words.output, QByteArray("$(id) ; | *\n"));
    // Only an absolute program is started; a missing one is no launch.
    EXPECT_FALSE(runBounded({"echo", "x"}, -1, 20, 4096).launched);
    EXPECT_FALSE(runBounded({"/nonexistent/smartctl", "-a"}, -1, 20, 4096).launched);
}

TEST(BoundedRun, TheOpenedDescriptorIsHandedOnAndNoOther)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("the device's bytes");
    // The descriptors below are opened separately, so the bytes must leave the buffer of QFile
    // first.
    file.flush();
    // Close-on-exec would shut this one in the child, so the first cat succeeds only if runBounded
    // keeps it open under the same number.
    const int device = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    // This one would survive exec by itself, so the second cat can fail only if runBounded
    // withholds it.
    const int other = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY); // not close-on-exec
    ASSERT_GE(device, 0);
    ASSERT_GE(other, 0);
    const auto read = runBounded({"/bin/cat", QStringLiteral("/dev/fd/%1").arg(device)}, device, 20, 4096);
    EXPECT_EQ(read.output, QByteArray("the device's bytes"));
    const auto leaked = runBounded({"/bin/cat", QStringLiteral("/dev/fd/%1").arg(other)}, device, 20, 4096);
    EXPECT_TRUE(leaked.output.isEmpty());
    EXPECT_NE(leaked.exitStatus, 0);
    ::close(device);
    ::close(other);
}
