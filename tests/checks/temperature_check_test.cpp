// The temperature check: where the temperature is read from (real outputs and the edges of the
// raw values), one problem per disk above its limit, the NVMe drive's own warning temperature, a
// sleeping disk left asleep, the history value per disk and the export's reading.
#include "CheckFixture.h"
#include "CorpusSupport.h"

#include "checks/TemperatureCheck.h"
#include "checks/parsers/Temperature.h"
#include "core/Readings.h"
#include "support/NotificationCenter.h"

namespace {

// The read uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so need a
// void function. A corpus file that can't be opened is reported with its path, since this runs
// while the case table is built, before any SCOPED_TRACE; the case then goes on with empty text.
QString corpusText(const char *path)
{
    QFile file(QStringLiteral(VIGILON_CORPUS "/") + QLatin1String(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

// "smartctl -a" of a SATA disk with the given raw values of 194 and 190 (none: no row).
QByteArray ataOutput(const char *raw194, const char *raw190 = nullptr)
{
    QByteArray out = "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\n"
                     "=== START OF INFORMATION SECTION ===\nDevice Model:     VIGILON-OK\nSerial Number:    S1\n\n"
                     "=== START OF READ SMART DATA SECTION ===\nSMART overall-health self-assessment test result: PASSED\n\n"
                     "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
                     "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       0\n";
    // A null pointer leaves the whole row out, while "0" writes a row whose raw value is zero; the
    // tests tell these two apart. Rows stay in ascending ID order, so 190 stands before 194 in the
    // text even though 194 is the preferred source.
    if (raw190)
        out += QByteArray("190 Airflow_Temperature_Cel 0x0022   062   045   040    Old_age   Always       -       ") + raw190 + "\n";
    if (raw194)
        out += QByteArray("194 Temperature_Celsius     0x0022   038   055   000    Old_age   Always       -       ") + raw194 + "\n";
    return out + "\n";
}

// Only the current temperature and the warning threshold vary. The critical threshold stays at 85,
// so the values used below (70 and 78 against a warning of 77) never reach it.
QByteArray nvmeOutput(int celsius, int warning)
{
    return "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\n"
           "=== START OF INFORMATION SECTION ===\nModel Number:                       VIGILON NVME\nSerial Number:                      N1\n"
           "Warning  Comp. Temp. Threshold:     "
           + QByteArray::number(warning)
           + " Celsius\nCritical Comp. Temp. Threshold:     85 Celsius\n\n"
             "=== START OF SMART DATA SECTION ===\nSMART overall-health self-assessment test result: PASSED\n\n"
             "SMART/Health Information (NVMe Log 0x02)\nCritical Warning:                   0x00\nTemperature:                        "
           + QByteArray::number(celsius) + " Celsius\nAvailable Spare:                    100%\n\n";
}

// The text carries no serial number and no attribute rows, so there is nothing to read a
// temperature from. It is paired with exit status 2 when given to run().
const QByteArray kStandbyOutput = "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\nDevice is in STANDBY mode, exit(2)\n";

TEST(TemperatureReading, SourcesInOrderAndImplausibleValuesPassedOver)
{
    // An empty source goes with a reading that found no temperature. The last field counts the
    // values that were present but rejected, so a missing row counts 0 and an implausible one
    // counts 1.
    struct Case {
        const char *what;
        QString output;
        std::optional<int> celsius;
        const char *source;
        std::optional<int> warning;
        int ignored;
    };
    // The made-up rows pin the edges. 30064771107 is 7 × 2^32 + 35: the reader must not take 35
    // from its low byte but reject the whole value and fall back to 190, giving 38 with one value
    // ignored. Likewise 0 and 100 are rejected while 99 is still accepted.
    const Case cases[] = {
        {"NVMe with its warning temperature", corpusText("nvme_a/lhw_samsung_pm9a3_healthy_with_selftest_log_7.5.txt"), 31,
         "NVMe Temperature", 77, 0},
        {"NVMe without a temperature ('-')", corpusText("nvme_a/lhw_samsung_pm983_PASSED_but_used255pct_spare0pct_cw0x00_7.4.txt"),
         std::nullopt, "", std::nullopt, 0},
        {"ATA 194 with its minimum and maximum", corpusText("ata_a/pysmart_apple_ssd_sm0256f_macos_smartctl7.0.txt"), 52, "ATA 194",
         std::nullopt, 0},
        {"ATA 194 before 190", corpusText("ata_a/pysmart_seagate_st2000nm000a_hdd_sat_smartctl6.4.txt"), 31, "ATA 194", std::nullopt, 0},
        {"194 packs several bytes: 190", QString::fromLatin1(ataOutput("30064771107", "38 (Min/Max 22/40)")), 38, "ATA 190", std::nullopt, 1},
        {"a sensor reading 0, no 190", QString::fromLatin1(ataOutput("0")), std::nullopt, "", std::nullopt, 1},
        {"100 degrees is no reading", QString::fromLatin1(ataOutput("100", "99")), 99, "ATA 190", std::nullopt, 1},
        {"neither attribute", QString::fromLatin1(ataOutput(nullptr)), std::nullopt, "", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reader gets both the parsed reading and the raw text it came from, so both arguments
        // must be made from the same output.
        const parsers::TemperatureReading r = parsers::readTemperature(parsers::parseDriveReading(c.output), c.output);
        EXPECT_EQ(r.celsius, c.celsius);
        EXPECT_EQ(r.source, QLatin1String(c.source));
        EXPECT_EQ(r.warningCelsius, c.warning);
        EXPECT_EQ(r.ignored.size(), c.ignored) << r.ignored.join(u',').toStdString();
    }
}

class TemperatureCheckTest : public CheckFixture {
protected:
    void SetUp() override
    {
        CheckFixture::SetUp();
        setDefaultInt(QStringLiteral("temperature_enabled"), 1);
        // Registered before any check exists, so the first run's notification is counted too. The
        // lambda holds this fixture's address, which is why TearDown has to remove it by its
        // token.
        token = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { ++performed; });
    }
    void TearDown() override
    {
        // The check goes first, while the observer and the base fixture's simulated machine are
        // still there; the base TearDown comes last, mirroring SetUp.
        check.reset();
        tq::NotificationCenter::defaultCenter().removeObserver(token);
        CheckFixture::TearDown();
    }
    // Two disks whose scheduled readings ("-n standby -a") are the given outputs; disk 1 may be
    // asleep (exit 2). Only the standby-respecting reading is answered: a reading that would
    // wake a disk finds no answer.
    void run(const QByteArray &disk0, const QByteArray &disk1, int exit1 = 0)
    {
        writeFile(QStringLiteral("disk0.txt"), disk0);
        writeFile(QStringLiteral("disk1.txt"), disk1);
        const QByteArray tool = R"("power_sources": [], "drive_tool": {"answers": [)"
                                R"({"device": "disk0", "arguments": ["-n", "standby", "-a"], "output_file": "disk0.txt"},)"
                                R"({"device": "disk1", "arguments": ["-n", "standby", "-a"], "output_file": "disk1.txt", "exit_status": )"
                                + QByteArray::number(exit1) + "}]}";
        // A failed ASSERT here returns from run() only; the calling test carries on with its own
        // expectations.
        ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD"}, {"Data"}}, tool)));
        // The old check is destroyed before the collected results are cleared, so nothing from it
        // can land in the new run's counts. Clearing everything here lets a test call run()
        // repeatedly in a loop.
        check.reset();
        delegate.dispatched.clear();
        history.clear();
        readings::reset();
        performed = 0;
        check = makeCheck<TemperatureCheck>();
        // One second of simulated time is enough for the new check's first run; the expectations
        // after run() rely on it having finished.
        advance(1);
    }
    std::unique_ptr<TemperatureCheck> check;
    int performed = 0;
    quint64 token = 0;
};

} // namespace

TEST_F(TemperatureCheckTest, OneProblemPerHotDiskAndASleepingDiskLeftAsleep)
{
    // The raw text holds three numbers, and the current 58 must be used, not the recorded maximum
    // of 61. No limit is set here, so the check's default applies.
    run(ataOutput("58 (Min/Max 20/61)"), kStandbyOutput, 2);
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(check->status(), kStatusWarning);
    ASSERT_EQ(delegate.dispatched.size(), 1u);
    const ProblemRecord &p = delegate.dispatched.front();
    EXPECT_TRUE(p.value(QStringLiteral("%D")).toString().startsWith(QStringLiteral("Macintosh HD (")));
    EXPECT_EQ(p.value(QStringLiteral("%S")).toString(), QStringLiteral("58 °C"));
    // The sleeping disk is left out of the total as well: two disks exist, but only one was read,
    // hence "1 of 1".
    EXPECT_EQ(check->resultText(), QStringLiteral("Temperature check found 1 of 1 disk(s) too hot!"));
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("asleep, not woken"))) << check->detailText().toStdString();
    // A disk that was not read adds no history value, rather than a zero or an old one.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, TemperatureCheck::kHistoryKind);
    EXPECT_EQ(history[0].name, QStringLiteral("Macintosh HD"));
    EXPECT_EQ(history[0].value, 58.0f);
    EXPECT_EQ(readings::snapshot().temperatures.values(), QList<int>{58});
    EXPECT_EQ(defaultInt(QStringLiteral("temperature_count")), 1);

    // At the next run (30 minutes) the same: one problem again, no other disk read.
    delegate.dispatched.clear();
    // The list was emptied just before, so a size of 1 means the problem was raised again: a disk
    // that stays hot is reported at each of these runs.
    advance(30 * 60);
    EXPECT_EQ(delegate.dispatched.size(), 1u);
}

TEST_F(TemperatureCheckTest, LimitsFromTheSettingAndFromTheNvmeDrive)
{
    struct Case {
        const char *what;
        qint64 limit;
        bool driveWarning;
        QByteArray disk1;
        int problems;
        const char *status; // of the problem's disk
    };
    // The limit is exclusive: 41 against 41 is fine, 41 against 40 is a problem. With the drive's
    // own warning in use it replaces the setting, so 70 passes under 77 although it is above 55,
    // and 78 fails. Switched off, 55 applies again and 70 is a problem.
    const Case cases[] = {
        {"below the limit", 55, true, ataOutput("41"), 0, ""},
        {"at the limit is not above it", 41, true, ataOutput("41"), 0, ""},
        {"a limit of the user's", 40, true, ataOutput("41"), 1, "41 °C"},
        {"NVMe under its own warning temperature", 55, true, nvmeOutput(70, 77), 0, ""},
        {"NVMe over its own warning temperature", 55, true, nvmeOutput(78, 77), 1, "78 °C"},
        {"NVMe with the drive's limit switched off", 55, false, nvmeOutput(70, 77), 1, "70 °C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are written for every case, since values from the previous case would
        // otherwise remain, and before run() creates the check.
        setDefaultInt(QStringLiteral("temperature_max_celsius"), c.limit);
        setDefaultInt(QStringLiteral("temperature_use_drive_warning"), c.driveWarning ? 1 : 0);
        // Disk 0 stays at 30, below the lowest limit in the table (40), so any problem must come
        // from disk 1.
        run(ataOutput("30"), c.disk1);
        // This has to be an ASSERT: front() below is undefined on an empty list.
        ASSERT_EQ(int(delegate.dispatched.size()), c.problems);
        EXPECT_EQ(check->status(), c.problems ? kStatusWarning : kStatusOK);
        if (c.problems)
            EXPECT_EQ(delegate.dispatched.front().value(QStringLiteral("%S")).toString(), QString::fromUtf8(c.status));
        // Both disks were read, so both are recorded, whether or not one is too hot.
        EXPECT_EQ(history.size(), 2u);
    }
}

// Disks without a sensor are no fault; a drive tool that cannot be asked is a warning.
TEST_F(TemperatureCheckTest, NoSensorIsFineAToolThatCannotRunIsAWarning)
{
    // Two ways to have no temperature: disk 0 has neither attribute row, disk 1 has a 194 row
    // reading 0. Both get the same detail text, but only the second has a value to pass over,
    // hence two matches there and a single log line.
    run(ataOutput(nullptr), ataOutput("0"));
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(delegate.dispatched.empty());
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(check->detailText().count(QStringLiteral("no temperature in the drive's data")), 2);
    EXPECT_EQ(logged(QStringLiteral("passed over an implausible value")).size(), 1u);

    ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD"}}, R"("power_sources": [], "drive_tool": {"executable": "missing-tool"})")));
    check = makeCheck<TemperatureCheck>();
    advance(1);
    // The failure to read shows in the status and the result text only; no problem is dispatched
    // for it.
    EXPECT_EQ(check->status(), kStatusWarning);
    EXPECT_EQ(check->resultText(), QStringLiteral("Temperature check could not read any disk's temperature."));
    EXPECT_TRUE(delegate.dispatched.empty());
}
