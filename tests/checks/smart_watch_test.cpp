// The S.M.A.R.T. check's status runs with the drive tool's reading: growth raised once through
// the problem path, the exit bits alone and combined, a sleeping disk left alone and then read,
// and data that stops coming across a restart. The simulated machine answers smartctl from files
// the tests rewrite between runs.
#include "CheckFixture.h"

#include "checks/SMARTCheck.h"

namespace {

// "smartctl -a" of a small SATA disk: serial, overall health, two watched attributes.
QByteArray ataOutput(int reallocated, const char *health = "PASSED", const char *serial = "S1")
{
    return QByteArray("smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\n"
                      "=== START OF INFORMATION SECTION ===\nDevice Model:     VIGILON-OK\nSerial Number:    ")
           + serial + "\n\n=== START OF READ SMART DATA SECTION ===\nSMART overall-health self-assessment test result: " + health
           + "\n\nID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
             "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       "
           + QByteArray::number(reallocated)
           + "\n197 Current_Pending_Sector  0x0012   100   100   000    Old_age   Always       -       0\n\n";
}

const QByteArray kStandbyOutput = "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\nDevice is in STANDBY mode, exit(2)\n";

// The drive tool's answers for disk0: the scheduled reading ("-n standby -a") and the forced one
// ("-a"), each from a file of the test's folder, with its exit status.
QByteArray toolAnswers(int scheduledExit = 0, int forcedExit = 0)
{
    return QByteArray(R"("power_sources": [], "drive_tool": {"answers": [)"
                      R"({"device": "disk0", "arguments": ["-n", "standby", "-a"], "output_file": "scheduled.txt", "exit_status": )")
           + QByteArray::number(scheduledExit)
           + R"(}, {"device": "disk0", "arguments": ["-a"], "output_file": "forced.txt", "exit_status": )" + QByteArray::number(forcedExit)
           + "}]}";
}

const QByteArray kVerified = "{}";
const QByteArray kNoSmart = "";
const QByteArray kAsleep = R"({"fail": {"open_ata": "0xE00002D8"}})";

class SMARTWatchTest : public CheckFixture {
protected:
    void SetUp() override
    {
        CheckFixture::SetUp();
        setDefaultInt(QStringLiteral("smart_enabled"), 1);
        setDefaultInt(QStringLiteral("smart_selftest_enabled"), 0);
        setDefaultInt(QStringLiteral("smart_attribute_enabled"), 0);
    }
    void TearDown() override
    {
        check.reset();
        CheckFixture::TearDown();
    }
    // Vigilon starts on the machine (again): the records stay in the settings.
    void start(const QByteArray &bootSmart, const QByteArray &extra)
    {
        check.reset();
        ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD", bootSmart}}, extra)));
        check = makeCheck<SMARTCheck>();
        advance(SMARTCheck::kFirstStatusRunDelay);
    }
    // The next scheduled run of the boot disk.
    void nextRun() { advance(intervalSeconds(QStringLiteral("smart_interval"), IntervalUnit::Minute)); }
    QStringList kinds() const
    {
        QStringList found;
        for (const ProblemRecord &p : delegate.dispatched)
            found.append(p.value(QStringLiteral("%C")).toString() + u'|' + p.value(QStringLiteral("%S")).toString());
        return found;
    }

    std::unique_ptr<SMARTCheck> check;
};

} // namespace

// Reallocated sectors grow: one problem through the problem path, none at the next run, a warning
// until the user accepts the values.
TEST_F(SMARTWatchTest, GrowthIsRaisedOnceAndAccepted)
{
    writeFile("scheduled.txt", ataOutput(0));
    start(kVerified, toolAnswers());
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(kinds().isEmpty());

    writeFile("scheduled.txt", ataOutput(8));
    nextRun();
    ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. growth|GROWN"});
    EXPECT_TRUE(delegate.dispatched.front().value("%F").toString().contains(QStringLiteral("reallocated sectors (ATA 5): 0 → 8")));
    EXPECT_EQ(check->status(), kStatusWarning);
    EXPECT_TRUE(check->tooltipText().contains(QStringLiteral("1 grown"))) << check->tooltipText().toStdString();

    nextRun();
    EXPECT_EQ(kinds().size(), 1);
    EXPECT_EQ(check->status(), kStatusWarning);

    EXPECT_TRUE(check->acceptBaseline(QStringLiteral("S1")));
    EXPECT_EQ(check->status(), kStatusOK);
    nextRun();
    EXPECT_EQ(kinds().size(), 1);
    EXPECT_EQ(check->status(), kStatusOK);
}

// The growth problem's alert offers to accept the values; its button does what the disk tools do.
TEST_F(SMARTWatchTest, GrowthAlertAcceptsTheCurrentValues)
{
    writeFile("scheduled.txt", ataOutput(1));
    start(kVerified, toolAnswers());
    writeFile("scheduled.txt", ataOutput(3));
    nextRun();
    ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. growth|GROWN"});
    const ProblemAction accept = check->problemAction(delegate.dispatched.front());
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept.title, QStringLiteral("Accept Current Values"));
    accept.run();
    EXPECT_EQ(check->status(), kStatusOK);
    nextRun();
    EXPECT_EQ(kinds().size(), 1) << "the accepted values are the baseline";

    ProblemRecord stale = delegate.dispatched.front();
    stale.insert(QStringLiteral("%S"), QStringLiteral("NO DATA"));
    EXPECT_FALSE(check->problemAction(stale)) << "only growth is accepted";
}

// Every exit bit alone and some together, on a disk the pass-through cannot ask (so the tool's
// word is all there is), after a first reading with no bit set.
TEST_F(SMARTWatchTest, ExitBitsAloneAndCombined)
{
    const struct {
        int exit;
        const char *health;
        int status;
        QStringList problems;
        const char *detail; // a part of the detail text
    } cases[] = {
        {0x01, "PASSED", kStatusNotPerformed, {}, "unknown, bit 0: the drive tool's command line did not parse"},
        {0x02, "PASSED", kStatusNotPerformed, {}, "unknown, bit 1: the device could not be opened"},
        {0x04, "PASSED", kStatusNotPerformed, {}, "unknown, bit 2: a S.M.A.R.T. command to the disk failed"},
        {0x08, "FAILED!", kStatusError, {"S.M.A.R.T. status|"}, ""},
        {0x10, "PASSED", kStatusError, {"S.M.A.R.T. drive tool|FAILING"}, "bit 4: pre-fail attributes are at or below their thresholds"},
        {0x20, "PASSED", kStatusWarning, {"S.M.A.R.T. growth|GROWN"}, "grew since the baseline"},
        {0x40, "PASSED", kStatusWarning, {"S.M.A.R.T. growth|GROWN"}, "grew since the baseline"},
        {0x80, "PASSED", kStatusWarning, {"S.M.A.R.T. growth|GROWN"}, "grew since the baseline"},
        {0x18, "FAILED!", kStatusError, {"S.M.A.R.T. status|"}, ""},
        {0xC0, "PASSED", kStatusWarning, {"S.M.A.R.T. growth|GROWN"}, "grew since the baseline"},
        {0x0C, "FAILED!", kStatusNotPerformed, {}, "unknown, bit 2"}, // a failing verdict from a failed command is no verdict
        {0x50, "PASSED", kStatusError, {"S.M.A.R.T. drive tool|FAILING", "S.M.A.R.T. growth|GROWN"}, "bit 4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exit);
        removeDefault(watch::kRecordsKey);
        writeFile("scheduled.txt", ataOutput(0));
        start(kNoSmart, toolAnswers());
        ASSERT_EQ(check->status(), kStatusOK);
        delegate.dispatched.clear();

        writeFile("scheduled.txt", ataOutput(0, c.health));
        check.reset();
        ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD", kNoSmart}}, toolAnswers(c.exit))));
        check = makeCheck<SMARTCheck>();
        advance(SMARTCheck::kFirstStatusRunDelay);
        EXPECT_EQ(check->status(), c.status);
        QStringList found = kinds();
        found.sort();
        QStringList expected = c.problems;
        expected.sort();
        EXPECT_EQ(found, expected);
        EXPECT_TRUE(check->detailText().contains(QLatin1String(c.detail))) << check->detailText().toStdString();
        // The disk tools show the bits decoded.
        const QString verdict = check->driveToolVerdict(tq::platform().diskNames().devicePathForDisk(0)).details;
        EXPECT_TRUE(verdict.contains(makeString("exit status %i: bit", c.exit))) << verdict.toStdString();
    }
}

// A virtio disk: smartctl sets bit 0 with "Unable to detect device type", which is no bad command
// line but a disk without S.M.A.R.T. access; said once, as a notice.
TEST_F(SMARTWatchTest, NoDeviceTypeIsNoSmartAccessNotABadCommandLine)
{
    QFile fixture(QStringLiteral(VIGILON_TESTS_DIR "/checks/fixtures/selftest-start-virtio-unable-to-detect.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    writeFile("scheduled.txt", fixture.readAll());
    start(kNoSmart, toolAnswers(0x01));
    nextRun();
    const QString verdict = check->driveToolVerdict(tq::platform().diskNames().devicePathForDisk(0)).details;
    EXPECT_TRUE(verdict.contains(QStringLiteral("exit status 1"))) << verdict.toStdString();
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("finds no S.M.A.R.T. access to it (/dev/vda: Unable to detect device type)")))
        << check->detailText().toStdString();
    EXPECT_FALSE(check->detailText().contains(QStringLiteral("command line did not parse")));
    const auto lines = logged(QStringLiteral("could not read disk"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().type, tq::SystemLogType::Default);
    EXPECT_FALSE(lines.front().text.contains(QStringLiteral("command line did not parse")));
}

// A disk in standby is left alone (the pass-through sees it, the tool is not run) so many runs,
// then read once with the tool, which wakes it; the log tells both.
TEST_F(SMARTWatchTest, SleepingDiskIsLeftAloneThenReadOnce)
{
    setDefaultInt(QStringLiteral("smart_standby_max_skips"), 2);
    writeFile("forced.txt", ataOutput(0));
    start(kAsleep, toolAnswers(0x02));
    nextRun();
    EXPECT_EQ(logged("is asleep (STANDBY) and is not woken").size(), 2u);
    EXPECT_TRUE(logged("could not read disk").empty()); // the tool was not run at all
    EXPECT_TRUE(logged("read anyway").empty());

    nextRun();
    ASSERT_EQ(logged("read anyway").size(), 1u);
    EXPECT_EQ(check->status(), kStatusOK); // the forced reading's verdict
    EXPECT_EQ(watch::loadRecords().value(QStringLiteral("S1")).skippedRuns, 0);
    EXPECT_TRUE(kinds().isEmpty());

    // The tool itself finds the drive in standby (the pass-through cannot tell): also a skip.
    writeFile("scheduled.txt", kStandbyOutput);
    start(kNoSmart, toolAnswers(0x02));
    EXPECT_EQ(logged("is asleep (STANDBY) and is not woken").size(), 3u);
    EXPECT_TRUE(logged("could not read disk").empty());
    EXPECT_TRUE(kinds().isEmpty());
}

// Data stops coming: the third run in a row without it raises one warning, also when Vigilon was
// restarted in between; data coming again ends it.
TEST_F(SMARTWatchTest, StaleDataAcrossARestart)
{
    setDefaultInt(QStringLiteral("smart_stale_runs"), 3);
    writeFile("scheduled.txt", ataOutput(0));
    start(kVerified, toolAnswers());

    start(kNoSmart, R"("power_sources": [])"); // restarted; the disk answers nothing from now on
    nextRun();
    EXPECT_TRUE(kinds().isEmpty());
    start(kNoSmart, R"("power_sources": [])"); // restarted again
    EXPECT_EQ(kinds(), QStringList{"S.M.A.R.T. stale data|NO DATA"});
    EXPECT_EQ(check->status(), kStatusWarning);
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("Macintosh HD (/dev/disk0): no S.M.A.R.T. data since")))
        << check->detailText().toStdString();
    nextRun();
    EXPECT_EQ(kinds().size(), 1);

    start(kVerified, toolAnswers());
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(kinds().size(), 1);
}
