// Thinning the history out by age, in the database: one statement erases what is past the
// erasure age, one keeps only the earliest entry of each local day, kind and name among what is
// past the compression age. Both walk the (kind, name, time) index, so memory does not grow with
// the number of entries purged. The pages they leave free go back to the file system.
#include "history/HistoryStoreImpl.h"

#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

namespace {

constexpr qint64 kDayMs = 86400LL * 1000;
constexpr qint64 kWeekMs = 7 * kDayMs;
// Far enough for any sensible setting, small enough that days * kDayMs cannot overflow.
constexpr qint64 kMaxAgeDays = 1000LL * 365;

// An age setting in days. A key that was never registered or written reads as the age the
// application registers: reading it as 0 would erase the whole history.
qint64 ageInDays(const char *key, qint64 registered)
{
    const QVariant v = defaultObject(QString::fromLatin1(key));
    if (!v.isValid())
        return registered;
    bool ok = false;
    const qint64 days = v.toLongLong(&ok);
    if (!ok || v.typeId() == QMetaType::Bool) {
        tq_log_level(kLogWarning, "History: the setting %s is not a number of days (%@); using %li", key, v, registered);
        return registered;
    }
    return std::clamp<qint64>(days, 0, kMaxAgeDays);
}

} // namespace

bool HistoryStore::Impl::preparePurge()
{
    if (erase.isValid() && compress.isValid())
        return true;
    // ?1 erasure limit (strictly older is erased), ?2 compression limit (at or before).
    erase = history::Statement(db, "DELETE FROM entry WHERE time < ?1 AND time <= ?2");
    // Of the entries at or before the compression limit, every one whose predecessor in
    // (kind, name, time, id) order lies on the same local day goes: the earliest of each day,
    // kind and name stays.
    compress = history::Statement(db,
        "DELETE FROM entry WHERE id IN ("
        " SELECT id FROM ("
        "  SELECT id, local_day(time) AS day,"
        "         lag(local_day(time)) OVER (PARTITION BY kind, name ORDER BY time, id) AS previous"
        "  FROM entry WHERE time <= ?1)"
        " WHERE day = previous)");
    if (erase.isValid() && compress.isValid())
        return true;
    tq_log_level(kLogError, "History: could not prepare the purge (%@)",
                 history::sqliteError(db, erase.isValid() ? compress.prepareCode() : erase.prepareCode()));
    return false;
}

HistoryStore::PurgeCounts HistoryStore::purgeEntries()
{
    PurgeCounts counts;
    if (!d->db || d->mode == Mode::ReadOnly || d->onBackup)
        return counts;
    tq::disableSuddenTermination();
    // What is pending goes in first, so that the purge sees what a fetch sees.
    saveAction();
    d->takeDueBackup();

    const qint64 now = tq::mainLoop().nowMSecsSinceEpoch();
    const qint64 compressDays = ageInDays("compress_database_entries_olderthan", 25);
    const qint64 eraseDays = ageInDays("erase_database_entries_olderthan", 120);
    const qint64 compressLimit = now - compressDays * kDayMs;
    const qint64 eraseLimit = now - eraseDays * kDayMs;

    if (d->preparePurge()) {
        d->localDays.clear(); // the time zone may have changed since the last purge
        int rc = d->begin.step();
        d->begin.reset();
        if (rc == SQLITE_DONE) {
            d->erase.bind(1, eraseLimit);
            d->erase.bind(2, compressLimit);
            rc = d->erase.step();
            d->erase.reset();
            counts.erased = int(sqlite3_changes64(d->db));
        }
        if (rc == SQLITE_DONE) {
            d->compress.bind(1, compressLimit);
            rc = d->compress.step();
            d->compress.reset();
            counts.compressed = int(sqlite3_changes64(d->db));
        }
        if (rc == SQLITE_DONE) {
            rc = d->commit.step();
            d->commit.reset();
        }
        if (rc != SQLITE_DONE) {
            if (!sqlite3_get_autocommit(d->db)) {
                d->rollback.step();
                d->rollback.reset();
            }
            tq_log_level(kLogError, "History: could not purge old entries (%@)", history::sqliteError(d->db, rc));
            counts = {};
            if (history::isDamageCode(rc))
                d->repairAfterDamage(rc);
        }
    }
    if (d->db)
        d->reclaimFreePages();
    if (counts.compressed + counts.erased > 0)
        tq_log_level(kLogNotice, "Erased %d items from database because they are older than %li days (compression) and "
                                 "erased %d items from database because they are older than %li days (purging). "
                                 "Consult the FAQ for changing how long data is preserved.",
                     counts.compressed, compressDays, counts.erased, eraseDays);

    // Once a week: names of attributes that have no entry any more leave the lists, so that the
    // plot and the threshold editor stop offering them. Kinds 0 to 4 have few, stable names.
    const QDateTime lastPrune = defaultDate(QStringLiteral("lastDefaultsPruneDate"));
    const qint64 lastPruneMs = lastPrune.isValid() ? lastPrune.toMSecsSinceEpoch() : 0;
    if (d->db && now - lastPruneMs > kWeekMs) {
        bool damaged = false;
        for (const int kind : {kCheckSMARTAttributeRaw, kCheckSMARTAttribute}) {
            const QString key = namesKey(kind);
            const QVariantList names = defaultArray(key);
            QVariantList kept;
            for (const QVariant &v : names) {
                const QString name = v.toString();
                history::Statement &s = d->anyEntry;
                s.bind(1, kind);
                s.bind(2, name);
                const int rc = s.step();
                s.reset();
                if (history::isDamageCode(rc)) {
                    damaged = true; // a damaged file says nothing about which names have entries
                    break;
                }
                if (rc == SQLITE_ROW) {
                    kept.append(v);
                    continue;
                }
                tq_log_level(kLogNotice, "Deleting item '%@:%@' from preferences because the database doesn't "
                                         "contain information for it any longer.", checkKindName(kind), name);
            }
            if (damaged)
                break;
            if (kept.size() != names.size())
                setDefaultArray(key, kept);
        }
        if (!damaged) {
            setDefaultDate(QStringLiteral("lastDefaultsPruneDate"), tq::tq_now());
            tq_defaults_synchronize();
        }
    }
    tq::enableSuddenTermination();
    return counts;
}

void HistoryStore::Impl::reclaimFreePages()
{
    int code = SQLITE_OK;
    const qint64 mode = history::queryInt(db, "PRAGMA auto_vacuum", &code);
    const qint64 free = code == SQLITE_OK ? history::queryInt(db, "PRAGMA freelist_count", &code) : 0;
    const qint64 pages = code == SQLITE_OK ? history::queryInt(db, "PRAGMA page_count", &code) : 0;
    if (code != SQLITE_OK || free == 0)
        return;
    int rc;
    if (mode == 2) {
        rc = history::execute(db, "PRAGMA incremental_vacuum");
    } else {
        // A file of an earlier version, without the page map an incremental vacuum needs. It is
        // rewritten once, when a quarter of it is free: VACUUM works through the journal, so a
        // crash or a full disk leaves the file as it was.
        if (free * 4 < pages)
            return;
        rc = history::execute(db, "PRAGMA auto_vacuum=INCREMENTAL");
        if (rc == SQLITE_OK)
            rc = history::execute(db, "VACUUM");
    }
    if (rc != SQLITE_OK) {
        tq_log_level(kLogWarning, "History: could not give %li free pages of %@ back (%@); they are used again for new entries",
                     free, databasePath(), history::sqliteError(db, rc));
        if (history::isDamageCode(rc))
            repairAfterDamage(rc);
        return;
    }
    const qint64 after = history::queryInt(db, "PRAGMA page_count", &code);
    tq_log_level(kLogInfo, "History: %@ shrank from %li to %li pages", databasePath(), pages, after);
}

void HistoryStore::startMaintenance(double firstDelaySeconds)
{
    d->maintenance = tq::Timer(firstDelaySeconds, kDayMs / 1000.0, [this] { purgeEntries(); });
}
