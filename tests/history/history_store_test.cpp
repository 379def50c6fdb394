// Entries, name lists and the purge of the history store, in virtual time.
#include "HistoryTestSupport.h"

#include "support/DateFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <set>

namespace {

// Local days in these tests are Berlin's, with its daylight-saving changes, so that grouping by
// UTC day instead of the local calendar day shows. Set before anything reads the zone.
const bool kBerlinTime = [] {
    // The last argument overwrites a TZ that is already set; otherwise the zone of the machine
    // would decide where a day ends.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The value only gives the constant something to hold; its initialization runs the lambda
    // before main() and so before the first test.
    return true;
}();

constexpr double kHour = 3600;
constexpr double kDay = 86400;

// Keeps the order of the entries, so that comparing the result checks the order as well as the
// values.
std::vector<float> valuesOf(const std::vector<HistoryEntry> &entries)
{
    std::vector<float> out;
    for (const HistoryEntry &e : entries)
        out.push_back(e.value);
    return out;
}

} // namespace

TEST_F(HistoryTest, NewNamesAreAppendedOnceAndWrittenByTheSave)
{
    auto store = openStore();
    ASSERT_TRUE(store->isOpen());
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Temperature_Celsius", 38, "disk0");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Temperature_Celsius", 39, "disk0");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Power_On_Hours", 1200, "disk0");
    store->addEntry(kCheckDiskSpace, "Macintosh HD", 42.5f);

    // In the order of first use: the second Temperature_Celsius entry adds no second name.
    const QStringList raw{"disk0: Temperature_Celsius", "disk0: Power_On_Hours"};
    EXPECT_EQ(store->names(kCheckSMARTAttributeRaw), raw);
    EXPECT_EQ(store->names(kCheckDiskSpace), QStringList{"Macintosh HD"});
    EXPECT_TRUE(store->names(kCheckSMARTAttribute).isEmpty());
    // In the settings with the save, and in the file without waiting for the settings' own flush.
    EXPECT_TRUE(namesOf(kCheckSMARTAttributeRaw).isEmpty());
    ASSERT_TRUE(store->saveAction());
    EXPECT_EQ(namesOf(kCheckSMARTAttributeRaw), raw);
    // A second settings object on the same path, so that the answer does not come from the one the
    // store writes through.
    tq::SettingsStore onDisk(settingsPath());
    EXPECT_EQ(onDisk.value("6_names").toStringList(), raw);

    // A list changed behind the store's back (the weekly clean-up, the settings tool) is read
    // again: the name comes back once, and names another program added meanwhile stay.
    setDefaultArray("6_names", {});
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Power_On_Hours", 1201, "disk0");
    // Replaces the list between two entries, with Power_On_Hours already in it at another
    // position.
    setDefaultArray("6_names", {"disk1: Elsewhere", "disk0: Power_On_Hours"});
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Power_On_Hours", 1202, "disk0");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Start_Stop_Count", 7, "disk0");
    ASSERT_TRUE(store->saveAction());
    // The outside list keeps its order, Power_On_Hours is not doubled, and the new name goes to
    // the end. Temperature_Celsius stays away because no entry used it after the list was emptied.
    EXPECT_EQ(namesOf(kCheckSMARTAttributeRaw), (QStringList{"disk1: Elsewhere", "disk0: Power_On_Hours", "disk0: Start_Stop_Count"}));
}

TEST_F(HistoryTest, SavedEntriesComeBackOldestFirstWithinClosedInterval)
{
    const QString name = "S.M.A.R.T. boot disk status";
    const QDateTime t0 = loop->now();
    {
        auto store = openStore();
        store->addEntry(kCheckSMARTStatus, name, 1);
        loop->advance(kHour);
        store->addEntry(kCheckSMARTStatus, name, 0);
        // Same kind and same moment as the entry above, so only the name keeps it out of the
        // results below.
        store->addEntry(kCheckSMARTStatus, "S.M.A.R.T. other disks status", 1);
        // Not saved yet, and already visible.
        EXPECT_EQ(valuesOf(store->fetchEntries(kCheckSMARTStatus, name, t0, loop->now())), (std::vector<float>{1, 0}));
        EXPECT_TRUE(store->saveAction());
        EXPECT_EQ(store->pendingCount(), 0);
    }
    // A new store holds no pending entries, so from here on the answers come from the file.
    auto store = openStore();
    const QDateTime t1 = t0.addSecs(3600);
    // Value 1 lies at t0 and value 0 at t1, an hour later. Both ends count: an interval of a
    // single moment finds its entry, while one that starts 1 ms after t0 and ends 1 ms before t1
    // finds nothing. Reversed ends give an empty result and are not swapped.
    struct {
        QDateTime from, to;
        std::vector<float> values;
    } const cases[] = {
        {t0, t1, {1, 0}},
        {t1, t1, {0}},
        {t0, t0, {1}},
        {t0.addMSecs(1), t1.addMSecs(-1), {}},
        {t1, t0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(valuesOf(store->fetchEntries(kCheckSMARTStatus, name, c.from, c.to)), c.values)
            << c.from.toString(Qt::ISODateWithMs).toStdString() << " .. " << c.to.toString(Qt::ISODateWithMs).toStdString();
    // The kind is part of the lookup: the same name under the next kind number has no entries.
    EXPECT_TRUE(store->fetchEntries(kCheckSMARTStatus + 1, name, t0, t1).empty());
}

TEST_F(HistoryTest, LastEntryIsTheNewestOfTheLastDay)
{
    const QString name = "disk0: Temperature_Celsius";
    struct {
        // Age of the newest entry at the lookup; the entry with value 40 is one hour older.
        double ageHours;
        bool saved;
        std::optional<float> expected;
    } const cases[] = {
        {23, true, 41.0f},
        {23, false, 41.0f},
        {25, true, std::nullopt},
        {25, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ageHours << " h, saved " << c.saved);
        // Each case starts without the entries of the one before, while the virtual clock simply
        // runs on.
        QDir(folder()).removeRecursively();
        auto store = openStore();
        store->addEntry(kCheckSMARTAttributeRaw, name, 40);
        loop->advance(kHour);
        store->addEntry(kCheckSMARTAttributeRaw, name, 41);
        // Same name and same time under another kind; a lookup that ignored the kind could return
        // 100 instead of 41.
        store->addEntry(kCheckSMARTAttribute, name, 100);
        // Saved and pending entries must obey the same limit of one day.
        if (c.saved)
            store->saveAction();
        loop->advance(c.ageHours * kHour);
        const auto last = store->fetchLastEntry(kCheckSMARTAttributeRaw, name);
        // Compares presence first and stops on a difference, so that the expected value is read
        // only when there is one.
        ASSERT_EQ(last.has_value(), c.expected.has_value());
        if (last) {
            EXPECT_EQ(last->value, *c.expected);
        }
    }
}

TEST_F(HistoryTest, NamesAreStoredAsGivenWhateverTheyContain)
{
    const QStringList names{
        "Volume \"Backup\" 'old'",
        "x'); DROP TABLE entry; --",
        "100% full %@ %s %n",
        "Ünïcødé 磁盘 💾",
        "back\\slash\nnew line",
    };
    {
        auto store = openStore();
        for (int i = 0; i < names.size(); ++i)
            store->addEntry(kCheckDiskSpace, names[i], float(i));
        ASSERT_TRUE(store->saveAction());
    }
    // Reopened, so that each name has made the way into the file and back.
    auto store = openStore();
    ASSERT_TRUE(store->isOpen());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const auto last = store->fetchLastEntry(kCheckDiskSpace, names[i]);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->value, float(i));
    }
    // One entry for each name: none was lost or merged with another, and the name with SQL in it
    // left the table in place.
    EXPECT_EQ(store->entryCounts()[kCheckDiskSpace], names.size());
    EXPECT_EQ(namesOf(kCheckDiskSpace), names);
}

TEST_F(HistoryTest, ValuesThatAreNotNumbersAreRefusedWithALogLine)
{
    auto store = openStore();
    const float refused[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float v : refused)
        store->addEntry(kCheckSMARTAttributeRaw, "disk0: Raw_Read_Error_Rate", v, "disk0");
    // A valid value under the same name still goes in after the three refusals.
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Raw_Read_Error_Rate", 7, "disk0");
    EXPECT_EQ(logsContaining("is not a finite number").size(), 3);
    ASSERT_TRUE(store->saveAction());
    EXPECT_EQ(valuesOf(store->fetchEntries(kCheckSMARTAttributeRaw, "disk0: Raw_Read_Error_Rate", loop->now().addDays(-1), loop->now())),
              std::vector<float>{7});
}

// The documented thinning, case by case: ages in days at the moment of the purge.
TEST_F(HistoryTest, PurgeCompressesAndErasesByAge)
{
    // Each case writes its entries at the given ages, purges once, and compares what is left and
    // both counts.
    struct Case {
        const char *what;
        // A QVariant, so that a case can leave an age without a value.
        QVariant compressDays, eraseDays;
        std::vector<double> ages;       // one entry each, value = its index
        std::vector<float> survivors;   // values left
        int compressed, erased;
    };
    // In the first case 121 is past 120 and erased; the three near 30 share a day, so the oldest
    // (value 1) stays and two are compressed; the two near 20 are younger than 25 and both stay.
    // In the second case the entry of 20 days survives an erasure age of 10, because entries
    // younger than the compression age, here 40, are not looked at further.
    const Case cases[] = {
        {"defaults", 25, 120,
         {121, 30, 30 - 1.0 / 24, 30 - 2.0 / 24, 20, 20 - 1.0 / 24},
         {1, 4, 5}, 2, 1},
        {"erasure age below compression age", 40, 10,
         {45, 45 - 1.0 / 24, 20, 5},
         {2, 3}, 0, 2},
        {"ages never registered read as 25 and 120, not 0", QVariant(), QVariant(),
         {121, 30, 30 - 1.0 / 24, 1},
         {1, 3}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        setDefaultObject("compress_database_entries_olderthan", c.compressDays);
        setDefaultObject("erase_database_entries_olderthan", c.eraseDays);
        const QDateTime base = loop->now();
        // 200 days leave room for the oldest age: an entry of 121 days is written 79 days after
        // the base.
        const QDateTime purgeTime = base.addDays(200);
        auto store = openStore();
        // The clock is only moved forward, so the oldest entry has to be written first.
        for (size_t i = 0; i < c.ages.size(); ++i) { // ages in falling order
            const QDateTime when = purgeTime.addMSecs(qint64(-c.ages[i] * kDay * 1000));
            loop->advance(double(loop->now().msecsTo(when)) / 1000);
            store->addEntry(kCheckDiskSpace, "Macintosh HD", float(i));
        }
        loop->advance(double(loop->now().msecsTo(purgeTime)) / 1000);
        // The count of "Erased" lines below must cover this purge alone.
        logs.clear();
        const auto counts = store->purgeEntries();
        EXPECT_EQ(counts.compressed, c.compressed);
        EXPECT_EQ(counts.erased, c.erased);
        EXPECT_EQ(valuesOf(store->fetchEntries(kCheckDiskSpace, "Macintosh HD", base, purgeTime)), c.survivors);
        EXPECT_EQ(logsContaining("Erased ").size(), c.compressed + c.erased > 0 ? 1 : 0);
    }
}

// A monitor that is never restarted is purged once a day, and the file shrinks after it: a new
// file by incremental vacuum, a file of an earlier version (no auto_vacuum) by one VACUUM.
TEST_F(HistoryTest, DailyPurgeWhileRunningGivesTheSpaceBack)
{
    for (const bool earlierVersion : {false, true}) {
        SCOPED_TRACE(earlierVersion ? "file of an earlier version" : "new file");
        QDir(folder()).removeRecursively();
        {
            auto store = openStore();
            // 40 names with 500 entries each, all at the same moment, so every name has a single
            // day to compress.
            for (int i = 0; i < 20000; ++i)
                store->addEntry(kCheckSMARTAttributeRaw, QStringLiteral("disk0: Attribute_%1").arg(i % 40), float(i));
            ASSERT_TRUE(store->saveAction());
        }
        if (earlierVersion) {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
            // SQLite applies a change of auto_vacuum to an existing database only when VACUUM
            // rebuilds it, so both statements are needed. The store above is already closed at
            // this point.
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA auto_vacuum=NONE; VACUUM;", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Measured after the rebuild, so that the comparison below sees only what the purge gave
        // back.
        const qint64 full = QFileInfo(databasePath()).size();
        auto store = openStore();
        // No purge is called by hand in this test; the maintenance has to do it while the clock
        // advances.
        store->startMaintenance(300);
        const QDateTime written = loop->now();
        // Compressed after 25 days, erased after 120.
        loop->advance(200 * kDay);
        // One purge compresses the 20000 entries to one for each name, 40 in all, and a later one
        // erases those 40. The daily purges that find nothing to remove write no line.
        EXPECT_EQ(logsContaining("Erased ").size(), 2) << logs.join('\n').toStdString();
        EXPECT_TRUE(store->fetchEntries(kCheckSMARTAttributeRaw, "disk0: Attribute_0", written.addDays(-1), loop->now()).empty());
        EXPECT_LT(QFileInfo(databasePath()).size() * 10, full);
        // The store works on.
        store->addEntry(kCheckSMARTAttributeRaw, "disk0: Attribute_0", 1);
        EXPECT_TRUE(store->saveAction());
        // The second pass counts its own two "Erased" lines.
        logs.clear();
    }
}

TEST_F(HistoryTest, PurgeNoticeNamesBothCountsAndAges)
{
    auto store = openStore();
    store->addEntry(kCheckRAID, "R.A.I.D. status", 1);
    loop->advance(kHour);
    store->addEntry(kCheckRAID, "R.A.I.D. status", 1);
    // Both entries are now past 25 days and short of 120, and they share a day: the later one is
    // compressed and none is erased.
    loop->advance(30 * kDay);
    store->purgeEntries();
    // The notice gives both counts even when one of them is 0.
    EXPECT_EQ(logsContaining("Erased 1 items from database because they are older than 25 days (compression) and erased 0 "
                             "items from database because they are older than 120 days (purging). Consult the FAQ for "
                             "changing how long data is preserved.").size(), 1);
}

// Entries spread over 200 days, many around local midnight and the two daylight-saving changes
// of the year, several names and kinds: the purge must leave exactly what the documented walk
// leaves (oldest first; erase past the erasure age; else keep the first entry of each
// "medium date|kind:name" key).
TEST_F(HistoryTest, PurgeLeavesWhatTheDocumentedWalkLeaves)
{
    setDefaultInt("compress_database_entries_olderthan", 25);
    setDefaultInt("erase_database_entries_olderthan", 120);
    // A fixed seed, so that a failure comes back with the same entries.
    QRandomGenerator random(20260310);
    const QDateTime first = start();
    const QDateTime purgeTime = first.addDays(200);
    std::vector<qint64> times;
    for (int i = 0; i < 2500; ++i)
        times.push_back(first.toMSecsSinceEpoch() + qint64(random.bounded(200.0) * kDay * 1000));
    // Around each local midnight of the span: the last moment of a day and the first of the next.
    for (QDate day = first.date(); day <= purgeTime.date(); day = day.addDays(1)) {
        // Midnight of the local zone: in Berlin 23:00 UTC of the day before in winter, 22:00 UTC
        // in summer. Grouping by UTC day would put the entries on both sides of it into one group.
        const qint64 midnight = day.startOfDay().toMSecsSinceEpoch();
        times.push_back(midnight - 1);
        // Added twice, so that entries with equal times occur and the order of writing has to
        // decide between them.
        times.push_back(midnight);
        times.push_back(midnight);
    }
    std::sort(times.begin(), times.end());
    // The midnight of the first day can lie before the start, and the clock cannot go back to it.
    times.erase(std::remove_if(times.begin(), times.end(), [&](qint64 t) { return t < first.toMSecsSinceEpoch(); }), times.end());

    struct Written {
        int kind;
        QString name;
        // The index of the entry, different for each one, so that a set of values tells exactly
        // which entries are left.
        float value;
        qint64 time;
    };
    std::vector<Written> written;
    auto store = openStore();
    for (size_t i = 0; i < times.size(); ++i) {
        loop->advance(double(times[i] - loop->now().toMSecsSinceEpoch()) / 1000);
        const int kind = random.bounded(2) ? kCheckSMARTAttribute : kCheckSMARTAttributeRaw;
        const QString name = QStringLiteral("disk%1: Attribute_%2").arg(random.bounded(2)).arg(random.bounded(3));
        store->addEntry(kind, name, float(i), "disk0");
        // Takes the time from the clock and not from the list, because advancing by seconds in a
        // double may round.
        written.push_back({kind, name, float(i), loop->nowMSecsSinceEpoch()}); // as the store saw it
        // Saves in groups of 60; entries after the last full group may still be pending when the
        // purge runs.
        if (i % 60 == 59)
            store->saveAction();
    }
    loop->advance(double(purgeTime.toMSecsSinceEpoch() - loop->now().toMSecsSinceEpoch()) / 1000);

    std::set<float> expected;
    std::set<QString> keys;
    const qint64 now = purgeTime.toMSecsSinceEpoch();
    for (const Written &w : written) { // oldest first, in the order written
        // An entry exactly 25 days old is not newer than the limit and goes on to the steps below.
        if (w.time > now - 25 * qint64(kDay) * 1000) {
            expected.insert(w.value);
            continue;
        }
        // Comes before the key is recorded: an erased entry must not claim its day. Where the
        // limit cuts through a day, the first entry on the younger side is kept.
        if (w.time < now - 120 * qint64(kDay) * 1000)
            continue;
        const QString day = tq::formatDate(QDateTime::fromMSecsSinceEpoch(w.time), tq::DateStyle::Medium, tq::DateStyle::None);
        // insert() reports true only for a key not seen before, so the oldest entry of a day, kind
        // and name stays and later ones are dropped.
        if (keys.insert(makeString("%@|%@:%@", day, w.kind, w.name)).second)
            expected.insert(w.value);
    }

    store->purgeEntries();
    // Collected over all combinations written above: two kinds, two disks and three attributes.
    std::set<float> left;
    for (int kind : {kCheckSMARTAttribute, kCheckSMARTAttributeRaw})
        for (int disk = 0; disk < 2; ++disk)
            for (int a = 0; a < 3; ++a)
                for (const HistoryEntry &e : store->fetchEntries(kind, QStringLiteral("disk%1: Attribute_%2").arg(disk).arg(a), first, purgeTime))
                    left.insert(e.value);
    // Checked apart from the contents, because a failure here prints both sizes while the
    // comparison of the sets prints only false.
    EXPECT_EQ(left.size(), expected.size());
    EXPECT_TRUE(left == expected);
    // Without this, a purge that removes nothing could pass on data that needs no thinning.
    EXPECT_LT(expected.size(), written.size()); // the case did thin something out
}

TEST_F(HistoryTest, WeeklyCleanUpDropsAttributeNamesWithoutEntries)
{
    auto store = openStore();
    for (int kind : {kCheckSMARTAttribute, kCheckSMARTAttributeRaw}) {
        store->addEntry(kind, "disk0: Gone", 1, "disk0");
        store->addEntry(kind, "disk0: Kept", 1, "disk0");
    }
    store->addEntry(kCheckDiskSpace, "Old Volume", 50);
    store->addEntry(kCheckRAID, "R.A.I.D. status", 1);
    // Past the erasure age of 120 days, so the purge below removes every entry written so far.
    loop->advance(130 * kDay);
    // A fresh entry for one of the two names; "disk0: Gone" is left with none.
    store->addEntry(kCheckSMARTAttribute, "disk0: Kept", 1, "disk0");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Kept", 1, "disk0");

    store->purgeEntries();
    EXPECT_EQ(namesOf(kCheckSMARTAttribute), QStringList{"disk0: Kept"});
    EXPECT_EQ(namesOf(kCheckSMARTAttributeRaw), QStringList{"disk0: Kept"});
    // The entry of this volume is erased like the others, yet its name stays in the list.
    EXPECT_EQ(namesOf(kCheckDiskSpace), QStringList{"Old Volume"}); // kinds 0 to 4 are never cleaned
    EXPECT_EQ(namesOf(kCheckRAID), QStringList{"R.A.I.D. status"});
    const QString line = "Deleting item '%1:disk0: Gone' from preferences because the database doesn't contain information for it any longer.";
    // The colon after the kind keeps the two searches apart, although one kind name begins with
    // the other.
    EXPECT_EQ(logsContaining(line.arg("kCheckSMARTAttributeRaw")).size(), 1);
    EXPECT_EQ(logsContaining(line.arg("kCheckSMARTAttribute")).size(), 1);

    // Not again within a week.
    setDefaultArray("6_names", {"disk0: Kept", "disk0: Never"});
    // The purge on day 6 runs but must leave the name without entries in the list.
    loop->advance(6 * kDay);
    store->purgeEntries();
    EXPECT_EQ(namesOf(kCheckSMARTAttributeRaw), (QStringList{"disk0: Kept", "disk0: Never"}));
    // Day 8 after the first clean-up. The purge on day 6 must not have started the week anew, or
    // these two days would not be enough.
    loop->advance(2 * kDay);
    store->purgeEntries();
    EXPECT_EQ(namesOf(kCheckSMARTAttributeRaw), QStringList{"disk0: Kept"});
}
