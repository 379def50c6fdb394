// Opening the history database: the folder checks, the integrity check, the refresh of the
// backup, and the recovery from a damaged file (the backup first, else a new empty database).
//
// Space: new files are made with auto_vacuum=INCREMENTAL, so that the pages a purge frees go
// back to the file system (HistoryPurge.cpp); a file of an earlier version is converted once.
//
// Journal: SQLite's rollback journal (journal_mode=DELETE) with synchronous=EXTRA. A transaction
// is committed when its journal is deleted, and EXTRA syncs the folder after that deletion, so a
// saved transaction survives a crash or a power cut; a crash during a save leaves a hot journal
// that SQLite rolls back at the next open, so nothing half-written is ever read. A write-ahead
// log would be as safe with synchronous=FULL, but needs shared memory beside the file (which fails
// on network home folders) and keeps saved entries outside the database file until a checkpoint;
// with one small transaction per check run its speed buys nothing here.
#include "history/HistoryStoreImpl.h"

#include "support/Alert.h"
#include "support/FileIO.h"
#include "support/Log.h"
#include "support/Loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kDatabaseName = "Vigilon.storedata2";
constexpr const char *kBackupSuffix = ".bak";
constexpr const char *kDamagedSuffix = ".damaged";
constexpr const char *kLegacyName = "Vigilon.storedata";
// "Vigl": marks the file as this application's history database.
constexpr qint64 kApplicationId = 0x5669676C;
constexpr qint64 kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

// The empty suffix stands for the database file itself, so a loop over this list handles the
// database together with its companions. They must move or go together: SQLite could roll a
// leftover journal into a different database placed at the same path.
const char *const kSidecars[] = {"", "-journal", "-wal", "-shm"};

// The message goes in as an argument, not as the format, so a percent sign in a path is not read
// as a placeholder.
void presentError(const QString &message)
{
    tq_log_level(kLogError, "%@", message);
    tq::alertPresenter().alertAppTitled(message, {});
}

// The local day of a moment in milliseconds: local_day(time).
void localDayFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    // The pointer is the localDays member that prepareStatements registered, so the table of
    // midnights must outlive the connection.
    auto *days = static_cast<history::LocalDays *>(sqlite3_user_data(context));
    sqlite3_result_int64(context, days->dayOf(sqlite3_value_int64(argv[0])));
}

// On Linux a new or renamed file is sure to survive a power cut only once its folder is synced
// too. This is best effort: a folder that cannot be opened is passed over and the caller is not
// told.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : kSidecars)
        QFile::remove(path + QLatin1String(suffix));
}

// The damaged database and its journal go aside under one name (the latest damage only), so
// that nothing is destroyed that a person might still want to rescue.
void setAside(const QString &path, const QString &aside)
{
    // The older set goes first. Otherwise a journal from earlier damage could end up beside the
    // newly set aside database, if that one has no journal of its own.
    for (const char *suffix : kSidecars)
        QFile::remove(aside + QLatin1String(suffix));
    for (const char *suffix : kSidecars) {
        const QString from = path + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        const QString to = aside + QLatin1String(suffix);
        // The path has to be free for the restored or new database, so a file that cannot be
        // renamed is deleted instead.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            tq_log_level(kLogError, "History: could not set %@ aside (%s); deleting it", from, std::strerror(errno));
            QFile::remove(from);
        }
    }
}

} // namespace

namespace history {

// Rebuilds the table of local midnights to reach 32 days to each side of the moment, without
// giving up days already covered. The table has no gaps, so an index plus firstDay_ is the day
// number. With days 100 to 164 covered, a moment on day 200 gives first = min(168, 100) = 100 and
// last = max(232, 164) = 232, and the days between are filled in as well.
void LocalDays::cover(qint64 ms)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
    qint64 first = date.toJulianDay() - 32;
    qint64 last = date.toJulianDay() + 32; // starts_ reaches one day past the last day covered
    if (!starts_.empty()) {
        first = std::min(first, firstDay_);
        last = std::max(last, firstDay_ + qint64(starts_.size()) - 1);
    }
    std::vector<qint64> starts;
    starts.reserve(size_t(last - first + 1));
    // Each midnight is asked of Qt instead of adding 24 hours, because a local day can last 23 or
    // 25 hours when the clocks change.
    for (qint64 day = first; day <= last; ++day)
        starts.push_back(QDate::fromJulianDay(day).startOfDay().toMSecsSinceEpoch());
    starts_ = std::move(starts);
    firstDay_ = first;
}

// Returns the Julian day number of the local date. The table grows on demand, so the call can
// change the object, and later moments in the covered span need just a binary search.
qint64 LocalDays::dayOf(qint64 ms)
{
    // Moments no clock of this program wrote (a hand-edited file): grouped by UTC day, without
    // growing the table of midnights across millennia.
    constexpr qint64 kEarliest = -2208988800000LL; // 1900-01-01
    constexpr qint64 kLatest = 32503680000000LL;   // 3000-01-01
    // Division truncates towards zero, so negative moments are shifted to round down. One
    // millisecond before 1900, -2208988800001, gives -2208988800000 / 86400000 - 1 = -25568, thus
    // day 2415020, the last of 1899.
    if (ms < kEarliest || ms >= kLatest)
        return 2440588 + (ms >= 0 ? ms / 86400000 : (ms + 1) / 86400000 - 1); // 2440588: 1970-01-01
    // The last midnight serves just as the end of the day before it, so a moment at or after it
    // needs a larger table. Once this has passed, the search below finds neither the first entry
    // nor the end.
    if (starts_.empty() || ms < starts_.front() || ms >= starts_.back())
        cover(ms);
    // Finds the first midnight after the moment; the day wanted is the one before. With firstDay_
    // 100 and a moment on day 101, it points at index 2, and 100 + 2 - 1 = 101. A moment exactly
    // at midnight belongs to the day that starts there.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), ms);
    return firstDay_ + qint64(next - starts_.begin()) - 1;
}

} // namespace history

using history::execute;
using history::sqliteError;

QString HistoryStore::Impl::databasePath() const { return QDir(folder).filePath(QLatin1String(kDatabaseName)); }
QString HistoryStore::Impl::backupPath() const { return databasePath() + QLatin1String(kBackupSuffix); }
QString HistoryStore::Impl::damagedPath() const { return databasePath() + QLatin1String(kDamagedSuffix); }
QString HistoryStore::Impl::legacyPath() const { return QDir(folder).filePath(QLatin1String(kLegacyName)); }

void HistoryStore::Impl::close()
{
    // Statements are emptied before the connection closes, since sqlite3_close_v2 keeps a
    // connection alive while statements on it are not finalised, and the callers go on to move or
    // delete the file.
    for (history::Statement *s : {&insert, &fetchRange, &fetchLast, &fetchNewest, &anyEntry, &countPerKind,
                                  &begin, &commit, &rollback, &erase, &compress})
        *s = history::Statement();
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

// Compiles the fixed statements against the current connection. This is also the test of the
// layout: a table "entry" that lacks a column used here makes it fail. Statements compiled before
// a failure stay, so the caller must close(). Compiling writes nothing, which is why the read-only
// opening can use it too.
bool HistoryStore::Impl::prepareStatements(QString *failure)
{
    insert = history::Statement(db, "INSERT INTO entry(kind, name, value, time) VALUES(?1, ?2, ?3, ?4)");
    // BETWEEN includes both ends. Entries with the same time are ordered by id, so that the order
    // is the same at each fetch; the two queries for the newest entries break ties the same way,
    // in reverse.
    fetchRange = history::Statement(db, "SELECT value, time FROM entry WHERE kind = ?1 AND name = ?2 AND time BETWEEN ?3 AND ?4 ORDER BY time, id");
    fetchLast = history::Statement(db, "SELECT value, time FROM entry WHERE kind = ?1 AND name = ?2 AND time >= ?3 ORDER BY time DESC, id DESC LIMIT 1");
    fetchNewest = history::Statement(db, "SELECT value, time FROM entry WHERE kind = ?1 AND name = ?2 ORDER BY time DESC, id DESC LIMIT ?3");
    anyEntry = history::Statement(db, "SELECT 1 FROM entry WHERE kind = ?1 AND name = ?2 LIMIT 1");
    countPerKind = history::Statement(db, "SELECT kind, count(*) FROM entry GROUP BY kind");
    // IMMEDIATE takes the write lock at the start, so a wait for another process happens here and
    // not halfway through a save.
    begin = history::Statement(db, "BEGIN IMMEDIATE");
    commit = history::Statement(db, "COMMIT");
    rollback = history::Statement(db, "ROLLBACK");
    for (history::Statement *s : {&insert, &fetchRange, &fetchLast, &fetchNewest, &anyEntry, &countPerKind, &begin, &commit, &rollback})
        if (!s->isValid()) {
            *failure = sqliteError(db, s->prepareCode());
            return false;
        }
    // DETERMINISTIC lets SQLite assume that equal times give equal days. DIRECTONLY bars the
    // function from views and triggers stored in the file. SQLite gets no destructor, so localDays
    // stays owned by this object.
    const int rc = sqlite3_create_function_v2(db, "local_day", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                              &localDays, localDayFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *failure = sqliteError(db, rc);
        return false;
    }
    return true;
}

namespace {

// The history file lies in a folder its user (or, for root's monitor, whoever could write there)
// may have put anything into: what the schema holds must not run in the monitor. Defensive mode
// (no writes to the schema tables or the file's header fields by SQL), a schema that is not
// trusted (no functions with side effects or virtual tables called from it), and neither triggers
// nor views run.
void harden(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// What the schema holds beyond the history's table and index ("trigger wipe"), empty when
// nothing. *code is set when it cannot be read.
QString foreignSchemaObject(sqlite3 *db, int *code)
{
    history::Statement look(db, "SELECT type, name FROM sqlite_schema WHERE NOT ((type = 'table' AND name = 'entry')"
                                " OR (type = 'index' AND name = 'entry_kind_name_time')) LIMIT 1");
    if (!look.isValid()) {
        *code = look.prepareCode();
        return {};
    }
    const int rc = look.step();
    if (rc == SQLITE_ROW)
        return look.textAt(0) + u' ' + look.textAt(1);
    if (rc != SQLITE_DONE)
        *code = rc;
    return {};
}

} // namespace

HistoryStore::Impl::OpenResult HistoryStore::Impl::openDatabase(const QString &path, QString *failure)
{
    close();
    // SQLite takes an empty file for an empty database. Here it is what is left of a damaged
    // or truncated one, and taking it would overwrite a good backup with nothing.
    const QFileInfo file(path);
    if (file.exists() && file.isFile() && file.size() == 0) {
        *failure = QStringLiteral("the file is empty");
        return OpenResult::Damaged;
    }
    const auto fail = [&](int code, OpenResult result) {
        *failure = sqliteError(db, code);
        close();
        return result;
    };
    const auto classify = [](int code) { return history::isDamageCode(code) ? OpenResult::Damaged : OpenResult::Unusable; };

    // One thread uses the connection (the main thread), so SQLite's own locking per call can go.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc, classify(rc));
    harden(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (sqlite3_db_readonly(db, "main") == 1) {
        *failure = QStringLiteral("the file is read-only");
        close();
        return OpenResult::Unusable;
    }
    // The first statements read the file: a damaged header shows here.
    if ((rc = execute(db, "PRAGMA journal_mode=DELETE")) != SQLITE_OK
        || (rc = execute(db, "PRAGMA synchronous=EXTRA")) != SQLITE_OK
        || (rc = execute(db, "PRAGMA temp_store=FILE")) != SQLITE_OK)
        return fail(rc, classify(rc));

    // A file can open and still be damaged inside; quick_check reads every page.
    {
        history::Statement check(db, "PRAGMA quick_check(5)");
        if (!check.isValid())
            return fail(check.prepareCode(), classify(check.prepareCode()));
        QStringList problems;
        while ((rc = check.step()) == SQLITE_ROW)
            problems << check.textAt(0);
        if (rc != SQLITE_DONE)
            return fail(rc, classify(rc));
        if (problems != QStringList{QStringLiteral("ok")}) {
            *failure = QStringLiteral("integrity check: ") + problems.join(QStringLiteral("; "));
            close();
            return OpenResult::Damaged;
        }
    }

    int code = SQLITE_OK;
    const qint64 version = history::queryInt(db, "PRAGMA user_version", &code);
    const qint64 appId = code == SQLITE_OK ? history::queryInt(db, "PRAGMA application_id", &code) : 0;
    const qint64 tables = code == SQLITE_OK ? history::queryInt(db, "SELECT count(*) FROM sqlite_schema", &code) : 0;
    const qint64 hasEntry = code == SQLITE_OK ? history::queryInt(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'entry'", &code) : 0;
    if (code != SQLITE_OK)
        return fail(code, classify(code));
    if (version > kSchemaVersion) {
        *failure = QStringLiteral("written by a newer version of Vigilon (layout %1)").arg(version);
        close();
        return OpenResult::Unusable;
    }
    if (hasEntry) {
        const QString foreign = foreignSchemaObject(db, &code);
        if (code != SQLITE_OK)
            return fail(code, classify(code));
        if (!foreign.isEmpty()) {
            *failure = QStringLiteral("the file holds a %1 that Vigilon does not make").arg(foreign);
            close();
            return OpenResult::Damaged;
        }
    }
    if (!hasEntry) {
        if (tables > 0 || (appId != 0 && appId != kApplicationId)) {
            *failure = QStringLiteral("the file is a database of another kind");
            close();
            return OpenResult::Damaged;
        }
        // Before the first table: it cannot be switched on later without rewriting the file.
        execute(db, "PRAGMA auto_vacuum=INCREMENTAL");
        rc = execute(db, "BEGIN IMMEDIATE;"
                         "CREATE TABLE entry(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL,"
                         " value REAL NOT NULL, time INTEGER NOT NULL);"
                         "CREATE INDEX entry_kind_name_time ON entry(kind, name, time);"
                         "PRAGMA application_id = 1449748332;"
                         "PRAGMA user_version = 1;"
                         "COMMIT;");
        if (rc != SQLITE_OK) {
            const QString reason = sqliteError(db, rc);
            execute(db, "ROLLBACK");
            *failure = reason;
            close();
            return classify(rc);
        }
    }
    if (!prepareStatements(failure)) {
        close();
        return OpenResult::Damaged; // a table "entry" of another layout
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return OpenResult::Ok;
}

namespace {

// Whether the backup is a copy of the database as it is: taken after the database's last write
// (a write that comes later gives the database the newer time) and of the same size.
bool backupIsCurrent(const QString &database, const QString &backup)
{
    struct stat db {};
    struct stat copy {};
    if (::stat(QFile::encodeName(database).constData(), &db) != 0 || ::stat(QFile::encodeName(backup).constData(), &copy) != 0)
        return false;
    const auto later = [](const timespec &a, const timespec &b) {
        return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
    };
    const QString journal = database + QLatin1String("-journal");
    return db.st_size == copy.st_size && later(copy.st_mtim, db.st_mtim) && !QFileInfo::exists(journal);
}

} // namespace

void HistoryStore::Impl::refreshBackup()
{
    const QString target = backupPath();
    if (backupIsCurrent(databasePath(), target))
        return;
    const QString temporary = target + QLatin1String(".new");
    removeDatabaseFiles(temporary);
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // A fresh file needs no journal; synchronous=FULL makes the copy's commit reach the disk.
        execute(copy, "PRAGMA journal_mode=OFF");
        execute(copy, "PRAGMA synchronous=FULL");
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", db, "main");
        if (backup) {
            rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        } else {
            rc = sqlite3_extended_errcode(copy);
        }
    }
    const QString failure = rc == SQLITE_OK ? QString() : sqliteError(copy, rc);
    sqlite3_close_v2(copy);
    if (rc == SQLITE_OK
        && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0) {
        ::chmod(QFile::encodeName(target).constData(), 0600);
        syncFolder(folder);
        return;
    }
    tq_log_level(kLogWarning, "History: could not refresh the backup %@ (%@); the previous backup stays",
                 target, failure.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : failure);
    removeDatabaseFiles(temporary);
}

bool HistoryStore::Impl::open()
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        presentError(makeString("Expected a folder to store application data, found a file (%@).", folder));
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        presentError(makeString("The folder %@ could not be created (%s).", folder, std::strerror(errno)));
        return false;
    }
    if (QFileInfo::exists(legacyPath()))
        tq_log_level(kLogNotice, "History: %@ holds the history of an earlier version in a format only that "
                                 "system can read; it is left in place and not converted.", legacyPath());

    QString failure;
    // No database beside a backup: a restore that a full disk stopped (or a database deleted by
    // hand). A new empty database would replace the backup at the refresh below.
    if (!QFileInfo::exists(databasePath()) && QFileInfo::exists(backupPath()) && isReadableDatabase(backupPath(), &failure)) {
        tq_log_level(kLogNotice, "History: the database %@ is missing; its backup %@ is put in its place", databasePath(), backupPath());
        if (copyFile(backupPath(), databasePath(), &failure) && openDatabase(databasePath(), &failure) == OpenResult::Ok)
            return true;
        close();
        removeDatabaseFiles(databasePath());
        if (runFromBackup(makeString("the backup could not be copied: %@", failure)))
            return true;
    }
    switch (openDatabase(databasePath(), &failure)) {
    case OpenResult::Ok:
        backupDue = true;
        return true;
    case OpenResult::Unusable:
        tq_log_level(kLogError, "History: the database %@ cannot be used (%@); Vigilon runs without history "
                                "and leaves the file as it is.", databasePath(), failure);
        return false;
    case OpenResult::Damaged:
        break;
    }
    return recover(failure);
}

// Tries three ways in turn: a copy of the backup as the new database, the backup itself opened
// read-only, and an empty database. The connection is closed before the files are moved, so that
// nothing goes on writing to the one set aside.
bool HistoryStore::Impl::recover(const QString &damage)
{
    tq_log_level(kLogError, "Database Vigilon.storedata corrupted, deleting it and trying to load backup! (%@)", damage);
    close();
    setAside(databasePath(), damagedPath());

    QString failure;
    if (QFileInfo::exists(backupPath())) {
        bool backupDamaged = false;
        if (copyFile(backupPath(), databasePath(), &failure)) {
            const OpenResult result = openDatabase(databasePath(), &failure);
            if (result == OpenResult::Ok)
                return true;
            // Unusable says nothing against the backup's content, for example when the disk is too
            // full to work with the copy, so the backup can still be tried read-only.
            backupDamaged = result == OpenResult::Damaged;
        } else {
            failure = makeString("the backup could not be copied: %@", failure);
            QString why;
            // The copy failed before SQLite saw the content, so the backup is examined where it
            // lies to tell a bad backup from a failed write.
            backupDamaged = !isReadableDatabase(backupPath(), &why);
            if (backupDamaged)
                failure += QStringLiteral("; ") + why;
        }
        // A rejected copy must not stay: the next start would open it as the database, whereas a
        // missing database beside a backup makes open() try the restore again.
        removeDatabaseFiles(databasePath());
        // A backup that opens is never deleted because it could not be copied (a full disk): the
        // store runs on it read-only and tries again later.
        if (!backupDamaged && runFromBackup(failure))
            return true;
        tq_log_level(kLogError, "Could not load backup database Vigilon.storedata.bak - starting from scratch! (%@)", failure);
        removeDatabaseFiles(databasePath());
        removeDatabaseFiles(backupPath());
    }
    if (openDatabase(databasePath(), &failure) == OpenResult::Ok)
        return true;
    tq_log_level(kLogError, "Could not start database from scratch! (%@)", failure);
    presentError(makeString("The history database %@ could not be created (%@). Vigilon runs without history.",
                            databasePath(), failure));
    return false;
}

// Marks the store as running on its backup, once that has opened, and sets the time of the first
// new attempt. The failure passed in is the reason the restore did not work, used for the log.
bool HistoryStore::Impl::runFromBackup(const QString &failure)
{
    if (!openReadOnlyAt(backupPath(), false))
        return false;
    onBackup = true;
    retryAt = tq::mainLoop().secondsSinceStart() + kRestoreRetrySeconds;
    tq_log_level(kLogError,
                 "History: the backup %@ could not be put in place of the damaged database (%@). The backup is kept; "
                 "Vigilon shows the history it holds, keeps new values in memory, and tries again every %i minutes.",
                 backupPath(), failure, int(kRestoreRetrySeconds / 60));
    return true;
}

// Returns true when the store is on its own database and false while it still runs on the backup.
// Before retryAt it returns at once without touching a file, so it can be called often.
bool HistoryStore::Impl::retryRestore()
{
    if (!onBackup)
        return true;
    if (tq::mainLoop().secondsSinceStart() < retryAt)
        return false;
    // Set before the attempt, so a failed one waits the full interval again.
    retryAt = tq::mainLoop().secondsSinceStart() + kRestoreRetrySeconds;
    close();
    QString failure;
    if (copyFile(backupPath(), databasePath(), &failure) && openDatabase(databasePath(), &failure) == OpenResult::Ok) {
        onBackup = false;
        tq_log_level(kLogNotice, "History: the backup %@ was put in place of the damaged database; the history is recorded again.",
                     backupPath());
        refreshBackup();
        return true;
    }
    close();
    removeDatabaseFiles(databasePath());
    // The backup was closed for the attempt and is opened again to keep its history visible. If
    // that fails, onBackup stays set and a later call tries the restore once more.
    if (!openReadOnlyAt(backupPath(), false))
        tq_log_level(kLogError, "History: the backup %@ cannot be read any more; new values stay in memory", backupPath());
    return false;
}

// Copies the bytes of the main file alone, without its journal, so neither file may be in use by
// an open connection. The target must lie in folder, as that is the folder synced at the end.
bool HistoryStore::Impl::copyFile(const QString &from, const QString &to, QString *failure)
{
    // Clears the target with its companions: an old journal could be rolled into the copy, and
    // O_EXCL below refuses a path that exists.
    removeDatabaseFiles(to);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        ::close(in);
        return false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int error = 0;
    for (;;) {
        // Reads up to 65536 bytes at a time. Zero means the end of the file, and a read broken off
        // by a signal is repeated.
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        if (!tq::writeAll(out, buffer.constData(), size_t(got))) {
            error = errno;
            break;
        }
    }
    // A full disk or a device error may show only at fsync or close, so both are checked before
    // the copy counts as done. The first error is the one reported.
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        *failure = QString::fromLocal8Bit(std::strerror(error));
        QFile::remove(to); // a part of a database is no database
        return false;
    }
    syncFolder(folder);
    return true;
}

bool HistoryStore::Impl::isReadableDatabase(const QString &path, QString *failure)
{
    sqlite3 *probe = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    bool ok = false;
    if (rc == SQLITE_OK) {
        harden(probe);
        sqlite3_extended_result_codes(probe, 1);
        history::Statement check(probe, "PRAGMA quick_check(1)");
        rc = check.isValid() ? check.step() : check.prepareCode();
        if (rc == SQLITE_ROW && check.textAt(0) == QLatin1String("ok")) {
            int code = SQLITE_OK;
            ok = history::queryInt(probe, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'entry'", &code) == 1;
            if (!ok)
                *failure = code == SQLITE_OK ? QStringLiteral("the backup holds no history") : sqliteError(probe, code);
            const QString foreign = ok ? foreignSchemaObject(probe, &code) : QString();
            if (ok && (code != SQLITE_OK || !foreign.isEmpty())) {
                ok = false;
                *failure = code != SQLITE_OK ? sqliteError(probe, code) : QStringLiteral("the backup holds a %1 that Vigilon does not make").arg(foreign);
            }
        } else {
            *failure = rc == SQLITE_ROW ? QStringLiteral("integrity check: ") + check.textAt(0) : sqliteError(probe, rc);
        }
    } else {
        *failure = sqliteError(probe, rc);
    }
    sqlite3_close_v2(probe);
    return ok;
}

// Recovers from damage found while the store is in use; code is the SQLite error that showed it.
// It declines in read-only mode, where files must stay as they are, while running on the backup,
// which recover() might delete, and during a repair already under way.
bool HistoryStore::Impl::repairAfterDamage(int code)
{
    if (repairing || mode == Mode::ReadOnly || onBackup)
        return false;
    repairing = true;
    const bool ok = recover(sqliteError(nullptr, code));
    repairing = false;
    return ok;
}

bool HistoryStore::Impl::openReadOnly()
{
    return openReadOnlyAt(databasePath(), true);
}

bool HistoryStore::Impl::openReadOnlyAt(const QString &path, bool logFailure)
{
    close();
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    QString failure;
    if (rc == SQLITE_OK) {
        harden(db);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (prepareStatements(&failure))
            return true;
    } else {
        failure = sqliteError(db, rc);
    }
    if (logFailure)
        tq_log_level(kLogError, "History: could not read the database %@ (%@)", path, failure);
    close();
    return false;
}
