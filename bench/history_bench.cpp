// The history store against plain SQL through libsqlite3 on the same data, in the same run:
// inserting 100,000 entries in saves of 60, fetching one name's 50,000 entries, and purging
// 1,000,000 entries of 5,000 names spread over 200 days. The plain-SQL side uses the store's
// layout and durability settings, so the ratio is the store's own overhead.
#include "history/HistoryStore.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>

namespace {

// Pairs each benchmark of the store with a plain-SQL twin that does the same work on the same
// database file, under one virtual clock and one set of settings from bench(). As the file is
// shared, a benchmark first puts it into the state it needs, and whoever had it open must have
// closed it by then. The insert pair starts from an empty store in every iteration, the fetch pair
// reads one data set built once, and the purge pair gets a fresh copy of a template each time.
// That preparation stays outside the timed part.
constexpr qint64 kDayMs = 86400LL * 1000;

// The loop starts at noon UTC on 1 June 2026 instead of the machine's time, so entry times and age
// limits are counted from the same moment in every run.
struct Bench {
    QTemporaryDir dir{QDir::tempPath() + "/vigilon-history-bench-XXXXXX"};
    tq::VirtualLoop loop{QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)};
    QString folder() const { return dir.filePath("Vigilon"); }
    QString database() const { return folder() + "/Vigilon.storedata2"; }
};

// Built on first use and never deleted, so the loop handed to setMainLoop stays valid until the
// process ends. Inside the initialiser only b may be used: calling bench() there would re-enter
// the static that is still being initialised. The limits of 25 and 120 days are repeated as
// literals in BM_PlainSqlPurge; change both together or the two sides remove different entries.
Bench &bench()
{
    static Bench *b = [] {
        auto *b = new Bench;
        tq::setMainLoop(&b->loop);
        tq::setSystemLogSink([](tq::SystemLogType, const QString &) {});
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(b->dir.filePath("com.quorvex.Vigilon.plist")));
        QVariantMap defaults;
        defaults.insert("compress_database_entries_olderthan", 25);
        defaults.insert("erase_database_entries_olderthan", 120);
        tq::SettingsStore::shared().registerDefaults(defaults);
        return b;
    }();
    return *b;
}

// Deletes the whole folder, so no store or connection may be open on it at this point.
void removeStore()
{
    QDir(bench().folder()).removeRecursively();
}

// A connection set up as the store sets up its own.
sqlite3 *openPlain(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // synchronous and temp_store belong to the connection and not to the file, so they have to be
    // set at every open. The CREATE statements do nothing where the store has already made a table
    // and an index of these names.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; PRAGMA temp_store=FILE;"
                     "CREATE TABLE IF NOT EXISTS entry(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL,"
                     " value REAL NOT NULL, time INTEGER NOT NULL);"
                     "CREATE INDEX IF NOT EXISTS entry_kind_name_time ON entry(kind, name, time);",
                 nullptr, nullptr, nullptr);
    return db;
}

// An empty store made by the store itself (its layout, its file).
void createEmptyStore()
{
    // The local store is destroyed on return, which leaves the file free for the caller to open,
    // as a store or through openPlain.
    removeStore();
    HistoryStore store(bench().folder());
}

QString attributeName(int i) { return QStringLiteral("disk0: Attribute_%1").arg(i); }

// --- Insert ---------------------------------------------------------------------------------

constexpr int kInserts = 100000;
// 100,000 is no multiple of 60: 1,666 full saves cover 99,960 entries and the last 40 need one
// more, which both insert benchmarks do at their end.
constexpr int kSaveEvery = 60;

// Each save holds one entry for each of the 60 names. The store is destroyed at the end of the
// loop body with the clock running, so its destructor is part of the time, as finalize and close
// are on the plain side.
void BM_StoreInsert(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < kSaveEvery; ++i)
        names << attributeName(i);
    for (auto _ : state) {
        state.PauseTiming();
        createEmptyStore();
        auto store = std::make_unique<HistoryStore>(bench().folder());
        state.ResumeTiming();
        for (int i = 0; i < kInserts; ++i) {
            store->addEntry(kCheckSMARTAttribute, names[i % kSaveEvery], float(i), "disk0");
            if (i % kSaveEvery == kSaveEvery - 1)
                store->saveAction();
        }
        store->saveAction();
    }
    state.counters["entries/s"] = benchmark::Counter(double(kInserts) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time, because waiting for the disk on every commit uses hardly any CPU time; the entries/s
// rate is based on it too.
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainSqlInsert(benchmark::State &state)
{
    QList<QByteArray> names;
    for (int i = 0; i < kSaveEvery; ++i)
        names << attributeName(i).toUtf8();
    const qint64 now = bench().loop.nowMSecsSinceEpoch();
    for (auto _ : state) {
        state.PauseTiming();
        createEmptyStore();
        sqlite3 *db = openPlain(bench().database());
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO entry(kind, name, value, time) VALUES(?1, ?2, ?3, ?4)", -1, &insert, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kInserts; ++i) {
            // One transaction per 60 rows gives 1,667 commits, as many as the store benchmark has
            // saves. IMMEDIATE takes the write lock here and not at the first insert.
            if (i % kSaveEvery == 0)
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int(insert, 1, kCheckSMARTAttribute);
            const QByteArray &name = names[i % kSaveEvery];
            // SQLITE_STATIC makes SQLite read the bytes in place, so names must stay unchanged and
            // alive until the statement has been stepped.
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, double(float(i)));
            sqlite3_bind_int64(insert, 4, now);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (i % kSaveEvery == kSaveEvery - 1 || i == kInserts - 1)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    state.counters["entries/s"] = benchmark::Counter(double(kInserts) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSqlInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- Fetch ----------------------------------------------------------------------------------

constexpr int kFetched = 50000;
const QString kFetchName = QStringLiteral("disk0: Temperature_Celsius");

// 50,000 entries of the name over 50 days, between as many of other names.
void prepareFetchData()
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count; the flag keeps the data from being rebuilt on each call and lets both fetch
    // benchmarks read the same file. It also means that nothing may reset the store between those
    // two, which holds in the order they are registered.
    static bool done = false;
    if (done)
        return;
    done = true;
    createEmptyStore();
    sqlite3 *db = openPlain(bench().database());
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entry(kind, name, value, time) VALUES(?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const qint64 end = bench().loop.nowMSecsSinceEpoch();
    for (int i = 0; i < 2 * kFetched; ++i) {
        // Odd i gives the fetched name, even i one of the others, so exactly 50,000 of the 100,000
        // rows match.
        const QByteArray name = (i % 2 ? kFetchName : attributeName(i % 97)).toUtf8();
        sqlite3_bind_int(insert, 1, kCheckSMARTAttributeRaw);
        // name dies with this pass of the loop while the binding outlives sqlite3_reset, so SQLite
        // has to make its own copy.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 30 + i % 20);
        // Rows lie 43.2 seconds apart: 100,000 x 43,200 ms is 4,320,000,000 ms, or 50 days, for
        // the oldest. That is more than a 32-bit int holds, hence the cast before the
        // multiplication.
        sqlite3_bind_int64(insert, 4, end - qint64(2 * kFetched - i) * 43200);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void BM_StoreFetch(benchmark::State &state)
{
    prepareFetchData();
    HistoryStore store(bench().folder());
    const QDateTime to = bench().loop.now();
    // 60 days reach past the oldest entry at 50 days, so the fetch must return all 50,000; any
    // other number is reported as an error instead of a time.
    const QDateTime from = to.addDays(-60);
    size_t rows = 0;
    for (auto _ : state) {
        const auto entries = store.fetchEntries(kCheckSMARTAttributeRaw, kFetchName, from, to);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    if (rows != size_t(kFetched))
        state.SkipWithError("wrong number of entries fetched");
}
BENCHMARK(BM_StoreFetch)->Unit(benchmark::kMillisecond);

void BM_PlainSqlFetch(benchmark::State &state)
{
    prepareFetchData();
    sqlite3 *db = openPlain(bench().database());
    sqlite3_stmt *select = nullptr;
    // The index on kind, name and time delivers this order without a sort: both equalities fix its
    // first two columns, and SQLite ends each index entry with the rowid, which is id here.
    sqlite3_prepare_v2(db, "SELECT value, time FROM entry WHERE kind = ?1 AND name = ?2 AND time BETWEEN ?3 AND ?4 ORDER BY time, id", -1, &select, nullptr);
    const QByteArray name = kFetchName.toUtf8();
    const qint64 to = bench().loop.nowMSecsSinceEpoch();
    const qint64 from = to - 60 * kDayMs;
    struct Row {
        float value;
        qint64 time;
    };
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<Row> out;
        sqlite3_bind_int(select, 1, kCheckSMARTAttributeRaw);
        sqlite3_bind_text(select, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(select, 3, from);
        sqlite3_bind_int64(select, 4, to);
        while (sqlite3_step(select) == SQLITE_ROW)
            out.push_back({float(sqlite3_column_double(select, 0)), sqlite3_column_int64(select, 1)});
        sqlite3_reset(select);
        rows = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (rows != size_t(kFetched))
        state.SkipWithError("wrong number of entries fetched");
}
BENCHMARK(BM_PlainSqlFetch)->Unit(benchmark::kMillisecond);

// --- Purge ----------------------------------------------------------------------------------

constexpr int kPurgeNames = 5000;
constexpr int kPurgeDays = 200;

// A database of `count` entries of 5,000 names at random moments over the last 200 days, kept
// as a template and copied before each run; "5_names" lists the names.
QString purgeTemplate(int count)
{
    // Keyed by count, so each size is generated once per process and later calls only return the
    // path.
    static std::map<int, QString> templates;
    auto found = templates.find(count);
    if (found != templates.end())
        return found->second;
    createEmptyStore();
    sqlite3 *db = openPlain(bench().database());
    // Speeds up filling the template. The setting ends with this connection and does not travel
    // with the copied file.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entry(kind, name, value, time) VALUES(?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    std::vector<QByteArray> names;
    QVariantList nameList;
    for (int i = 0; i < kPurgeNames; ++i) {
        names.push_back(attributeName(i).toUtf8());
        nameList << attributeName(i);
    }
    setDefaultArray(namesKey(kCheckSMARTAttribute), nameList);
    // The fixed seed yields the same times in every run, so the removed counts stay comparable.
    QRandomGenerator random(42);
    const qint64 end = bench().loop.nowMSecsSinceEpoch();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        sqlite3_bind_int(insert, 1, kCheckSMARTAttribute);
        sqlite3_bind_text(insert, 2, names[size_t(i % kPurgeNames)].constData(), -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, 100 - i % 7);
        // The range is 200 x 86,400,000 = 17,280,000,000 ms, too large for the 32-bit overloads of
        // bounded(), so the double one is used.
        sqlite3_bind_int64(insert, 4, end - qint64(random.bounded(double(kPurgeDays) * double(kDayMs))));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    const QString path = bench().dir.filePath(QStringLiteral("purge-%1.db").arg(count));
    // QFile::copy refuses to overwrite an existing file. The connection is closed before the copy,
    // so the file holds everything committed.
    QFile::remove(path);
    QFile::copy(bench().database(), path);
    templates[count] = path;
    return path;
}

void restorePurgeTemplate(int count)
{
    // Must come first: on its first call for a count it builds the template in the store's own
    // folder, which is then cleared to make room for the copy.
    const QString from = purgeTemplate(count);
    removeStore();
    QDir().mkpath(bench().folder());
    QFile::copy(from, bench().database());
    removeDefault("lastDefaultsPruneDate"); // the weekly name clean-up runs every time
}

void BM_StorePurge(benchmark::State &state)
{
    const int count = int(state.range(0));
    qint64 removed = 0;
    qint64 highwater = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restorePurgeTemplate(count);
        auto store = std::make_unique<HistoryStore>(bench().folder());
        // Resets SQLite's process-wide peak to the memory in use now, so that earlier work such as
        // building the template doesn't count.
        sqlite3_memory_highwater(1);
        state.ResumeTiming();
        const auto counts = store->purgeEntries();
        state.PauseTiming();
        highwater = std::max<qint64>(highwater, sqlite3_memory_highwater(0));
        removed = counts.compressed + counts.erased;
        // Closes the store untimed, before the next iteration deletes its folder.
        store.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = double(removed);
    state.counters["sqlite_peak_MiB"] = double(highwater) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StorePurge)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same in plain SQL: erase, keep the first entry per local day ('localtime' dates), and
// look up each of the 5,000 names once.
void BM_PlainSqlPurge(benchmark::State &state)
{
    const int count = int(state.range(0));
    qint64 removed = 0;
    qint64 highwater = 0;
    const qint64 now = bench().loop.nowMSecsSinceEpoch();
    for (auto _ : state) {
        state.PauseTiming();
        restorePurgeTemplate(count);
        sqlite3 *db = openPlain(bench().database());
        std::vector<QByteArray> names;
        for (int i = 0; i < kPurgeNames; ++i)
            names.push_back(attributeName(i).toUtf8());
        sqlite3_memory_highwater(1);
        state.ResumeTiming();
        sqlite3_stmt *erase = nullptr;
        sqlite3_stmt *compress = nullptr;
        sqlite3_stmt *any = nullptr;
        // With 120 and 25 days the first limit is the older one and decides alone. Times are
        // spread evenly over 200 days, so about 80/200 go here: some 400,000 of 1,000,000.
        sqlite3_prepare_v2(db, "DELETE FROM entry WHERE time < ?1 AND time <= ?2", -1, &erase, nullptr);
        // lag() gives the local day of the same name's previous entry. For entries on 1 May at
        // 8:00, 12:00 and 20:00 it yields NULL, 1 May, 1 May: the last two equal their own day and
        // go, while the comparison with NULL is not true and keeps the first.
        sqlite3_prepare_v2(db,
            "DELETE FROM entry WHERE id IN (SELECT id FROM (SELECT id, date(time / 1000, 'unixepoch', 'localtime') AS day,"
            " lag(date(time / 1000, 'unixepoch', 'localtime')) OVER (PARTITION BY kind, name ORDER BY time, id) AS previous"
            " FROM entry WHERE time <= ?1) WHERE day = previous)", -1, &compress, nullptr);
        sqlite3_prepare_v2(db, "SELECT 1 FROM entry WHERE kind = ?1 AND name = ?2 LIMIT 1", -1, &any, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(erase, 1, now - 120 * kDayMs);
        sqlite3_bind_int64(erase, 2, now - 25 * kDayMs);
        sqlite3_step(erase);
        // sqlite3_changes reports only the latest completed DELETE, so it is read before the
        // second one runs.
        removed = sqlite3_changes(db);
        sqlite3_bind_int64(compress, 1, now - 25 * kDayMs);
        sqlite3_step(compress);
        removed += sqlite3_changes(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        int found = 0;
        for (const QByteArray &name : names) {
            sqlite3_bind_int(any, 1, kCheckSMARTAttribute);
            sqlite3_bind_text(any, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            found += sqlite3_step(any) == SQLITE_ROW;
            sqlite3_reset(any);
        }
        benchmark::DoNotOptimize(found);
        sqlite3_finalize(erase);
        sqlite3_finalize(compress);
        sqlite3_finalize(any);
        state.PauseTiming();
        highwater = std::max<qint64>(highwater, sqlite3_memory_highwater(0));
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["removed"] = double(removed);
    state.counters["sqlite_peak_MiB"] = double(highwater) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlainSqlPurge)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
