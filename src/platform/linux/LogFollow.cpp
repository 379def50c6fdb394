/*
 * Turns inotify events, or the output of a child journalctl, into calls of a callback that carries
 * no text, so the receiver reads the log itself. In both followers a DescriptorWatch calls read(),
 * which drains a non-blocking descriptor and then calls grew_ at most once, however much arrived.
 * JournalFollow goes round a cycle: spawn() starts a child, read() notices its end, and lost() and
 * ended(), both run from timers, reap it and start the next.
 */
#include "platform/linux/LogFollow.h"

#include "support/Log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tq::lnx {

namespace {
QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }
} // namespace

std::unique_ptr<FileFollow> FileFollow::start(const QString &path, std::function<void()> grew)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        tq_log_level(kLogWarning, "Cannot follow the system log %@ (%@): it is read at the scheduled runs only.", path, errnoText());
        return nullptr;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The folder is watched as well because a watch on a file stays with that file, not with its
    // path; only the folder tells that a new one took the name.
    if (::inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        tq_log_level(kLogWarning, "Cannot follow the system log %@ (%@): it is read at the scheduled runs only.", path, errnoText());
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileFollow>(new FileFollow(path, fd, std::move(grew)));
}

FileFollow::FileFollow(const QString &path, int fd, std::function<void()> grew)
    : path_(path), name_(QFile::encodeName(QFileInfo(path).fileName())), fd_(fd), grew_(std::move(grew))
{
    watchFile();
    watch_ = std::make_unique<DescriptorWatch>(fd, DescriptorWatch::Readiness::Read, [this] { read(); });
}

void FileFollow::watchFile()
{
    // A file that is not there yet is watched once its folder says it was created.
    const QByteArray file = QFile::encodeName(path_);
    // Gives -1 while the path does not exist, which read() takes as no watch to remove; the folder
    // watch alone then serves until the name appears.
    fileWatch_ = ::inotify_add_watch(fd_, file.constData(), IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
}

void FileFollow::read()
{
    bool changed = false;
    bool replaced = false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // Tested before the descriptors are compared: an overflow event carries wd -1, which
            // would also equal fileWatch_ while the file is missing.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were dropped: whatever they were, the log is looked at again.
                if (!overflowLogged_)
                    tq_log_level(kLogWarning, "Following the system log %@: too many changes at once; it is read again.", path_);
                overflowLogged_ = true;
                changed = true;
                replaced = true;
                continue;
            }
            if (event->wd == fileWatch_) {
                changed = true;
                // Moved away or deleted (rotated): the new file comes with the folder's event.
                if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED))
                    replaced = true;
            } else if (event->len > 0 && name_ == event->name) {
                changed = true;
                replaced = true;
            }
        }
    }
    // The path is watched anew before grew_ runs, so a line written to the new file while the
    // receiver reads still raises an event. The IN_IGNORED that the removal queues names the old
    // watch and no longer matches fileWatch_.
    if (replaced) {
        if (fileWatch_ >= 0)
            ::inotify_rm_watch(fd_, fileWatch_); // fails harmlessly when the kernel removed it
        watchFile();
    }
    if (changed)
        grew_();
}

JournalFollow::JournalFollow(QString journalctl, std::function<void()> grew, double restartSeconds)
    : journalctl_(std::move(journalctl)), grew_(std::move(grew)), restartSeconds_(restartSeconds)
{
    if (!spawn())
        reap_ = Timer(restartSeconds_, 0, [this] { ended(); });
}

JournalFollow::~JournalFollow()
{
    watch_.reset();
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
    }
}

bool JournalFollow::spawn()
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        tq_log_level(kLogWarning, "Cannot follow the journal (%@).", errnoText());
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard output survives the exec, while both original pipe ends are
    // close-on-exec. The parent closes its write end too, so that the child's exit shows as end of
    // file in read().
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray program = QFile::encodeName(journalctl_);
    // Only what the kernel writes from now on, one short line per message.
    const char *argv[] = {program.constData(), "-k", "-f", "-n", "0", "-q", "-o", "cat", "--no-pager", nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        // posix_spawn returns its error instead of setting errno, which errnoText() reads; it is
        // set after the close, which could overwrite it.
        errno = error;
        tq_log_level(kLogWarning, "Cannot follow the journal with %@ (%@).", journalctl_, errnoText());
        return false;
    }
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    child_ = pid;
    started_ = tq::mainLoop().secondsSinceStart();
    watch_ = std::make_unique<DescriptorWatch>(pipeFds[0], DescriptorWatch::Readiness::Read, [this] { read(); });
    return true;
}

void JournalFollow::read()
{
    char buffer[16384];
    bool data = false;
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(watch_->fd(), buffer, sizeof buffer);
        if (n > 0) {
            data = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a real error; a pipe that is merely empty only ends this round.
        closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (data) {
        // A child that has been following for a while was a recovery: a later loss is logged.
        if (tq::mainLoop().secondsSinceStart() - started_ > 60)
            lossLogged_ = false;
        grew_();
    }
    if (!closed)
        return;
    // The child ended: reaped once this handler is done, started again later (not at once: a
    // journalctl that fails at every start would otherwise be started without pause).
    reap_ = Timer(0, 0, [this] { lost(); });
}

void JournalFollow::lost()
{
    // watch_ holds the lambda that calls read(), so it is destroyed here, after that handler has
    // returned, and not from inside it.
    watch_.reset();
    if (child_ > 0)
        ::waitpid(child_, nullptr, 0);
    child_ = -1;
    // A journalctl that fails at each start is logged once, not at every restart. The flag is
    // cleared only by a child that delivers data more than 60 seconds after its start: printing at
    // 61 seconds clears it, at 59 it does not.
    if (!lossLogged_)
        tq_log_level(kLogWarning, "Following the journal: %@ ended; it is started again in %i seconds, and the journal is read again.",
                     journalctl_, int(restartSeconds_));
    lossLogged_ = true;
    restart_ = Timer(restartSeconds_, 0, [this] { ended(); });
}

void JournalFollow::ended()
{
    // The new child runs with -n 0 and prints nothing older, so the gap is reported here. A failed
    // start only sets the next try and leaves grew_ uncalled.
    if (spawn())
        grew_(); // what was written while no child followed
    else
        reap_ = Timer(restartSeconds_, 0, [this] { ended(); });
}

} // namespace tq::lnx
