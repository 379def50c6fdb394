// The settings store's insides, for the store alone (support/Settings.cpp): what identifies one
// version of its file, reading it once and with its retries, the lock file, the tables and how
// the changes of others are noted, the store's reader-writer lock, and its state.
#pragma once

#include "support/FileIO.h"
#include "support/FileWatch.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq::settingsfile {

using Clock = std::chrono::steady_clock;
using Table = QHash<QString, QVariant>;

// How often the file is looked at while its folder cannot be watched.
constexpr auto kPollInterval = std::chrono::milliseconds(1000);
// Real settings files hold kilobytes (the longest lists are the history's names); a file far
// beyond that is not read, so that it cannot take the memory and the start-up time of the
// monitor. The values then live in memory only.
constexpr off_t kMaxFileBytes = off_t(16) << 20;
// After a failed write the worker waits this long before it tries again, so that a read-only
// folder does not turn into a busy loop of failures (each of which logs, and so writes).
constexpr auto kRetryAfterFailure = std::chrono::seconds(30);

// What identifies one version of the file: a rename brings a new inode, an edit in place a new
// size or modification time.
struct FileSignature {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};

    static FileSignature of(const struct stat &st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileSignature &o) const
    {
        if (exists != o.exists)
            return false;
        if (!exists)
            return true;
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
            && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

inline FileSignature signatureOfPath(const QByteArray &native)
{
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return {};
    return FileSignature::of(st);
}

struct LogLine {
    int level;
    QString text;
};

// While the shared store is being built, its own messages wait: logging writes into the shared
// store, which does not exist yet.
inline thread_local bool t_deferLogging = false;

inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

enum class FileState { Missing, Good, Damaged, Unreadable };

// The file a write replaces: the path itself, or, where the path is a symbolic link (as
// dotfile managers make), the file it leads to, so that the link stays and its target gets the
// changes. A link that leads nowhere names the file to create.
inline QByteArray writeTarget(const QByteArray &native)
{
    QByteArray path = native;
    for (int hop = 0; hop < 40; ++hop) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer - 1);
        if (n < 0)
            return path;
        QByteArray target(buffer, qsizetype(n));
        if (!target.startsWith('/'))
            target = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()) + '/' + target;
        path = target;
    }
    return path;
}

// A file its owner made read-only (write bit cleared) is respected, even by root.
inline bool isReadOnlyFile(const QByteArray &target)
{
    struct stat st {};
    return ::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

struct FileRead {
    FileState state = FileState::Missing;
    QVariantMap values;
    QString problem; // why it is damaged or unreadable
    QByteArray bytes;
    FileSignature signature;
};

inline FileRead readOnce(const QByteArray &native)
{
    FileRead r;
    // Without blocking: a named pipe at the path must not stop the store.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            r.state = FileState::Unreadable;
            r.problem = errnoText(errno);
        }
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.state = FileState::Unreadable;
        r.problem = errnoText(errno);
        ::close(fd);
        return r;
    }
    r.signature = FileSignature::of(st);
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        r.state = FileState::Unreadable;
        r.problem = S_ISDIR(st.st_mode)   ? QStringLiteral("it is a folder, not a file")
                    : !S_ISREG(st.st_mode) ? QStringLiteral("it is not a regular file")
                                           : QStringLiteral("it holds %1 bytes, more than the %2 MiB a settings file may have")
                                                 .arg(qint64(st.st_size))
                                                 .arg(kMaxFileBytes >> 20);
        ::close(fd);
        return r;
    }
    r.bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < r.bytes.size()) {
        const ssize_t n = ::read(fd, r.bytes.data() + done, size_t(r.bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    r.bytes.truncate(done);
    QString why;
    if (decodePropertyList(r.bytes, &r.values, &why)) {
        r.state = FileState::Good;
    } else {
        r.state = FileState::Damaged;
        r.problem = why;
    }
    return r;
}

// An editor that writes the file in place (without our lock) can be caught half-way; a damaged
// read is only believed when the file stays the same for a moment.
inline FileRead readFile(const QByteArray &native)
{
    FileRead r = readOnce(native);
    for (int attempt = 0; attempt < 5 && r.state == FileState::Damaged; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FileRead again = readOnce(native);
        const bool unchanged = again.state == FileState::Damaged && again.bytes == r.bytes;
        r = std::move(again);
        if (unchanged)
            break;
    }
    return r;
}

class FileLock {
public:
    FileLock(const QByteArray &path) : path_(path) {}
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // False when the lock file cannot be opened (no folder yet, no permission).
    bool acquire(bool exclusive)
    {
        if (fd_ < 0)
            fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                return false;
            }
        }
        exclusive_ = exclusive;
        return true;
    }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing drops the flock
        fd_ = -1;
        exclusive_ = false;
    }
    bool exclusive() const { return fd_ >= 0 && exclusive_; }
    int error() const { return error_; }

private:
    QByteArray path_;
    int fd_ = -1;
    bool exclusive_ = false;
    int error_ = 0;
};

// Why an encoded file is not written: it would be larger than the store reads back.
inline QString sizeProblem(const QByteArray &xml)
{
    if (xml.size() <= kMaxFileBytes)
        return {};
    return QStringLiteral("the settings would take %1 bytes, more than the %2 MiB a settings file may have; the file is left as it was")
        .arg(xml.size())
        .arg(kMaxFileBytes >> 20);
}

// Adds to noted the keys whose values another process changed: those this process did not
// change meanwhile (changes, pending) whose values differ between before and after. Each key
// once, in linear time however many there are.
inline void noteExternalChanges(QStringList &noted, const Table &before, const Table &after, const Table &changes, const Table &pending)
{
    QSet<QString> known(noted.cbegin(), noted.cend());
    const auto note = [&](const QString &key) {
        if (!changes.contains(key) && !pending.contains(key) && before.value(key) != after.value(key) && !known.contains(key)) {
            known.insert(key);
            noted.append(key);
        }
    };
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        note(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        note(it.key());
}

inline void applyChanges(Table &table, const Table &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isValid())
            table.insert(it.key(), it.value());
        else
            table.remove(it.key());
    }
}

inline Table toTable(const QVariantMap &map)
{
    Table t;
    t.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

inline QVariantMap toMap(const Table &table)
{
    QVariantMap m;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// A reader-writer lock for data that is read far more often than written: each reader thread
// takes the lock of its own slot (its own cache line), so readers on different cores never
// touch a shared line; a writer takes all slots. Reads cost one uncontended lock, writes a few
// hundred nanoseconds.
class ReadMostlyMutex {
public:
    void lock_shared() { slots_[slotOfThisThread()].mutex.lock_shared(); }
    void unlock_shared() { slots_[slotOfThisThread()].mutex.unlock_shared(); }
    void lock()
    {
        for (Slot &slot : slots_)
            slot.mutex.lock();
    }
    void unlock()
    {
        for (Slot &slot : slots_)
            slot.mutex.unlock();
    }

private:
    static constexpr int kSlots = 8;
    struct alignas(64) Slot {
        std::shared_mutex mutex;
    };
    static int slotOfThisThread()
    {
        static std::atomic<int> next {0};
        thread_local const int slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return slot;
    }
    Slot slots_[kSlots];
};

} // namespace tq::settingsfile

namespace tq {

// The store's state: its tables, its file and its background writer (support/Settings.cpp).
struct SettingsStore::Impl {
    using Clock = settingsfile::Clock;
    using FileSignature = settingsfile::FileSignature;
    using LogLine = settingsfile::LogLine;
    using ReadMostlyMutex = settingsfile::ReadMostlyMutex;
    using Table = settingsfile::Table;

    QString path;
    QByteArray nativePath;
    QByteArray nativeLockPath;

    // The two layers, what a read sees (registered overlaid with persistent, so that a read is
    // one lookup), and the keys changed since the last sync (an invalid value: removed).
    mutable ReadMostlyMutex dataMutex;
    Table persistent;
    Table registered;
    Table effective;
    Table pending;
    // Set with pending (under dataMutex); read by the worker without it.
    std::atomic<bool> dirty {false};

    SettingsStore *owner = nullptr;

    // One sync at a time; the fields below belong to it.
    std::mutex syncMutex;
    // Keys whose values the last read of the file brought in from another process.
    QStringList externalChanges;
    FileSignature seen;
    bool cleanedLeftovers = false;
    bool lastWriteFailed = false;
    QString problem; // of the latest sync: what went wrong, or that the file was set aside
    QString loadProblem; // of the first sync, at construction

    // The background writer and watcher.
    std::mutex workerMutex;
    std::unique_ptr<FileWatch> watch; // wakes the worker: a change of the file, wake()
    bool stopping = false;
    bool stopped = false;
    Clock::time_point firstChange;
    Clock::time_point retryNotBefore;
    std::chrono::nanoseconds flushDelay = std::chrono::milliseconds(500);
    std::thread worker;

    // At process exit nothing can be logged any more: messages go to standard error.
    std::atomic<bool> quiet {false};
    std::vector<LogLine> deferredLogs;

    // With dataMutex held exclusively.
    void rebuildEffective()
    {
        effective = registered;
        for (auto it = persistent.cbegin(); it != persistent.cend(); ++it)
            effective.insert(it.key(), it.value());
    }

    void deliver(std::vector<LogLine> &lines)
    {
        for (const LogLine &line : lines) {
            if (quiet.load()) {
                const QByteArray text = line.text.toLocal8Bit();
                std::fprintf(stderr, "vigilon settings: %s\n", text.constData());
            } else if (settingsfile::t_deferLogging) {
                deferredLogs.push_back(line);
            } else {
                tq_log_message(line.level, line.text);
            }
        }
        lines.clear();
    }

    // Called without dataMutex: the worker takes workerMutex first, so the order is never
    // the other way round.
    void startFlushClock()
    {
        std::lock_guard guard(workerMutex);
        firstChange = Clock::now();
        watch->wake();
    }

    bool sync();
    bool syncLocked(std::vector<LogLine> &logs);
    void failure(std::vector<LogLine> &logs, const QString &text);
    QString writeFile(const Table &values);
    void setAside(std::vector<LogLine> &logs, const QString &problem);
    void removeLeftovers();
    void run();
    void lookAtFile();
    void stopWorker();
};

} // namespace tq
