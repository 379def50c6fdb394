// How the helper runs the drive tool: no shell, a fixed environment, bounded output and time, the
// opened device handed on under its number.
#include "helper/BoundedRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using tq::helper::runBounded;

namespace {

// Whether this process may give a child a PID namespace of its own (root with CAP_SYS_ADMIN,
// outside a container that forbids it): then what a tool starts ends with it.
bool pidNamespaces()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWPID) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(BoundedRun, LimitsAsOneTable)
{
    struct Case {
        const char *what;
        QStringList command;
        double seconds;
        qint64 limit;
        bool timedOut, truncated;
        std::optional<int> exitStatus;
        QByteArray output; // its start
    };
    const Case cases[] = {
        {"a plain run", {"/bin/echo", "hello"}, 20, 1000, false, false, 0, "hello\n"},
        {"its exit status", {"/bin/sh", "-c", "echo x; exit 3"}, 20, 1000, false, false, 3, "x\n"},
        {"a flood of output", {"/usr/bin/yes", "flood"}, 60, 1000, false, true, std::nullopt, "flood\nflood\n"},
        {"a tool that never ends", {"/bin/sleep", "600"}, 0.3, 1000, true, false, std::nullopt, ""},
        {"one that closes its output and stays", {"/bin/sh", "-c", "exec >&-; sleep 600"}, 0.3, 1000, true, false, std::nullopt, ""},
        // Ended with the tool in a namespace of its own, else holding the output open until the limit
        // (a limit of seconds, so that a loaded machine still starts the shell within it).
        {"a child left behind", {"/bin/sh", "-c", "sleep 600 & echo started"}, 5, 1000, !pidNamespaces(), false, 0, "started\n"},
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

// A tool that starts a child in a session of its own (out of its process group): at the time
// limit that child ends with it, where the kernel gives the tool a PID namespace of its own.
TEST(BoundedRun, WhatTheToolStartedInASessionOfItsOwnEndsWithIt)
{
    if (!pidNamespaces())
        GTEST_SKIP() << "no PID namespace for the tool here";
    // A mark no other process has: the sleep's own argument.
    const QString mark = QStringLiteral("600.%1").arg(::getpid());
    const QString script = QStringLiteral("setsid /bin/sleep %1 & echo started; exec /bin/sleep 600").arg(mark);
    const tq::helper::BoundedResult result = runBounded({"/bin/sh", "-c", script}, -1, 1.0, 1000);
    EXPECT_TRUE(result.timedOut);
    // The processes with the mark (a zombie has no command line any more).
    const auto marked = [&mark] {
        QList<pid_t> found;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QByteArray("\0", 1) + mark.toLatin1()))
                found.append(pid_t(pid.toInt()));
        }
        return found;
    };
    bool gone = false;
    for (int k = 0; k < 100 && !gone; ++k) {
        gone = marked().isEmpty();
        if (!gone)
            QThread::msleep(20);
    }
    for (const pid_t pid : marked())
        ::kill(pid, SIGKILL); // leave nothing behind
    EXPECT_TRUE(gone) << "the child in its own session outlived the time limit";
}
