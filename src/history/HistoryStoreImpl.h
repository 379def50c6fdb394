// Inside the history store: the connection, its prepared statements, the entries waiting for
// the next save, and the caches of the name lists. Shared by the files of src/history/.
#pragma once

#include "core/CheckRegistry.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/Loop.h"

#include <QSet>
#include <QVariantList>

#include <vector>

namespace history {

// The local calendar day of a moment, for grouping entries by day in SQL: the Julian day number
// of its local date. Local midnights are computed with Qt's local time (so days of 23 or 25 hours
// around a daylight-saving change come out right) and looked up by binary search, because the
// purge asks for millions of moments.
class LocalDays {
public:
    qint64 dayOf(qint64 msecsSinceEpoch);
    void clear() { starts_.clear(); }

private:
    void cover(qint64 msecsSinceEpoch);
    std::vector<qint64> starts_; // starts_[i]: the first moment of local day firstDay_ + i
    qint64 firstDay_ = 0;
};

} // namespace history

struct HistoryStore::Impl {
    QString folder;
    Mode mode = Mode::ReadWrite;
    sqlite3 *db = nullptr;

    history::Statement insert;
    history::Statement fetchRange;
    history::Statement fetchLast;
    history::Statement fetchNewest;
    history::Statement anyEntry;
    history::Statement countPerKind;
    history::Statement begin;
    history::Statement commit;
    history::Statement rollback;
    history::Statement erase;    // made at the first purge
    history::Statement compress; // made at the first purge

    struct Pending {
        HistoryEntry entry;
        QString name;
    };
    std::vector<Pending> pending;

    // The name list of each kind as last read from the settings, and the same names as a set.
    // The settings hand out shared copies, so an unchanged list keeps its data pointer.
    struct Names {
        QVariantList list;
        QSet<QString> set;
        QStringList added; // new since the last save, not yet in the settings
        bool loaded = false;
    };
    std::vector<Names> names = std::vector<Names>(size_t(historyKindCount()));
    bool namesUnsaved = false; // names added since the last save

    history::LocalDays localDays;
    bool repairing = false;
    // The damaged database is set aside but its backup could not be copied in its place (a full
    // disk): the connection reads the backup, new entries wait in pending, and saves try the
    // copy again every kRestoreRetrySeconds.
    static constexpr double kRestoreRetrySeconds = 600;
    bool onBackup = false;
    double retryAt = 0; // mainLoop().secondsSinceStart()

    QString databasePath() const;
    QString backupPath() const;
    QString damagedPath() const;
    QString legacyPath() const;

    // Opening (HistoryOpen.cpp).
    enum class OpenResult { Ok, Damaged, Unusable };
    bool open();
    bool openReadOnly();
    bool openReadOnlyAt(const QString &path, bool logFailure);
    bool runFromBackup(const QString &failure);
    // True when the store writes to its database (again); false while it still runs on the backup.
    bool retryRestore();
    // A copy that never leaves a part behind; *failure says why it failed (errno's text).
    bool copyFile(const QString &from, const QString &to, QString *failure);
    static bool isReadableDatabase(const QString &path, QString *failure);
    OpenResult openDatabase(const QString &path, QString *failure);
    bool prepareStatements(QString *failure);
    void close();
    // The backup becomes a copy of the database as it is now, unless it is one already (the
    // database was not written since the backup was taken).
    void refreshBackup();
    // The backup is taken before the first write of a run (the state of the end of the previous
    // run), not at open: the first check does not wait for a copy of the whole file.
    bool backupDue = false;
    void takeDueBackup()
    {
        if (backupDue) {
            backupDue = false;
            refreshBackup();
        }
    }
    // Gives free pages back to the file system (HistoryPurge.cpp): an incremental vacuum, or
    // once a VACUUM that makes a file of an earlier version incremental.
    void reclaimFreePages();
    // The daily purge while running (HistoryStore::startMaintenance).
    tq::Timer maintenance;
    // Logs the damage, sets the file aside, then opens a copy of the backup or else a new
    // empty database, in that order.
    bool recover(const QString &damage);
    // A read or write found the file damaged while running: set it aside and open again from
    // the backup, keeping the pending entries. False when no store could be opened.
    bool repairAfterDamage(int code);

    // Statements of the purge, prepared once.
    bool preparePurge();
};
