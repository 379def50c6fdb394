// Adding, saving and fetching history entries; the name lists of the settings.
#include "history/HistoryStoreImpl.h"

#include "history/Thresholds.h"
#include "support/DateFormat.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <cmath>
#include <mutex>

namespace {

// Entries that could not be written stay for the next save, but not without bound: a database
// that stays unwritable for days must not eat the memory of a program that never stops.
constexpr size_t kMaxPendingEntries = 100000;
// 24 hours, 86,400,000 ms: fetchLastEntry() ignores entries older than this.
constexpr qint64 kLastEntryAgeMs = 86400LL * 1000;

std::mutex g_sharedLock;
// Never destroyed: at exit the settings and the log it would write to may be gone already. The
// application saves through applicationShouldTerminate(); the process's end closes the file.
HistoryStore *g_shared = nullptr;
// Set by the first attempt to open, whether it worked or not, so that a null g_shared can mean
// "failed" as well as "not tried yet".
bool g_sharedTried = false;

// Values are single-precision numbers kept in a REAL (double) column: exact both ways.
float storedValue(const history::Statement &s, int column)
{
    return float(s.doubleAt(column));
}

} // namespace

bool isValidCheckKind(int kind) { return historyKindDescription(kind) != nullptr; }

QString checkKindName(int kind)
{
    const HistoryKindDescription *description = historyKindDescription(kind);
    return description ? QString::fromLatin1(description->enumName) : QString();
}

QString namesKey(int kind)
{
    // Kind 5 gives "5_names". The weekly pruning in purgeEntries() builds its keys here too, so
    // both work on the same lists.
    return QString::number(kind) + QLatin1String("_names");
}

HistoryStore::HistoryStore(const QString &folder, Mode mode) : d(std::make_unique<Impl>())
{
    d->folder = folder;
    d->mode = mode;
    if (mode == Mode::ReadOnly)
        d->openReadOnly();
    else
        d->open();
}

HistoryStore::~HistoryStore()
{
    // The save has to come before close(), as it needs the connection and its prepared statements.
    if (d->db && !d->pending.empty() && d->mode == Mode::ReadWrite)
        saveAction();
    d->close();
}

HistoryStore *HistoryStore::shared()
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    if (!g_sharedTried) {
        // Set before the attempt: after a failure each later call returns nullptr at once instead
        // of trying to open the store again.
        g_sharedTried = true;
        auto store = std::make_unique<HistoryStore>(tq::supportDirectory());
        // A store that did not open is still owned by the unique_ptr and is destroyed here; only
        // an open one is released into g_shared.
        if (store->isOpen())
            g_shared = store.release();
    }
    return g_shared;
}

void HistoryStore::resetShared()
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    delete g_shared;
    g_shared = nullptr;
    g_sharedTried = false;
}

bool HistoryStore::isOpen() const { return d->db != nullptr; }
QString HistoryStore::folder() const { return d->folder; }
QString HistoryStore::databasePath() const { return d->databasePath(); }
int HistoryStore::pendingCount() const { return int(d->pending.size()); }

namespace {

// Reads the kind's list again when the settings hold another one than last read (another
// program or the purge changed it); the names added since the last save stay in the set.
void refreshNames(HistoryStore::Impl::Names &names, const QString &key)
{
    const QVariantList list = defaultArray(key);
    if (names.loaded && list.constData() == names.list.constData() && list.size() == names.list.size())
        return;
    names.set.clear();
    for (const QVariant &v : list)
        names.set.insert(v.toString());
    for (const QString &added : std::as_const(names.added))
        names.set.insert(added);
    names.list = list;
    names.loaded = true;
}

// Adds name to the kind's list "%i_names" unless it is there. The settings get it at the next
// save, before the entries: one write for all the names a collection brings.
void noteName(HistoryStore::Impl &d, int kind, const QString &name)
{
    auto &names = d.names[size_t(kind)];
    refreshNames(names, namesKey(kind));
    if (names.set.contains(name))
        return;
    // Kept aside until the save: appending to the settings' list one name at a time would copy
    // the whole list for every name (a first collection on many disks brings thousands).
    names.added.append(name);
    names.set.insert(name);
    d.namesUnsaved = true;
}

// Appends the names added since the last save to the settings' lists, one write per kind.
void storeAddedNames(HistoryStore::Impl &d)
{
    for (size_t kind = 0; kind < d.names.size(); ++kind) {
        auto &names = d.names[kind];
        if (names.added.isEmpty())
            continue;
        const QString key = namesKey(int(kind));
        QVariantList list = defaultArray(key);
        QSet<QString> present;
        for (const QVariant &v : std::as_const(list))
            present.insert(v.toString()); // another program may have added some meanwhile
        list.reserve(list.size() + names.added.size());
        for (const QString &name : std::as_const(names.added)) {
            if (!present.contains(name))
                list.append(name);
        }
        names.added.clear();
        setDefaultArray(key, list);
        names.list = defaultArray(key);
        names.loaded = false; // the set is rebuilt from the stored list at the next name
    }
}

} // namespace

QStringList HistoryStore::names(int kind) const
{
    QStringList out;
    if (!isValidCheckKind(kind))
        return out;
    const QVariantList list = defaultArray(namesKey(kind));
    QSet<QString> seen;
    for (const QVariant &v : list) {
        out.append(v.toString());
        seen.insert(out.back());
    }
    for (const QString &name : std::as_const(d->names[size_t(kind)].added)) {
        if (!seen.contains(name))
            out.append(name);
    }
    return out;
}

void HistoryStore::addEntry(int kind, const QString &name, float value, const QString &diskname)
{
    if (!isValidCheckKind(kind)) {
        tq_log_level(kLogError, "History: entry '%@' has the unknown kind %i and is not recorded", name, kind);
        return;
    }
    if (name.isEmpty()) {
        tq_log_level(kLogError, "History: an entry of kind %@ without a name is not recorded", checkKindName(kind));
        return;
    }
    // SQLite stores a NaN as NULL, which would read back as 0 and look like a measured value.
    if (!std::isfinite(value)) {
        tq_log_level(kLogWarning, "History: the value of '%@' (%@) is not a finite number (%f) and is not recorded",
                     name, checkKindName(kind), double(value));
        return;
    }
    if (!d->db || d->mode == Mode::ReadOnly)
        return;
    if (d->pending.size() >= kMaxPendingEntries) {
        // A tenth goes at once because erasing at the front moves all the remaining entries. At
        // 100,000 pending, 10,000 are dropped and 90,000 stay, so the next drop is 10,000 entries
        // away.
        const size_t drop = kMaxPendingEntries / 10;
        tq_log_level(kLogError, "History: %li entries could not be saved for a long time; the oldest %li of them are dropped",
                     qint64(d->pending.size()), qint64(drop));
        d->pending.erase(d->pending.begin(), d->pending.begin() + qint64(drop));
    }
    // Stamped with the current time and appended, so pending is in order of time unless the clock
    // was set back. The fetches below rely on newer entries being at the end.
    d->pending.push_back({HistoryEntry{kind, value, tq::mainLoop().nowMSecsSinceEpoch()}, name});
    noteName(*d, kind, name);
    if ((kind == kCheckSMARTAttribute || kind == kCheckSMARTAttributeRaw) && !diskname.isEmpty())
        evaluateThresholds(kind, name, value, diskname);
}

namespace {

// Writes the entries in one transaction; SQLITE_OK or the first failure (rolled back).
int writeEntries(HistoryStore::Impl &d, const std::vector<HistoryStore::Impl::Pending> &entries)
{
    // A statement without rows answers SQLITE_DONE when it succeeds. If BEGIN fails, no
    // transaction was opened here and there is nothing to roll back.
    int rc = d.begin.step();
    d.begin.reset();
    if (rc != SQLITE_DONE)
        return rc;
    for (const auto &[e, name] : entries) {
        d.insert.bind(1, e.kind);
        d.insert.bind(2, name);
        d.insert.bind(3, double(e.value));
        d.insert.bind(4, e.timeMs);
        rc = d.insert.step();
        // The reset also clears the bindings, so the next entry has to bind all four again. The
        // result of the step was kept in rc before.
        d.insert.reset();
        if (rc != SQLITE_DONE)
            break;
    }
    if (rc == SQLITE_DONE) {
        rc = d.commit.step();
        d.commit.reset();
        if (rc == SQLITE_DONE)
            return SQLITE_OK;
    }
    // SQLite ends the transaction by itself after some errors, a full disk for example, and a
    // ROLLBACK would then fail. Autocommit being off means that the transaction is still open, as
    // after a COMMIT that found the database busy.
    if (!sqlite3_get_autocommit(d.db)) {
        d.rollback.step();
        d.rollback.reset();
    }
    return rc;
}

} // namespace

bool HistoryStore::saveAction()
{
    if (d->namesUnsaved) {
        // The names before the entries that use them.
        storeAddedNames(*d);
        tq_defaults_synchronize();
        d->namesUnsaved = false;
    }
    if (d->pending.empty())
        return true;
    if (!d->db || d->mode == Mode::ReadOnly)
        return false;
    if (!d->retryRestore())
        return false; // kept for the next save
    d->takeDueBackup();
    int rc = writeEntries(*d, d->pending);
    if (history::isDamageCode(rc) && d->repairAfterDamage(rc))
        rc = writeEntries(*d, d->pending);
    if (rc == SQLITE_OK) {
        d->pending.clear();
        return true;
    }
    tq_log_level(kLogError, "History: could not save %li entries to %@ (%@); they are kept for the next save",
                 qint64(d->pending.size()), databasePath(), history::sqliteError(d->db, rc));
    return false;
}

bool HistoryStore::applicationShouldTerminate()
{
    if (!d->db)
        return true;
    tq::disableSuddenTermination();
    if (!d->pending.empty() || d->namesUnsaved)
        saveAction();
    tq::enableSuddenTermination();
    return true;
}

namespace {

// A failed read: logged; a damaged file is repaired for the next call.
void readFailed(HistoryStore::Impl &d, int rc, const QString &name)
{
    // Logged before the repair, because the message is taken from the connection that the repair
    // replaces.
    tq_log_level(kLogError, "History: could not read the entries of '%@' (%@)", name, history::sqliteError(d.db, rc));
    if (history::isDamageCode(rc))
        d.repairAfterDamage(rc);
}

// Steps a bound fetch to its end, appending each row (value, time) as an entry of kind. False,
// with the failure handled, when a step fails.
bool readEntries(HistoryStore::Impl &d, history::Statement &s, int kind, const QString &name, std::vector<HistoryEntry> &out)
{
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back(HistoryEntry{kind, storedValue(s, 0), s.int64At(1)});
    if (rc == SQLITE_DONE)
        return true;
    // The reset comes before readFailed(), which may close the database for a repair; a read still
    // open would be in its way. The caller's StatementUse resets once more, which does no harm.
    s.reset();
    readFailed(d, rc, name);
    return false;
}

} // namespace

std::vector<HistoryEntry> HistoryStore::fetchEntries(int kind, const QString &name, const QDateTime &minDate, const QDateTime &maxDate)
{
    std::vector<HistoryEntry> out;
    if (!d->db || !minDate.isValid() || !maxDate.isValid())
        return out;
    const qint64 first = minDate.toMSecsSinceEpoch();
    const qint64 last = maxDate.toMSecsSinceEpoch();
    {
        history::Statement &s = d->fetchRange;
        history::StatementUse use(s);
        s.bind(1, kind);
        s.bind(2, name);
        s.bind(3, first);
        s.bind(4, last);
        // Rows read before the failure are discarded, so a caller never takes part of a range for
        // the whole.
        if (!readEntries(*d, s, kind, name, out))
            return {};
    }
    // Where the saved entries end and the pending ones begin. With 3 saved and 2 pending matches,
    // the check below compares out[3] with out[2] and sorts only if the pending one is older.
    const size_t saved = out.size();
    for (const auto &[e, pendingName] : d->pending)
        if (e.kind == kind && e.timeMs >= first && e.timeMs <= last && pendingName == name)
            out.push_back(e);
    // Pending entries are newer unless the clock was set back in between.
    if (saved != 0 && saved != out.size() && out[saved].timeMs < out[saved - 1].timeMs)
        std::stable_sort(out.begin(), out.end(), [](const HistoryEntry &a, const HistoryEntry &b) { return a.timeMs < b.timeMs; });
    return out;
}

std::optional<HistoryEntry> HistoryStore::fetchLastEntry(int kind, const QString &name)
{
    if (!d->db)
        return std::nullopt;
    const qint64 cutoff = tq::mainLoop().nowMSecsSinceEpoch() - kLastEntryAgeMs;
    std::optional<HistoryEntry> best;
    {
        history::Statement &s = d->fetchLast;
        history::StatementUse use(s);
        s.bind(1, kind);
        s.bind(2, name);
        s.bind(3, cutoff);
        const int rc = s.step();
        if (rc == SQLITE_ROW) {
            best = HistoryEntry{kind, storedValue(s, 0), s.int64At(1)};
        } else if (rc != SQLITE_DONE) {
            s.reset();
            readFailed(*d, rc, name);
            return std::nullopt;
        }
    }
    // With >=, the later entry wins when times are equal: a pending one over the saved one, and a
    // later pending one over an earlier. A saved entry with a later time stays the best.
    for (const auto &[e, pendingName] : d->pending)
        if (e.kind == kind && e.timeMs >= cutoff && pendingName == name && (!best || e.timeMs >= best->timeMs))
            best = e;
    return best;
}

std::vector<HistoryEntry> HistoryStore::fetchNewestEntries(int kind, const QString &name, int limit)
{
    std::vector<HistoryEntry> out;
    if (!d->db || limit <= 0)
        return out;
    for (auto it = d->pending.rbegin(); it != d->pending.rend() && int(out.size()) < limit; ++it)
        if (it->entry.kind == kind && it->name == name)
            out.push_back(it->entry);
    history::Statement &s = d->fetchNewest;
    history::StatementUse use(s);
    s.bind(1, kind);
    s.bind(2, name);
    // The full limit is asked for even if pending gave some, since after a clock change saved
    // entries can be newer. With limit 3, 2 pending and 5 saved, 2 + 3 entries are sorted and cut
    // to 3.
    s.bind(3, qint64(limit));
    if (!readEntries(*d, s, kind, name, out))
        return {};
    std::stable_sort(out.begin(), out.end(), [](const HistoryEntry &a, const HistoryEntry &b) { return a.timeMs > b.timeMs; });
    if (int(out.size()) > limit)
        out.resize(size_t(limit));
    return out;
}

std::vector<qint64> HistoryStore::entryCounts()
{
    std::vector<qint64> counts(size_t(historyKindCount()), 0);
    if (!d->db)
        return counts;
    history::Statement &s = d->countPerKind;
    history::StatementUse use(s);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        const qint64 kind = s.int64At(0);
        if (kind >= 0 && kind < historyKindCount())
            counts[size_t(kind)] = s.int64At(1);
    }
    if (rc != SQLITE_DONE)
        tq_log_level(kLogError, "History: could not count the entries (%@)", history::sqliteError(d->db, rc));
    return counts;
}
