// The per-disk records: baselines and growth of each watched counter, disk identity by serial
// number, acceptance, runs without data and disks left asleep (across restarts: every step goes
// through the settings file), and records damaged by hand.
#include "CheckFixture.h"

#include "checks/DiskWatch.h"

using namespace watch;
namespace counter = parsers::counter;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

Reading dataReading(const QString &serial, const QMap<QString, qint64> &counters, const QString &device = QStringLiteral("/dev/sda"))
{
    Reading r;
    r.device = device;
    r.name = QStringLiteral("Data");
    r.outcome = Reading::Outcome::Data;
    r.drive.serial = serial;
    r.drive.counters = counters;
    return r;
}

Reading outcomeReading(Reading::Outcome outcome, const QString &device = QStringLiteral("/dev/sda"))
{
    Reading r;
    r.device = device;
    r.outcome = outcome;
    return r;
}

class DiskWatchTest : public CheckFixture {
protected:
    // One scheduled run, as after a restart: the records are read from the settings and written back.
    Finding run(const Reading &reading, const Limits &limits = {})
    {
        Records records = loadRecords();
        const Finding finding = observe(records, reading, kStart.addSecs(1800 * ++runs_), limits);
        saveRecords(records);
        tq_defaults_synchronize();
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("settings.plist"))));
        registerDefaults();
        return finding;
    }
    int runs_ = 0;
};

} // namespace

// Each counter: a series of values from one disk, and after which reading a problem is raised.
TEST_F(DiskWatchTest, GrowthOfEachCounter)
{
    const struct {
        const char *what;
        QString counter;
        QList<qint64> values;
        QList<int> alarms; // number of growth findings after each reading
        bool grownAtEnd;
    } cases[] = {
        {"reallocated: grows, stays, grows again", counter::kReallocated, {0, 3, 3, 5}, {0, 1, 0, 1}, true},
        {"reported uncorrectable: no growth", counter::kReportedUncorrectable, {2, 2, 2}, {0, 0, 0}, false},
        {"command timeouts: a counter that wraps is a new baseline", counter::kCommandTimeout, {197573214335, 12, 13}, {0, 0, 1}, true},
        {"pending: up and down and up again, one alarm", counter::kCurrentPending, {0, 1, 0, 1, 0, 1}, {0, 1, 0, 0, 0, 0}, true},
        {"offline uncorrectable: a drive reset", counter::kOfflineUncorrectable, {8, 0, 0}, {0, 0, 0}, false},
        {"media errors", counter::kMediaErrors, {0, 0, 9}, {0, 0, 1}, true},
        {"critical warning: a new bit each time", counter::kCriticalWarning, {0x00, 0x04, 0x04, 0x06}, {0, 1, 0, 1}, true},
        {"critical warning: a bit that goes and comes back", counter::kCriticalWarning, {0x00, 0x04, 0x00, 0x04}, {0, 1, 0, 0}, true},
        {"critical warning present when first seen", counter::kCriticalWarning, {0x02, 0x02, 0x03}, {0, 0, 1}, true},
        {"spare below its threshold", counter::kSpareLow, {0, 1, 1}, {0, 1, 0}, true},
        {"percentage used crosses 80 and then 100", counter::kWearLevel, {0, 1, 1, 2}, {0, 1, 0, 1}, true},
        {"the drive's error log: each further error", counter::kAtaErrors, {0, 2, 5, 5}, {0, 1, 1, 0}, true},
        {"a second failed self-test", counter::kSelftestErrors, {1, 2}, {0, 1}, true},
        {"a SAS drive's grown defect list", counter::kGrownDefects, {5, 5, 6}, {0, 0, 1}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        removeDefault(kRecordsKey);
        Finding finding;
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            finding = run(dataReading(QStringLiteral("S1"), {{c.counter, c.values[i]}}));
            EXPECT_EQ(finding.growth.size(), c.alarms[i]) << "after reading " << i;
            EXPECT_EQ(finding.newDisk, i == 0);
            for (const Growth &g : finding.growth) {
                EXPECT_EQ(g.counter, c.counter);
                EXPECT_EQ(g.now, c.values[i]);
            }
        }
        EXPECT_EQ(finding.grown, c.grownAtEnd);
    }
    EXPECT_FALSE(logged("went down from 8 to 0").empty());
    EXPECT_FALSE(logged("went down from 197573214335 to 12").empty());
}

// Who a disk is: its serial number, whatever its device; a new serial under a device is another disk.
TEST_F(DiskWatchTest, IdentityBySerialNumber)
{
    const QMap<QString, qint64> worn{{counter::kReallocated, 40}, {counter::kCurrentPending, 2}};
    const struct {
        const char *what;
        Reading first, second;
        bool secondIsNew, replaced;
        int alarms;
    } cases[] = {
        {"a new disk with sectors already reallocated: its baseline, no alarm", dataReading("A1", {}), dataReading("B2", worn, "/dev/sdb"),
         true, false, 0},
        {"a replaced disk under the same device: a baseline of its own", dataReading("A1", {{counter::kReallocated, 0}}),
         dataReading("B2", worn), true, true, 0},
        {"the same disk under another device: the same baseline", dataReading("A1", {{counter::kReallocated, 0}}),
         dataReading("A1", worn, "/dev/sdc"), false, false, 1},
        {"the same disk, once without a serial (the tool was missing)", dataReading("A1", {{counter::kReallocated, 0}}),
         dataReading("", worn), false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        removeDefault(kRecordsKey);
        EXPECT_TRUE(run(c.first).newDisk);
        const Finding second = run(c.second);
        EXPECT_EQ(second.newDisk, c.secondIsNew);
        EXPECT_EQ(second.replaced, c.replaced);
        EXPECT_EQ(second.growth.size(), c.alarms);
        const Records records = loadRecords();
        EXPECT_EQ(records.size(), c.secondIsNew && !c.replaced ? 2 : 1);
    }
    EXPECT_FALSE(logged("now holds a disk with serial number B2 instead of A1").empty());
}

// Accepting makes the current values the baseline: no warning left, and only new growth alarms.
TEST_F(DiskWatchTest, AcceptedValuesBecomeTheBaseline)
{
    run(dataReading("A1", {{counter::kReallocated, 0}, {counter::kCriticalWarning, 0}}));
    EXPECT_TRUE(run(dataReading("A1", {{counter::kReallocated, 4}, {counter::kCriticalWarning, 4}})).grown);

    Records records = loadRecords();
    EXPECT_FALSE(accept(records, QStringLiteral("nope"), kStart));
    ASSERT_TRUE(accept(records, QStringLiteral("/dev/sda"), kStart)); // by device, as the disk tools know it
    saveRecords(records);
    EXPECT_TRUE(summaryLines(loadRecords(), 3).isEmpty());

    Finding same = run(dataReading("A1", {{counter::kReallocated, 4}, {counter::kCriticalWarning, 4}}));
    EXPECT_TRUE(same.growth.isEmpty());
    EXPECT_FALSE(same.grown);
    const Finding more = run(dataReading("A1", {{counter::kReallocated, 5}, {counter::kCriticalWarning, 4}}));
    ASSERT_EQ(more.growth.size(), 1);
    EXPECT_EQ(more.growth.first().before, 4);
    EXPECT_EQ(growthText(more.growth.first()), QStringLiteral("reallocated sectors (ATA 5): 4 → 5"));
}

// Switched off, the baseline follows the values: switched on again, it starts from there.
TEST_F(DiskWatchTest, GrowthAlertsSwitchedOff)
{
    Limits off;
    off.growthAlerts = false;
    run(dataReading("A1", {{counter::kReallocated, 0}}), off);
    const Finding quiet = run(dataReading("A1", {{counter::kReallocated, 7}}), off);
    EXPECT_TRUE(quiet.growth.isEmpty());
    EXPECT_FALSE(quiet.grown);
    EXPECT_TRUE(run(dataReading("A1", {{counter::kReallocated, 7}})).growth.isEmpty());
    EXPECT_EQ(run(dataReading("A1", {{counter::kReallocated, 8}})).growth.size(), 1);
}

// Runs without data are counted across restarts; the third raises one problem, data ends it; a
// disk left asleep is no run without data; a disk gone from the list counts as well.
TEST_F(DiskWatchTest, StaleDataAcrossRestarts)
{
    using O = Reading::Outcome;
    // A disk never read is not watched: nothing can go stale.
    EXPECT_TRUE(run(outcomeReading(O::NoData)).identity.isEmpty());
    EXPECT_TRUE(loadRecords().isEmpty());

    run(dataReading("A1", {{counter::kReallocated, 0}}));
    const struct {
        Reading::Outcome outcome;
        bool becameStale, stale;
    } steps[] = {
        {O::NoData, false, false}, {O::Asleep, false, false}, {O::NoData, false, false}, {O::NoData, true, true},
        {O::NoData, false, true},  {O::Data, false, false},
    };
    int i = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(i++);
        const Finding f = s.outcome == O::Data ? run(dataReading("A1", {{counter::kReallocated, 0}})) : run(outcomeReading(s.outcome));
        EXPECT_EQ(f.becameStale, s.becameStale);
        EXPECT_EQ(f.stale, s.stale);
        if (s.outcome != O::Data) {
            EXPECT_EQ(f.lastData, kStart.addSecs(1800 * 2)); // the first reading (run 1 found nothing)
        }
    }
    EXPECT_FALSE(logged("comes in again").empty());

    // Gone from the disk list: three runs, one finding.
    QStringList stale;
    for (int run = 0; run < 4; ++run) {
        Records records = loadRecords();
        stale += observeAbsent(records, {QStringLiteral("/dev/sdb")}, kStart, Limits{});
        saveRecords(records);
    }
    EXPECT_EQ(stale, QStringList{"A1"});
    const QStringList lines = summaryLines(loadRecords(), 3);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("No S.M.A.R.T. data from Data (/dev/sda), serial A1 since "))) << lines.first().toStdString();

    Records records = loadRecords();
    EXPECT_TRUE(forget(records, QStringLiteral("A1")));
    EXPECT_TRUE(records.isEmpty());
}

// A sleeping disk is left alone so many runs in a row, then read once; a forced reading that
// brings nothing starts the count again; a drive that answers standby forever is read once per
// so many runs, never more.
TEST_F(DiskWatchTest, StandbySkipsAndTheForcedReading)
{
    using O = Reading::Outcome;
    const int limit = 3;
    // Asleep since Vigilon started: known by its device until it is read.
    int forced = 0;
    for (int step = 0; step < 12; ++step) {
        const bool force = forceReading(loadRecords(), QStringLiteral("/dev/sda"), limit);
        Reading r = outcomeReading(force ? O::NoData : O::Asleep);
        r.forced = force;
        run(r);
        forced += force ? 1 : 0;
    }
    EXPECT_EQ(forced, 3); // runs 4, 8 and 12
    EXPECT_EQ(loadRecords().firstKey(), deviceIdentity(QStringLiteral("/dev/sda")));

    // The forced reading brings the serial: the record is the disk's from then on.
    Reading woken = dataReading("A1", {{counter::kReallocated, 2}});
    woken.forced = true;
    const Finding f = run(woken);
    EXPECT_FALSE(f.newDisk);
    EXPECT_EQ(loadRecords().keys(), QStringList{"A1"});
    EXPECT_EQ(loadRecords().value("A1").skippedRuns, 0);
    EXPECT_FALSE(forceReading(loadRecords(), QStringLiteral("/dev/sda"), limit));
}

// A record damaged by hand is set aside with a log line and the disk gets a new baseline; the
// other records stay; no alarm comes from the damage.
TEST_F(DiskWatchTest, RecordsDamagedByHand)
{
    const QVariantMap good{{"device", "/dev/sdb"}, {"serial", "B2"},
                           {"counters", QVariantMap{{counter::kReallocated, QVariantMap{{"baseline", 1.0}, {"current", 1.0}, {"reported", -1.0}}}}}};
    const struct {
        const char *what;
        QVariant stored;
        const char *logLine;
    } cases[] = {
        {"not a dictionary", QStringLiteral("garbage"), "are damaged (not a dictionary)"},
        {"counters as text", QVariantMap{{"A1", QVariantMap{{"device", "/dev/sda"}, {"serial", "A1"}, {"counters", QVariantMap{{counter::kReallocated, QVariantMap{{"baseline", "lots"}, {"current", 0}, {"reported", -1}}}}}}}, {"B2", good}},
         "counter 'ata5' holds no numbers"},
        {"no device", QVariantMap{{"A1", QVariantMap{{"serial", "A1"}}}, {"B2", good}}, "'device' is no text"},
        {"a count out of range", QVariantMap{{"A1", QVariantMap{{"device", "/dev/sda"}, {"missed_runs", -4}}}, {"B2", good}}, "'missed_runs' is no count"},
        {"a date that is none", QVariantMap{{"A1", QVariantMap{{"device", "/dev/sda"}, {"last_data", "yesterday"}}}, {"B2", good}}, "'last_data' is no date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        setDefaultObject(kRecordsKey, c.stored);
        removeDefault(kSetAsideKey);
        const Records loaded = loadRecords();
        EXPECT_FALSE(loaded.contains(QStringLiteral("A1")));
        // Nothing lost: the damaged entry is kept aside as it was, and read once only.
        EXPECT_EQ(defaultDict(kSetAsideKey).size(), 1);
        EXPECT_EQ(loadRecords().keys(), loaded.keys());
        EXPECT_EQ(loaded.contains(QStringLiteral("B2")), c.stored.typeId() == QMetaType::QVariantMap);
        const auto lines = logged(QString::fromLatin1(c.logLine));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.front().text.contains(QStringLiteral("set aside"))) << lines.front().text.toStdString();
        const Finding f = run(dataReading("A1", {{counter::kReallocated, 500}}));
        EXPECT_TRUE(f.newDisk);
        EXPECT_TRUE(f.growth.isEmpty());
    }
}
