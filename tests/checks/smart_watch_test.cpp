// The S.M.A.R.T. check's status runs with the drive tool's reading: growth raised once through
// the problem path, the exit bits alone and combined, a sleeping disk left alone and then read,
// and data that stops coming across a restart. The simulated machine answers smartctl from files
// the tests rewrite between runs.
#include "CheckFixture.h"
#include "CorpusSupport.h"

#include "checks/Risk.h"
#include "checks/SMARTCheck.h"
#include "platform/Platform.h"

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
        {0x20, "PASSED", kStatusOK, {}, ""}, // the logs' own counts are watched, not these bits
        {0x40, "PASSED", kStatusOK, {}, ""}, // the logs' own counts are watched, not these bits
        {0x80, "PASSED", kStatusOK, {}, ""}, // the logs' own counts are watched, not these bits
        {0x18, "FAILED!", kStatusError, {"S.M.A.R.T. status|"}, ""},
        {0xC0, "PASSED", kStatusOK, {}, ""}, // the logs' own counts are watched, not these bits
        {0x0C, "FAILED!", kStatusNotPerformed, {}, "unknown, bit 2"}, // a failing verdict from a failed command is no verdict
        {0x50, "PASSED", kStatusError, {"S.M.A.R.T. drive tool|FAILING"}, "bit 4"},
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

namespace {

// "smartctl -a" of a SATA disk that passes its overall health while attribute 5 is at its
// threshold now (smartctl's exit status is then 0x20 alone), with its error and self-test logs.
QByteArray failingNowOutput(const char *whenFailed, int ataErrors, int failedTests)
{
    QByteArray selftests;
    for (int i = 0; i < failedTests; ++i)
        selftests += "# " + QByteArray::number(i + 1) + "  Short offline       Completed: read failure       90%      1077         12345\n";
    selftests += "# " + QByteArray::number(failedTests + 1) + "  Short offline       Completed without error       00%      1000         -\n";
    return QByteArray("smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\n"
                      "=== START OF INFORMATION SECTION ===\nDevice Model:     VIGILON-OK\nSerial Number:    S1\n\n"
                      "=== START OF READ SMART DATA SECTION ===\nSMART overall-health self-assessment test result: PASSED\n\n"
                      "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
                      "  5 Reallocated_Sector_Ct   0x0033   005   005   010    Pre-fail  Always   ")
           + whenFailed
           + "   1900\n197 Current_Pending_Sector  0x0012   100   100   000    Old_age   Always       -       0\n\n"
             "SMART Error Log Version: 1\n"
           + (ataErrors ? "ATA Error Count: " + QByteArray::number(ataErrors) + " (device log contains only the most recent five errors)\n"
                        : QByteArray("No Errors Logged\n"))
           + "\nSMART Self-test log structure revision number 1\n"
             "Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error\n"
           + selftests + "\n";
}

} // namespace

// A pre-fail attribute at its threshold now while the overall health still passes: a problem
// naming the attribute at every run (also the first), the check in error, the risk high.
TEST_F(SMARTWatchTest, PrefailAttributeFailingNowIsToldAtEveryRun)
{
    writeFile("scheduled.txt", failingNowOutput("FAILING_NOW", 0, 0));
    start(kVerified, toolAnswers(0x20));
    ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. attribute|FAILING"});
    const QString message = delegate.dispatched.front().value("%F").toString();
    EXPECT_TRUE(message.contains(QStringLiteral("pre-fail attribute 5 Reallocated_Sector_Ct (value 5, threshold 10)"))) << message.toStdString();
    EXPECT_EQ(check->status(), kStatusError);
    const auto band = risk::latest(tq::platform().diskNames().devicePathForDisk(0));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->band, risk::Band::High);
    EXPECT_TRUE(band->reasons.join(u'|').contains(QStringLiteral("5 Reallocated_Sector_Ct"))) << band->reasons.join(u'|').toStdString();

    nextRun();
    EXPECT_EQ(kinds(), (QStringList{"S.M.A.R.T. attribute|FAILING", "S.M.A.R.T. attribute|FAILING"}));

    // Back above its threshold: "In_the_past" is history, told once as growth, no longer failing.
    writeFile("scheduled.txt", failingNowOutput("In_the_past", 0, 0));
    nextRun();
    EXPECT_EQ(kinds().last(), QStringLiteral("S.M.A.R.T. growth|GROWN"));
    EXPECT_TRUE(delegate.dispatched.back().value("%F").toString().contains(QStringLiteral("in the past: 0 → 1")));
    EXPECT_EQ(check->status(), kStatusWarning);
}

// The logs' counts, not smartctl's bits: each further error of the drive's error log and each
// further failed self-test is told once, with the old and the new count.
TEST_F(SMARTWatchTest, ErrorLogAndSelfTestCountsAreToldAsTheyGrow)
{
    writeFile("scheduled.txt", failingNowOutput("-", 2, 1));
    start(kVerified, toolAnswers(0xC0));
    EXPECT_TRUE(kinds().isEmpty());
    const auto first = risk::latest(tq::platform().diskNames().devicePathForDisk(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->band, risk::Band::High) << "the newest self-test failed";

    writeFile("scheduled.txt", failingNowOutput("-", 5, 1));
    nextRun();
    ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. growth|GROWN"});
    EXPECT_TRUE(delegate.dispatched.back().value("%F").toString().contains(QStringLiteral("(ATA error count): 2 → 5")))
        << delegate.dispatched.back().value("%F").toString().toStdString();

    writeFile("scheduled.txt", failingNowOutput("-", 5, 2));
    nextRun();
    ASSERT_EQ(kinds().size(), 2);
    EXPECT_TRUE(delegate.dispatched.back().value("%F").toString().contains(QStringLiteral("failed self-tests in the drive's log: 1 → 2")))
        << delegate.dispatched.back().value("%F").toString().toStdString();
    nextRun();
    EXPECT_EQ(kinds().size(), 2);
}

// An NVMe drive's critical warning by name in every message. The summary status keeps its rule
// (any bit fails it); the failure risk reads the bits: temperature alone is not high.
TEST_F(SMARTWatchTest, NvmeCriticalWarningsByName)
{
    const struct {
        int warning;
        const char *output;
        const char *named;
        bool failureWords; // "predicts a disk failure" in the log
        risk::Band band;
    } cases[] = {
        {0x02, "emulated/smartctl-nvme1-a.txt", "NVMe critical warning 0x02 (temperature above or below a threshold)", false, risk::Band::Low},
        {0x04, "nvme_a/lhw_dell_pm1725_FAILED_cw0x04_media_errors_2137_7.1.txt",
         "NVMe critical warning 0x04 (NVM subsystem reliability degraded)", true, risk::Band::High},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        removeDefault(watch::kRecordsKey);
        clearLog();
        delegate.dispatched.clear();
        writeFile("scheduled.txt", corpusBytes(QString::fromLatin1(c.output)));
        QByteArray machine = disksMachine({{"Macintosh HD", R"({"kind": "nvme", "critical_warning": )" + QByteArray::number(c.warning) + "}"}},
                                          toolAnswers(0x08));
        machine.replace(R"({"SMART Capable": true})", R"({"NVMe SMART Capable": true})");
        check.reset();
        ASSERT_TRUE(useMachine(machine));
        check = makeCheck<SMARTCheck>();
        advance(SMARTCheck::kFirstStatusRunDelay);

        EXPECT_EQ(check->status(), kStatusError);
        ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. status|CRITICAL WARNING"});
        EXPECT_EQ(delegate.dispatched.front().value("%F").toString(), QString::fromUtf8(c.named));
        const auto emergency = logged(QStringLiteral("S.M.A.R.T. summary status of boot disk"));
        ASSERT_EQ(emergency.size(), 1u);
        EXPECT_TRUE(emergency.front().text.contains(QString::fromUtf8(c.named))) << emergency.front().text.toStdString();
        EXPECT_EQ(emergency.front().text.contains(QStringLiteral("predicts a disk failure")), c.failureWords) << emergency.front().text.toStdString();
        const auto band = risk::latest(tq::platform().diskNames().devicePathForDisk(0));
        ASSERT_TRUE(band);
        EXPECT_EQ(band->band, c.band) << band->reasons.join(u'|').toStdString();
    }
}

// A SAS drive's grown defect list and uncorrected errors are watched like the ATA counters: each
// growth told once with the old and the new value, and the risk high while it grows.
TEST_F(SMARTWatchTest, SasDefectsAndUncorrectedErrorsGrow)
{
    const QByteArray healthy = corpusBytes("scsi_a/pysmart_hgst_hus726040al5210_sas_megaraid_smartctl7.1.txt");
    writeFile("scheduled.txt", healthy);
    start(kNoSmart, toolAnswers());
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(kinds().isEmpty());

    QByteArray worse = healthy;
    worse.replace("Elements in grown defect list: 0", "Elements in grown defect list: 3");
    worse.replace("16772.475           0", "16772.475           2");
    writeFile("scheduled.txt", worse);
    nextRun();
    ASSERT_EQ(kinds(), QStringList{"S.M.A.R.T. growth|GROWN"});
    const QString message = delegate.dispatched.front().value("%F").toString();
    EXPECT_TRUE(message.contains(QStringLiteral("elements in the grown defect list (SCSI): 0 → 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("uncorrected errors (SCSI error counter log): 0 → 2"))) << message.toStdString();
    const auto band = risk::latest(tq::platform().diskNames().devicePathForDisk(0));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->band, risk::Band::High);
    nextRun();
    EXPECT_EQ(kinds().size(), 1);
}
