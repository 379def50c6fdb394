#include "helper/BoundedRun.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace tq::helper {

namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const std::vector<char *> &argv, char *const envp[], int outWrite, int passFd, const char *directory,
                            pid_t parent)
{
    setpgid(0, 0); // its own group: a time-out ends whatever it started too
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) // the helper ended before the line above
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outWrite, 1) < 0 || dup2(devNull, 2) < 0)
        _exit(127);
    if (passFd >= 0) {
        const int flags = fcntl(passFd, F_GETFD);
        if (flags < 0 || fcntl(passFd, F_SETFD, flags & ~FD_CLOEXEC) < 0)
            _exit(127);
    }
    // Every other descriptor goes: the tool sees the three standard ones and the device.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != passFd)
            close(fd);
    if (chdir(directory) < 0 && chdir("/") < 0)
        _exit(127);
    // The tool in a PID namespace of its own where the kernel allows one: it is the namespace's
    // first process, and when it ends or is killed the kernel kills everything it started, also
    // what left its process group or session. This process stays outside as its parent, passes
    // its exit status on, and takes it along when killed itself (the tool's death signal).
    if (unshare(CLONE_NEWPID) == 0) {
        const pid_t tool = fork();
        if (tool == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execve(argv[0], argv.data(), envp);
            _exit(127);
        }
        if (tool > 0) {
            close(1);
            if (passFd >= 0)
                close(passFd);
            int status = 0;
            while (waitpid(tool, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status))
                _exit(WEXITSTATUS(status));
            // Killed: so is this process, by the same signal, as if it had been the tool.
            signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
            _exit(128 + WTERMSIG(status));
        }
        // No process in the new namespace: the tool runs here as before.
    }
    execve(argv[0], argv.data(), envp);
    _exit(127);
}

} // namespace

BoundedResult runBounded(const QStringList &command, int passFd, double timeLimitSeconds, qint64 outputLimit,
                         const QString &workingDirectory)
{
    BoundedResult result;
    if (command.isEmpty() || !command.first().startsWith(QLatin1Char('/'))) {
        result.error = QStringLiteral("the program is not an absolute path");
        return result;
    }
    // Owns the bytes argv points to, so it must live past the fork. Both are built beforehand
    // because the child may not allocate memory.
    std::vector<QByteArray> encoded;
    for (const QString &argument : command)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    static char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    static char locale[] = "LC_ALL=C";
    char *const envp[] = {path, locale, nullptr};
    const QByteArray directory = QFile::encodeName(workingDirectory);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0)
        execChild(argv, envp, pipeFds[1], passFd, directory.constData(), parent);
    // Otherwise the parent's own write end would keep the pipe open, and read would never report
    // its end.
    close(pipeFds[1]);
    setpgid(pid, pid); // both sides, so that a kill of the group never misses it

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(qint64(timeLimitSeconds * 1000));
    char buffer[65536];
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd entry{pipeFds[0], POLLIN, 0};
        // Waits in slices of at most a second: with 2500 ms left, 1000, 1000 and then about 500,
        // with the deadline looked at before each.
        const int ready = poll(&entry, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the pipe: every holder of the write end has closed it, descendants of
        // the program included.
        if (got <= 0) {
            open = false;
            break;
        }
        // With a limit of 100 and 90 bytes held, room is 10: a read of 25 adds 10 and sets
        // truncated. A read of exactly 10 fills the limit without setting it; only a further byte
        // does.
        const qint64 room = outputLimit - result.output.size();
        if (room > 0)
            result.output.append(buffer, int(std::min<qint64>(room, got)));
        if (got > room) {
            result.truncated = true; // nothing after the limit is used: the program is ended
            break;
        }
    }
    close(pipeFds[0]);
    // A negative number addresses the whole group. The child is not reaped yet, so its number
    // cannot belong to another process.
    if (result.timedOut || result.truncated)
        kill(-pid, SIGKILL);
    // Output closed: the program ends now or soon; one that closed its output and lingers is
    // held to the same deadline.
    int status = 0;
    for (;;) {
        // After a kill the wait may block; otherwise it looks about every 10 ms, so that the
        // deadline still holds.
        const pid_t done = waitpid(pid, &status, result.timedOut || result.truncated ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (done == 0) {
            if (Clock::now() >= deadline) {
                result.timedOut = true;
                kill(-pid, SIGKILL);
                continue;
            }
            usleep(10000);
        }
    }
    result.launched = true;
    // A program ended by a signal fails this test and keeps launched true with no exit status.
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
        if (*result.exitStatus == 127 && result.output.isEmpty()) {
            result.launched = false;
            result.exitStatus.reset();
            result.error = QStringLiteral("the program could not be started");
        }
    }
    return result;
}

} // namespace tq::helper
