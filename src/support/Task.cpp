#include "support/Task.h"

#include "support/Alert.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Text.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tq {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTerminationRepeat = 50ms; // SIGTERM again after this long
constexpr auto kTerminationGrace = 2s;    // SIGTERMs before the SIGKILL
constexpr auto kKillWait = 2s;            // after the SIGKILL, before giving up waiting
constexpr qsizetype kReadSize = 64 * 1024;

QString errnoText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

int msUntil(Clock::time_point when)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<qint64>(ms, 0, INT_MAX));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The shut-down's wake-up: a pipe whose read end turns readable for good when the application
// stops, so that every wait sleeping in poll() wakes and ends its program.
struct StopSignal {
    std::atomic<bool> requested {false};
    int fds[2] = {-1, -1};
    StopSignal()
    {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
};

StopSignal &stopSignal()
{
    static StopSignal s;
    return s;
}

} // namespace

void stopAllPrograms()
{
    StopSignal &s = stopSignal();
    if (s.requested.exchange(true))
        return;
    const char byte = 1;
    if (s.fds[1] >= 0)
        [[maybe_unused]] const ssize_t n = ::write(s.fds[1], &byte, 1);
}

bool programsStopped()
{
    return stopSignal().requested.load();
}

struct Process::Impl {
    StandardError errorMode = StandardError::Separate;
    QString workingDirectory;
    std::function<void(Channel, const QByteArray &)> handler;

    QString error;
    pid_t pid = 0;
    // A pidfd is readable once the program has ended, so a wait can sleep in poll() on it and
    // the pipes together; signals sent through it cannot hit a recycled process number.
    int pidfd = -1;
    int pipes[2] = {-1, -1}; // read ends: standard output, standard error
    QByteArray collected[2];
    qint64 outputLimit = 0;
    bool truncated = false;
    bool exited = false;
    bool statusKnown = false;
    int waitStatus = 0;

    ~Impl()
    {
        closeFd(pipes[0]);
        closeFd(pipes[1]);
        closeFd(pidfd);
        reap();
        if (pid > 0 && !exited) {
            const pid_t child = pid;
            std::thread([child] {
                while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }

    // Collects the exit status if the program has ended; the only place that reaps, so pid
    // stays ours (at worst a zombie) while exited is false.
    void reap()
    {
        if (pid <= 0 || exited)
            return;
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exited = true;
            statusKnown = true;
            waitStatus = status;
        } else if (r < 0 && errno != EINTR) {
            // ECHILD: someone else reaped it (SIGCHLD ignored); it has ended, status unknown.
            exited = true;
        }
    }

    void sendSignal(int sig)
    {
        reap();
        if (pid <= 0 || exited)
            return;
#ifdef SYS_pidfd_send_signal
        if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0)
            return;
#endif
        ::kill(pid, sig);
    }

    void deliver(int channel, const QByteArray &bytes)
    {
        if (handler) {
            handler(channel == 0 ? Channel::StandardOutput : Channel::StandardError, bytes);
        } else if (outputLimit > 0 && collected[channel].size() + bytes.size() > outputLimit) {
            collected[channel].append(bytes.first(qMax<qsizetype>(0, outputLimit - collected[channel].size())));
            truncated = true;
        } else {
            collected[channel].append(bytes);
        }
    }

    // One read; false at the end of the stream (the pipe is then closed) or when nothing waits.
    bool readOnce(int channel)
    {
        QByteArray buffer(kReadSize, Qt::Uninitialized);
        const ssize_t n = ::read(pipes[channel], buffer.data(), size_t(buffer.size()));
        if (n > 0) {
            buffer.truncate(n);
            deliver(channel, buffer);
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return false;
        closeFd(pipes[channel]);
        return false;
    }

    // Sleeps in poll() until a pipe has something, the program ends or timeoutMs (-1: no
    // limit) passes, then reads once from each ready pipe.
    void pump(int timeoutMs)
    {
        pollfd fds[4];
        int channelOf[4];
        nfds_t count = 0;
        // Until the shut-down, it wakes the wait; after it, the wait escalates on its own clock.
        const int stopFd = stopSignal().fds[0];
        if (stopFd >= 0 && !programsStopped()) {
            fds[count] = {stopFd, POLLIN, 0};
            channelOf[count++] = -2;
        }
        for (int channel = 0; channel < 2; ++channel) {
            if (pipes[channel] >= 0) {
                fds[count] = {pipes[channel], POLLIN, 0};
                channelOf[count++] = channel;
            }
        }
        if (pidfd >= 0 && !exited) {
            fds[count] = {pidfd, POLLIN, 0};
            channelOf[count++] = -1;
        }
        if (count == 0 && timeoutMs < 0)
            return;
        if (::poll(count ? fds : nullptr, count, timeoutMs) <= 0)
            return;
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (channelOf[i] >= 0) {
                readOnce(channelOf[i]);
            } else if (channelOf[i] == -2) {
                continue;
            } else {
                reap();
                closeFd(pidfd); // readable for good now; kill() is safe until we reap
            }
        }
    }

    // Reads everything that waits in the pipes now, without blocking.
    void drain()
    {
        for (int channel = 0; channel < 2; ++channel)
            while (pipes[channel] >= 0 && readOnce(channel)) {
            }
    }

    // Without a pidfd nothing wakes poll() when the program ends, so waits look every 0.05 s.
    int capped(int timeoutMs) const
    {
        if (pidfd >= 0 || exited)
            return timeoutMs;
        const int tick = int(std::chrono::milliseconds(kTerminationRepeat).count());
        return timeoutMs < 0 ? tick : qMin(timeoutMs, tick);
    }
};

Process::Process() : d(std::make_unique<Impl>()) {}

Process::~Process() = default;

void Process::setStandardError(StandardError mode)
{
    d->errorMode = mode;
}

void Process::setWorkingDirectory(const QString &path)
{
    d->workingDirectory = path;
}

void Process::setOutputHandler(std::function<void(Channel, const QByteArray &)> handler)
{
    d->handler = std::move(handler);
}

bool Process::start(const QStringList &command)
{
    if (d->pid > 0) {
        d->error = QStringLiteral("the process was already started");
        return false;
    }
    if (command.isEmpty() || command.first().isEmpty()) {
        d->error = QStringLiteral("no executable given");
        return false;
    }
    if (programsStopped()) {
        d->error = QStringLiteral("the application is stopping");
        return false;
    }

    QByteArrayList encoded;
    for (const QString &argument : command)
        encoded.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Close-on-exec everywhere: a program started at the same time from another thread must
    // not inherit our write ends, or our readers would not see the end of the stream.
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    const bool separate = d->errorMode == StandardError::Separate;
    if (::pipe2(out, O_CLOEXEC) != 0 || (separate && ::pipe2(err, O_CLOEXEC) != 0)) {
        d->error = QStringLiteral("pipe: ") + errnoText(errno);
        for (int &fd : out)
            closeFd(fd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    switch (d->errorMode) {
    case StandardError::Separate:
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        break;
    case StandardError::Merged:
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        break;
    case StandardError::Inherit:
        break;
    case StandardError::Discard:
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    }
    const QByteArray directory = QFile::encodeName(d->workingDirectory);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors some library opened without close-on-exec stay out of the program too.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    // The program starts with default signal handling and nothing blocked, whatever this
    // thread blocks or this application ignores (an ignored SIGPIPE would be inherited).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(out[1]);
    closeFd(err[1]);
    if (rc != 0) {
        d->error = QStringLiteral("posix_spawn: ") + errnoText(rc);
        closeFd(out[0]);
        closeFd(err[0]);
        return false;
    }

    d->pid = pid;
    d->pipes[0] = out[0];
    d->pipes[1] = err[0];
    for (int fd : d->pipes)
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
    d->pidfd = int(::syscall(SYS_pidfd_open, pid, 0)); // -1 on old kernels: 0.05 s polling
#endif
    return true;
}

void Process::setOutputLimit(qint64 bytes)
{
    d->outputLimit = qMax<qint64>(0, bytes);
}

bool Process::outputTruncated() const
{
    return d->truncated;
}

QString Process::errorString() const
{
    return d->error;
}

qint64 Process::pid() const
{
    return d->pid;
}

bool Process::isRunning()
{
    d->reap();
    return d->pid > 0 && !d->exited;
}

std::optional<int> Process::exitStatus() const
{
    if (!d->statusKnown)
        return std::nullopt;
    if (WIFSIGNALED(d->waitStatus))
        return WTERMSIG(d->waitStatus);
    return WEXITSTATUS(d->waitStatus);
}

Process::TerminationReason Process::terminationReason() const
{
    return d->statusKnown && WIFSIGNALED(d->waitStatus) ? TerminationReason::Signal : TerminationReason::Exit;
}

bool Process::waitUntilExitWithTimeout(double limit)
{
    if (!isRunning())
        return false;
    const auto start = Clock::now();
    auto deadline = std::isfinite(limit) && limit < 1e9
                              ? start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(qMax(limit, 0.0)))
                              : Clock::time_point::max();
    bool terminationRequested = false;
    Clock::time_point graceEnd, nextTerm, giveUp;
    bool killed = false;
    while (isRunning()) {
        const auto now = Clock::now();
        if (programsStopped() && deadline > now)
            deadline = now;
        Clock::time_point next = deadline;
        if (now >= deadline) {
            if (!terminationRequested) {
                terminationRequested = true;
                graceEnd = now + kTerminationGrace;
                nextTerm = now;
            }
            if (now < graceEnd) {
                if (now >= nextTerm) {
                    d->sendSignal(SIGTERM);
                    nextTerm = now + kTerminationRepeat;
                }
                next = qMin(nextTerm, graceEnd);
            } else if (!killed) {
                d->sendSignal(SIGKILL);
                killed = true;
                giveUp = now + kKillWait;
                next = giveUp;
            } else if (now >= giveUp) {
                break;
            } else {
                next = giveUp;
            }
        }
        d->pump(d->capped(next == Clock::time_point::max() ? -1 : msUntil(next)));
    }
    return terminationRequested;
}

void Process::waitUntilExit()
{
    while (isRunning() && !programsStopped())
        d->pump(d->capped(-1));
    if (isRunning())
        waitUntilExitWithTimeout(0);
}

bool Process::waitForExit(double limit)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(qMax(limit, 0.0)));
    while (isRunning() && Clock::now() < deadline && !programsStopped())
        d->pump(d->capped(msUntil(deadline)));
    return !isRunning();
}

void Process::waitForEndOfOutput()
{
    while ((d->pipes[0] >= 0 || d->pipes[1] >= 0) && !programsStopped())
        d->pump(-1);
    if (programsStopped()) {
        // The program is ended; a child of it that holds the pipes is not waited for.
        waitUntilExitWithTimeout(0);
        d->drain();
    }
}

void Process::terminate()
{
    d->sendSignal(SIGTERM);
}

QByteArray Process::readAll()
{
    d->drain();
    return std::exchange(d->collected[0], QByteArray());
}

QByteArray Process::readAllStandardError()
{
    d->drain();
    return std::exchange(d->collected[1], QByteArray());
}

// ---- Launch failure -----------------------------------------------------------------------

namespace {

std::mutex launchFailureMutex;
std::function<void()> launchFailureHandler;

void defaultLaunchFailure()
{
    tq_log_level(kLogError, "Error: an external program could not be started, telling the user");
    dispatch_async_main([] { alertPresenter().alertAppTitled(launchFailureAlertText(), {QStringLiteral("OK")}); });
}

} // namespace

QString launchFailureAlertText()
{
    return localized(QStringLiteral("A basic system capability (posix_spawn) failed - rebooting may fix this problem."));
}

void setLaunchFailureHandler(std::function<void()> handler)
{
    const std::lock_guard lock(launchFailureMutex);
    launchFailureHandler = std::move(handler);
}

void reportLaunchFailure()
{
    std::function<void()> handler;
    {
        const std::lock_guard lock(launchFailureMutex);
        handler = launchFailureHandler;
    }
    if (handler)
        handler();
    else
        defaultLaunchFailure();
}

} // namespace tq
