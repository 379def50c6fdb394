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

#include "support/SettingsFile.h"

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

using namespace settingsfile;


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
