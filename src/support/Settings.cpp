// The preferences store. Values live in two hash tables behind one reader-writer lock: reads
// take it shared and copy one QVariant, writes take it exclusively, update the table and note
// the key as changed. A background thread writes the changes out ~0.5 s after the first one and
// watches the file for edits by other processes (inotify on its folder: no wake-up while nothing
// happens; a look every second only while the folder cannot be watched).
//
// Every write to disk is a read-modify-write under an exclusive flock on "<file>.lock": the file
// is read again, only the keys this process changed since its last sync are applied over it,
// and the result replaces the file by rename. So `vigilon-defaults write` and the running
// application never lose each other's keys, and a killed writer leaves the old or the new file.
#include "support/Settings.h"

#include "support/FileIO.h"

#include "support/Environment.h"
#include "support/FileWatch.h"
#include "support/Log.h"
#include "support/SettingsValues.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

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

FileSignature signatureOfPath(const QByteArray &native)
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
thread_local bool t_deferLogging = false;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

enum class FileState { Missing, Good, Damaged, Unreadable };

// The file a write replaces: the path itself, or, where the path is a symbolic link (as
// dotfile managers make), the file it leads to, so that the link stays and its target gets the
// changes. A link that leads nowhere names the file to create.
QByteArray writeTarget(const QByteArray &native)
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
bool isReadOnlyFile(const QByteArray &target)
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

FileRead readOnce(const QByteArray &native)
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
FileRead readFile(const QByteArray &native)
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
QString sizeProblem(const QByteArray &xml)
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
void noteExternalChanges(QStringList &noted, const Table &before, const Table &after, const Table &changes, const Table &pending)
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

void applyChanges(Table &table, const Table &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isValid())
            table.insert(it.key(), it.value());
        else
            table.remove(it.key());
    }
}

Table toTable(const QVariantMap &map)
{
    Table t;
    t.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

QVariantMap toMap(const Table &table)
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

} // namespace

namespace {

std::mutex g_observersMutex;
std::map<quint64, ExternalSettingsObserver> g_observers;
quint64 g_nextObserver = 1;
std::atomic<SettingsStore *> g_shared {nullptr};

// Only the shared store's changes are told: another store of the process (a test's second
// writer) is not the application's settings.
void notifyExternalChanges(SettingsStore *store, const QStringList &keys)
{
    if (store != g_shared.load())
        return;
    std::vector<ExternalSettingsObserver> observers;
    {
        std::lock_guard guard(g_observersMutex);
        for (const auto &entry : g_observers)
            observers.push_back(entry.second);
    }
    for (const ExternalSettingsObserver &observer : observers)
        observer(keys);
}

} // namespace

quint64 observeExternalSettingsChanges(ExternalSettingsObserver observer)
{
    std::lock_guard guard(g_observersMutex);
    const quint64 token = g_nextObserver++;
    g_observers.emplace(token, std::move(observer));
    return token;
}

void stopObservingExternalSettingsChanges(quint64 token)
{
    std::lock_guard guard(g_observersMutex);
    g_observers.erase(token);
}

struct SettingsStore::Impl {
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
            } else if (t_deferLogging) {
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

bool SettingsStore::Impl::sync()
{
    std::vector<LogLine> logs;
    QStringList changed;
    bool ok;
    {
        std::lock_guard guard(syncMutex);
        ok = syncLocked(logs);
        changed.swap(externalChanges);
    }
    // Logging writes into a store (perhaps this one): never while a lock of ours is held.
    deliver(logs);
    if (!changed.isEmpty() && !quiet.load())
        notifyExternalChanges(owner, changed);
    return ok;
}

// A failure that lasts (a read-only folder) is reported once, not at every retry: each report
// is itself a write into the store.
void SettingsStore::Impl::failure(std::vector<LogLine> &logs, const QString &text)
{
    if (!lastWriteFailed)
        logs.push_back({kLogError, text});
    lastWriteFailed = true;
    problem = text;
}

void SettingsStore::Impl::setAside(std::vector<LogLine> &logs, const QString &problem)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString file = QFile::decodeName(writeTarget(nativePath));
    QString target = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = file + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0) {
        this->problem = makeString("Error: the settings file %@ is damaged (%@) and could not be set aside: %@", path, problem,
                                   errnoText(errno));
        logs.push_back({kLogError, this->problem});
        return;
    }
    this->problem = makeString("Error: the settings file %@ is damaged (%@); it was set aside as %@", path, problem, target);
    logs.push_back({kLogError, this->problem});
}

void SettingsStore::Impl::removeLeftovers()
{
    // Temporary files of writers that were killed before their rename. Only called under the
    // exclusive lock, when no other writer can be half-way.
    const QFileInfo info(QFile::decodeName(writeTarget(nativePath)));
    const QDir dir = info.dir();
    const QStringList stale = dir.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : stale)
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
}

// Empty text on success, else why it failed.
QString SettingsStore::Impl::writeFile(const Table &values)
{
    QByteArray xml;
    if (!encodePropertyList(toMap(values), &xml))
        return QStringLiteral("the values could not be encoded");
    if (const QString tooLarge = sizeProblem(xml); !tooLarge.isEmpty())
        return tooLarge;
    const QByteArray target = writeTarget(nativePath);
    QByteArray tmp = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);
    bool ok = ::fchmod(fd, 0600) == 0 && tq::writeAll(fd, xml.constData(), size_t(xml.size())) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tmp.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        return errnoText(error);
    }
    // The rename itself must survive a crash too.
    const QByteArray dirPath = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    const int dirFd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool SettingsStore::Impl::syncLocked(std::vector<LogLine> &logs)
{
    problem.clear();
    Table changes;
    {
        std::unique_lock guard(dataMutex);
        changes.swap(pending);
        dirty.store(false);
    }
    const auto putBack = [&] {
        std::unique_lock guard(dataMutex);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (!pending.contains(it.key()))
                pending.insert(it.key(), it.value());
        }
        if (!pending.isEmpty())
            dirty.store(true);
    };

    if (!changes.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());

    FileLock lock(nativeLockPath);
    bool exclusive = !changes.isEmpty();
    bool locked = lock.acquire(exclusive);
    if (!locked && exclusive) {
        failure(logs, makeString("Error: could not lock the settings file %@: %@", path, errnoText(lock.error())));
        putBack();
        return false;
    }

    for (;;) {
        FileRead disk = readFile(nativePath);
        if (disk.state == FileState::Unreadable) {
            failure(logs, makeString("Error: could not read the settings file %@: %@", path, disk.problem));
            putBack();
            return false;
        }
        if (disk.state == FileState::Damaged && locked && !lock.exclusive()) {
            // Setting the file aside needs the exclusive lock; look again once we hold it.
            lock.release();
            locked = lock.acquire(true);
            continue;
        }

        Table base;
        bool mustWrite = !changes.isEmpty();
        if (disk.state == FileState::Good) {
            base = toTable(disk.values);
        } else if (disk.state == FileState::Damaged) {
            setAside(logs, disk.problem);
            // What this process knows is the best there is: write it back, so that the next
            // start does not begin from nothing.
            std::shared_lock guard(dataMutex);
            base = persistent;
            mustWrite = mustWrite || !base.isEmpty();
        }
        applyChanges(base, changes);

        FileSignature signature = disk.signature;
        if (mustWrite) {
            if (!locked || !lock.exclusive()) {
                lock.release();
                locked = lock.acquire(true);
                if (!locked) {
                    failure(logs, makeString("Error: could not lock the settings file %@: %@", path, errnoText(lock.error())));
                    putBack();
                    return false;
                }
                continue; // the file may have changed while the lock was down
            }
            if (isReadOnlyFile(writeTarget(nativePath))) {
                // Its owner does not want it changed: the values live in memory for this run,
                // changes by others are still picked up, and the reason is said once.
                failure(logs, makeString("Error: the settings file %@ is read-only; changed settings are kept in memory "
                                         "and not stored (make the file writable to store them)", path));
                seen = signature;
                {
                    std::unique_lock guard(dataMutex);
                    persistent = base;
                    applyChanges(persistent, pending);
                    rebuildEffective();
                }
                putBack();
                return false;
            }
            if (!cleanedLeftovers) {
                removeLeftovers();
                cleanedLeftovers = true;
            }
            const QString error = writeFile(base);
            if (!error.isEmpty()) {
                failure(logs, makeString("Error: could not write the settings file %@: %@", path, error));
                putBack();
                return false;
            }
            lastWriteFailed = false;
            signature = signatureOfPath(nativePath);
        }
        seen = signature;

        std::unique_lock guard(dataMutex);
        // What another process changed: keys this process did not change meanwhile whose
        // values differ from those it knew.
        noteExternalChanges(externalChanges, persistent, base, changes, pending);
        persistent = std::move(base);
        // Changes made while the file was being written stay on top until the next sync.
        applyChanges(persistent, pending);
        rebuildEffective();
        return true;
    }
}

void SettingsStore::Impl::run()
{
    std::unique_lock guard(workerMutex);
    bool watching = watch->arm();
    // Changes between the first sync and the watch are looked for once.
    guard.unlock();
    lookAtFile();
    guard.lock();
    Clock::time_point nextPoll = Clock::now() + kPollInterval;
    while (!stopping) {
        const Clock::time_point now = Clock::now();
        Clock::time_point due = Clock::time_point::max();
        if (dirty.load())
            due = std::max(firstChange + flushDelay, retryNotBefore);
        if (now >= due) {
            guard.unlock();
            const bool ok = sync();
            guard.lock();
            if (!ok)
                retryNotBefore = Clock::now() + kRetryAfterFailure;
            continue;
        }
        if (!watching && now >= nextPoll) {
            // The folder may exist by now (the first write creates it).
            watching = watch->arm();
            guard.unlock();
            lookAtFile();
            guard.lock();
            nextPoll = Clock::now() + kPollInterval;
            continue;
        }
        guard.unlock();
        const FileWatch::Outcome outcome = watch->wait(watching ? due : std::min(due, nextPoll));
        if (outcome.touched)
            lookAtFile();
        guard.lock();
        watching = watch->armed();
    }
}

// Reads the file again when it is not the version the last sync saw.
void SettingsStore::Impl::lookAtFile()
{
    bool changed;
    {
        // Under the lock: a sync of this process that is writing now is not taken for a change.
        std::lock_guard s(syncMutex);
        changed = !(signatureOfPath(nativePath) == seen);
    }
    if (changed)
        sync();
}

void SettingsStore::Impl::stopWorker()
{
    {
        std::lock_guard guard(workerMutex);
        if (stopped)
            return;
        stopping = true;
        stopped = true;
        watch->wake();
    }
    if (worker.joinable())
        worker.join();
}

SettingsStore::SettingsStore(const QString &path) : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->path = path;
    d->nativePath = QFile::encodeName(path);
    d->nativeLockPath = d->nativePath + ".lock";
    d->watch = std::make_unique<FileWatch>(d->nativePath);
    d->sync();
    d->loadProblem = d->problem;
    d->worker = std::thread([this] { d->run(); });
}

SettingsStore::~SettingsStore()
{
    d->stopWorker();
    if (d->dirty.load())
        d->sync();
}

QString SettingsStore::path() const
{
    return d->path;
}

QVariant SettingsStore::value(const QString &key) const
{
    std::shared_lock guard(d->dataMutex);
    const auto it = d->effective.constFind(key);
    return it != d->effective.cend() ? it.value() : QVariant();
}

QVariant SettingsStore::persistentValue(const QString &key) const
{
    std::shared_lock guard(d->dataMutex);
    return d->persistent.value(key);
}

QVariantMap SettingsStore::persistentValues() const
{
    std::shared_lock guard(d->dataMutex);
    return toMap(d->persistent);
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    QString problem;
    const QVariant stored = value.isValid() ? storableValue(value, &problem) : QVariant();
    if (value.isValid() && !stored.isValid()) {
        tq_log_level(kLogError, "Error: the value for the settings key %@ cannot be stored: %@", key, problem);
        return;
    }
    bool first;
    {
        std::unique_lock guard(d->dataMutex);
        if (stored.isValid()) {
            d->persistent.insert(key, stored);
            d->effective.insert(key, stored);
        } else {
            d->persistent.remove(key);
            const auto registered = d->registered.constFind(key);
            if (registered != d->registered.cend())
                d->effective.insert(key, registered.value());
            else
                d->effective.remove(key);
        }
        d->pending.insert(key, stored);
        first = !d->dirty.exchange(true);
    }
    if (first)
        d->startFlushClock();
}

void SettingsStore::remove(const QString &key)
{
    setValue(key, QVariant());
}

void SettingsStore::registerDefaults(const QVariantMap &defaults)
{
    Table table;
    table.reserve(defaults.size());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant v = propertyListValue(it.value());
        if (v.isValid())
            table.insert(it.key(), v);
    }
    std::unique_lock guard(d->dataMutex);
    d->registered = std::move(table);
    d->rebuildEffective();
}

QVariantMap SettingsStore::registeredDefaults() const
{
    std::shared_lock guard(d->dataMutex);
    return toMap(d->registered);
}

bool SettingsStore::synchronize()
{
    return d->sync();
}

QString SettingsStore::lastProblem() const
{
    std::lock_guard guard(d->syncMutex);
    return d->problem;
}

QString SettingsStore::loadProblem() const
{
    return d->loadProblem; // written once, before the worker starts
}

void SettingsStore::setFlushDelay(double seconds)
{
    std::lock_guard guard(d->workerMutex);
    d->flushDelay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(0.0, seconds)));
    d->watch->wake();
}

namespace {

std::mutex g_sharedMutex;
std::once_flag g_atExitOnce;

} // namespace

// The shared store is never deleted at exit: loggers may still write into it from static
// destructors. This handler writes what is pending and stops its thread instead.
void SettingsStore::flushSharedAtExit()
{
    SettingsStore *store = g_shared.load();
    if (!store)
        return;
    store->d->quiet.store(true);
    store->d->stopWorker();
    // The folder may be gone (a test's temporary home): then there is nothing to keep.
    if (store->d->dirty.load() && QFileInfo::exists(QFileInfo(store->d->path).absolutePath()))
        store->d->sync();
}

SettingsStore &SettingsStore::shared()
{
    if (SettingsStore *store = g_shared.load(std::memory_order_acquire))
        return *store;
    SettingsStore *store;
    {
        std::lock_guard guard(g_sharedMutex);
        store = g_shared.load();
        if (store)
            return *store;
        t_deferLogging = true;
        store = new SettingsStore(preferencesPathForDomain(appBundleIdentifier()));
        t_deferLogging = false;
        g_shared.store(store, std::memory_order_release);
        std::call_once(g_atExitOnce, [] { std::atexit(flushSharedAtExit); });
    }
    std::vector<LogLine> lines;
    {
        std::lock_guard guard(store->d->syncMutex);
        lines.swap(store->d->deferredLogs);
    }
    store->d->deliver(lines);
    return *store;
}

void SettingsStore::resetShared(std::unique_ptr<SettingsStore> store)
{
    SettingsStore *old;
    {
        std::lock_guard guard(g_sharedMutex);
        old = g_shared.exchange(store.release());
        std::call_once(g_atExitOnce, [] { std::atexit(flushSharedAtExit); });
    }
    delete old; // flushes what it still holds
}

QString configDirectory()
{
    if (const QString folder = filesFolder(); !folder.isEmpty())
        return folder;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores relative paths.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString preferencesPathForDomain(const QString &bundleIdentifier)
{
    return configDirectory() + u'/' + bundleIdentifier + QStringLiteral(".plist");
}

} // namespace tq

// ---- typed accessors -----------------------------------------------------------------------

using tq::SettingsStore;

qint64 defaultInt(const QString &key)
{
    return tq::integerValue(SettingsStore::shared().value(key));
}

void setDefaultInt(const QString &key, qint64 value)
{
    SettingsStore::shared().setValue(key, QVariant(qlonglong(value)));
}

float defaultFloat(const QString &key)
{
    return float(tq::realValue(SettingsStore::shared().value(key)));
}

void setDefaultFloat(const QString &key, float value)
{
    SettingsStore::shared().setValue(key, QVariant(double(value)));
}

QString defaultString(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void setDefaultString(const QString &key, const QString &value)
{
    // A null text is "none", as nil is for the accessors this mirrors: the key is removed.
    SettingsStore::shared().setValue(key, value.isNull() ? QVariant() : QVariant(value));
}

QVariant defaultObject(const QString &key)
{
    return SettingsStore::shared().value(key);
}

void setDefaultObject(const QString &key, const QVariant &value)
{
    SettingsStore::shared().setValue(key, value);
}

QVariantList defaultArray(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

void setDefaultArray(const QString &key, const QVariantList &value)
{
    SettingsStore::shared().setValue(key, QVariant(value));
}

QVariantMap defaultDict(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void setDefaultDict(const QString &key, const QVariantMap &value)
{
    SettingsStore::shared().setValue(key, QVariant(value));
}

QUrl defaultURL(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    if (v.typeId() != QMetaType::QString || v.toString().isEmpty())
        return QUrl();
    return QUrl(v.toString());
}

void setDefaultURL(const QString &key, const QUrl &value)
{
    SettingsStore::shared().setValue(key, value.isEmpty() ? QVariant() : QVariant(value));
}

QDateTime defaultDate(const QString &key)
{
    const QVariant v = SettingsStore::shared().value(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

void setDefaultDate(const QString &key, const QDateTime &value)
{
    SettingsStore::shared().setValue(key, value.isValid() ? QVariant(value) : QVariant());
}

void removeDefault(const QString &key)
{
    SettingsStore::shared().remove(key);
}

void tq_defaults_synchronize()
{
    SettingsStore::shared().synchronize();
}

void tq_defaults_addtoarray(const QString &key, const QVariant &value, int maximum)
{
    QVariantList list = defaultArray(key);
    list.append(value);
    while (list.size() > qMax(0, maximum))
        list.removeFirst();
    setDefaultArray(key, list);
}
