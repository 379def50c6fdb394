#include "support/FileWatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

// What replaces, edits, removes or re-permissions a file. IN_MODIFY is left out on purpose: it
// comes while a writer is still writing, and a half-written file read then looks damaged; the
// writer's close (IN_CLOSE_WRITE) or rename (IN_MOVED_TO) follows. IN_CREATE counts only for a
// symbolic link (a new regular file is empty until its close).
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CREATE
                                 | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void splitPath(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    name = path.mid(slash + 1);
}

bool isSymlink(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

FileWatch::FileWatch(const QByteArray &nativePath) : path_(nativePath)
{
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FileWatch::~FileWatch()
{
    if (inotify_ >= 0)
        ::close(inotify_);
    if (wake_ >= 0)
        ::close(wake_);
}

bool FileWatch::arm()
{
    if (inotify_ < 0)
        return armed_ = false;
    QByteArray folder;
    splitPath(path_, folder, name_);
    const int folderWatch = ::inotify_add_watch(inotify_, folder.constData(), kFolderEvents);
    int targetWatch = -1;
    targetName_.clear();
    if (folderWatch >= 0 && isSymlink(path_)) {
        // An edit of the link's target changes nothing in the link's folder.
        if (char *resolved = ::realpath(path_.constData(), nullptr)) {
            QByteArray targetFolder;
            splitPath(QByteArray(resolved), targetFolder, targetName_);
            std::free(resolved);
            targetWatch = ::inotify_add_watch(inotify_, targetFolder.constData(), kFolderEvents);
        }
    }
    // A folder watched already keeps its number; watches no longer wanted go.
    for (const int old : {folderWatch_, targetWatch_})
        if (old >= 0 && old != folderWatch && old != targetWatch)
            ::inotify_rm_watch(inotify_, old);
    folderWatch_ = folderWatch;
    targetWatch_ = targetWatch;
    return armed_ = folderWatch_ >= 0;
}

void FileWatch::disarm()
{
    for (const int watch : {folderWatch_, targetWatch_})
        if (watch >= 0)
            ::inotify_rm_watch(inotify_, watch);
    folderWatch_ = targetWatch_ = -1;
    armed_ = false;
}

void FileWatch::wake()
{
    const uint64_t one = 1;
    if (wake_ >= 0)
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

bool FileWatch::drain()
{
    bool touched = false;
    bool lost = false;
    bool relink = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                touched = true;
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                if (event->wd == folderWatch_ || event->wd == targetWatch_)
                    lost = touched = true;
                continue;
            }
            const QByteArray name(event->len ? event->name : "");
            const bool ours = event->wd == folderWatch_ && name == name_;
            const bool target = event->wd == targetWatch_ && name == targetName_;
            if (!ours && !target)
                continue;
            if ((event->mask & IN_CREATE) && !isSymlink(path_) && !target)
                continue;
            touched = true;
            // The link itself was replaced or removed: its target may be another file now.
            relink = relink || (ours && (event->mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)));
        }
    }
    if (lost) {
        disarm();
        arm();
    } else if (relink) {
        arm();
    }
    return touched;
}

FileWatch::Outcome FileWatch::wait(Clock::time_point until)
{
    Outcome outcome;
    int timeout = -1;
    if (until != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        timeout = int(std::clamp<long long>(left, 0, INT_MAX));
    }
    if (wake_ < 0 && (timeout < 0 || timeout > 1000))
        timeout = 1000; // without the eventfd a waker is noticed within a second

    pollfd fds[2] = {{wake_, POLLIN, 0}, {armed_ ? inotify_ : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready <= 0)
        return outcome;
    if (fds[0].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        outcome.woken = true;
    }
    if (fds[1].revents & POLLIN)
        outcome.touched = drain();
    return outcome;
}

} // namespace tq
