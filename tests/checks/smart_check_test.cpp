/*
 * Drives SMARTCheck through its own schedules in virtual time, against a simulated machine with
 * disks, power sources and scripted answers of the drive tool. A test writes its settings first,
 * then start() describes the machine and makes the check, and advancing the clock lets the due
 * runs fire and their answers return. The outcome is read from the check's texts and counters, the
 * stored history, the log and the problems handed to the delegate. These records outlive a single
 * check, so tests that start several checks in turn clear whatever they are about to count.
 */
#include "CheckFixture.h"
#include "CorpusSupport.h"

#include "checks/SMARTCheck.h"
#include "history/CheckKinds.h"
#include "support/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Status answers for a simulated disk. An object without threshold_exceeded counts as verified,
// and the same object with the field set to true as failing.
const QByteArray kVerified = "{}";
const QByteArray kFailing = R"({"threshold_exceeded": true})";
// A disk with this answer is counted as not S.M.A.R.T. capable, so it is neither O.K. nor failing
// in the expected texts.
const QByteArray kNoSmart = "";

const char *const kTestStarted = "=== START OF OFFLINE IMMEDIATE AND SELF-TEST SECTION ===\nTesting has begun.\nPlease wait 2 minutes for test to complete.\n";
const char *const kNoTestRunning = "Self-test execution status:      (   0)\tThe previous self-test routine completed\n\t\t\t\t\twithout error or no self-test has ever \n\t\t\t\t\tbeen run.\n";
// Counterpart of kNoTestRunning. Written to an answer file, it keeps a self-test running until the
// test replaces the file's content with kNoTestRunning.
const char *const kTestRunning = "Self-test execution status:      ( 249)\tSelf-test routine in progress...\n\t\t\t\t\t90% of test remaining.\n";
const char *const kLogHeader = "Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error\n";
const QByteArray kPassedLog = QByteArray(kLogHeader) + "# 1  Short offline       Completed without error       00%      6616         -\n";
// The failed entry is the newest and a passed one follows it. A check that read the last line
// instead of "# 1" would report this disk as healthy.
const QByteArray kFailedLog = QByteArray(kLogHeader) + "# 1  Short offline       Completed: read failure       90%     14249         197765129\n"
                                                        "# 2  Short offline       Completed without error       00%     14200         -\n";

// One scripted reply of the drive tool, chosen by device and arguments. An inline output is fixed
// for the life of the machine, while a file can be rewritten between two polls, which is how a
// test lets a running self-test end.
struct Answer {
    // A name such as "disk0", or "*" for an answer that holds for any disk.
    QString device;
    QStringList arguments;
    QString output;      // inline, or
    QString outputFile;  // a file of the test's folder
};

// Gives a bare member, "drive_tool": {"answers": [...]}, without braces around it, because callers
// append it to other members in the extra text of start(). The text before it must therefore end
// with a comma.
QByteArray answersJson(const QList<Answer> &answers)
{
    QJsonArray list;
    for (const Answer &a : answers) {
        QJsonObject o{{"device", a.device}, {"arguments", QJsonArray::fromStringList(a.arguments)}};
        // The file takes precedence: inline output is written only when no file is named, so an
        // answer carries one of the two keys and not both.
        if (a.outputFile.isEmpty())
            o.insert("output", a.output);
        else
            o.insert("output_file", a.outputFile);
        list.append(o);
    }
    return R"("drive_tool": {"answers": )" + QJsonDocument(list).toJson(QJsonDocument::Compact) + "}";
}

// Self-test answers for disks 0..count-1: a test starts, none is running, the log as given.
QList<Answer> selftestAnswers(const QList<QByteArray> &logs)
{
    // Disk i gets the log at index i, so the order of the logs has to match the order of the disks
    // given to start(). Two logs make five answers: a start and a log for each disk, and one
    // shared progress answer.
    QList<Answer> answers;
    for (qsizetype i = 0; i < logs.size(); ++i) {
        const QString disk = QStringLiteral("disk%1").arg(i);
        answers.append({disk, {"-t", "short"}, kTestStarted, {}});
        answers.append({disk, {"-l", "selftest"}, QString::fromLatin1(logs[i]), {}});
    }
    // This has to stay the last element: SelfTestSetEndsWhenItsLastDiskEnds removes it with
    // removeLast() to put an answer for each disk in its place.
    answers.append({"*", {"-c"}, kNoTestRunning, {}});
    return answers;
}

// Holds the check under test and counts its notifications. Tests set their defaults before they
// call start(), so that the check is made with them in place.
class SMARTCheckTest : public CheckFixture {
protected:
    void SetUp() override
    {
        CheckFixture::SetUp();
        // Only the status runs are on to begin with. Tests of self-tests or attributes switch
        // those on themselves, which keeps their log lines and counters out of the other tests.
        setDefaultInt(QStringLiteral("smart_enabled"), 1);
        setDefaultInt(QStringLiteral("smart_selftest_enabled"), 0);
        setDefaultInt(QStringLiteral("smart_attribute_enabled"), 0);
        // The observer captures this fixture, so it must be removed again before the fixture goes
        // away.
        token = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { ++performed; });
    }
    void TearDown() override
    {
        // The check goes first, while the observer and everything the base fixture provides still
        // exist.
        check.reset();
        // Left registered, the lambda would increment a counter in a fixture that has already been
        // destroyed.
        tq::NotificationCenter::defaultCenter().removeObserver(token);
        CheckFixture::TearDown();
    }

    // The extra text is a list of JSON members for the machine. Passing one replaces the default,
    // so a caller that still wants a machine without power sources has to repeat that member.
    void start(const std::vector<SimDisk> &disks, const QByteArray &extra = R"("power_sources": [])")
    {
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on
        // with the old check or with none.
        ASSERT_TRUE(useMachine(disksMachine(disks, extra)));
        // The new check is made before the assignment destroys an old one. A test that must not
        // have two alive at once calls check.reset() before start().
        check = makeCheck<SMARTCheck>();
    }
    // Runs virtual time on in steps of the self-test poll, letting each step's work come back.
    void advanceInSteps(double seconds, double step = SMARTCheck::kSelftestPollInterval)
    {
        // The last step is shortened so that the total is exact: 25 seconds in steps of 10 advance
        // by 10, 10 and 5.
        for (double done = 0; done < seconds; done += step)
            advance(std::min(step, seconds - done));
    }
    // Reads the problems the check holds now. What was announced along the way comes from
    // dispatchedProblems() instead, and the two can differ once a later run has emptied the list.
    QStringList problemTexts() const
    {
        QStringList texts;
        for (const ProblemRecord &p : check->problems())
            texts.append(problemText(p));
        return texts;
    }

    std::unique_ptr<SMARTCheck> check;
    quint64 token = 0;
    // Counts notifications since the fixture was set up, over all runs. Tests compare it with an
    // earlier reading or set it back to zero first.
    int performed = 0;
};

TEST_F(SMARTCheckTest, StatusRunsWithoutSelfTests)
{
    struct Case {
        const char *what;
        std::vector<SimDisk> disks;
        int status;
        const char *result;
        const char *detail;
        // Only the end of the tooltip is compared, from the closing bracket on where there is one.
        const char *tooltipEnd;
        QStringList problems;
        // One value for each recorded run: 1 for O.K., 0 for failing, and an empty list when the
        // run recorded nothing. With only a boot disk the second list stays empty, since there is
        // no other disk to query.
        std::vector<float> bootHistory, otherHistory;
        const char *logLine;
    };
    // The log line and the result text count differently. In the first case the other-disks run
    // logs 2 disks O.K. and 1 without S.M.A.R.T., because it does not know the boot disk; the
    // result text adds the boot disk and speaks of 3 checked disks.
    const Case cases[] = {
        {"boot disk and two others verified, one without S.M.A.R.T.",
         {{"Macintosh HD", kVerified}, {"Data", kVerified}, {"Backup", kVerified}, {"Media", kNoSmart}},
         kStatusOK,
         "S.M.A.R.T. status check did not find any problems on all 3 checked disk(s).",
         "S.M.A.R.T. status check found 3 disk(s) O.K. and 1 disk(s) not S.M.A.R.T. capable.\n\n"
         "Media (/dev/disk3): unknown, bit 1: the device could not be opened, did not identify itself, or is in a low-power mode\n\nS.M.A.R.T.-checked disks: Macintosh HD Data Backup",
         "): all 3 disk(s) O.K.",
         {},
         {1},
         {1},
         "S.M.A.R.T. status check: O.K. - 2 disk(s) are O.K. and 1 disk(s) have no S.M.A.R.T."},
        {"failing boot disk with the number 3 and a failing other disk",
         {{"Macintosh HD", kFailing, 3}, {"Data", kVerified, 1}, {"Backup", kFailing, 2}},
         kStatusError,
         "S.M.A.R.T. status check determined 2 disk(s) to be failing soon!",
         "S.M.A.R.T. status check found 1 disk(s) O.K., 0 disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n Macintosh HD (/dev/disk0)\nBackup (/dev/disk2)\n\nS.M.A.R.T.-checked disks: Macintosh HD Data Backup",
         "): ERROR: 2 of 3 disk(s) FAILING\nFailure risk: Backup (/dev/disk2) high, Macintosh HD (/dev/disk3) high",
         {"Backup (/dev/disk2)|S.M.A.R.T. status||", "Macintosh HD (Boot Disk)|S.M.A.R.T. status||"},
         {0},
         {0},
         "S.M.A.R.T. status check: ERROR! S.M.A.R.T. summary status of disk 'Backup' (/dev/disk2) predicts a disk failure!"},
        {"only the boot disk",
         {{"Macintosh HD", kVerified}},
         kStatusOK,
         "S.M.A.R.T. status check did not find any problems on all 1 checked disk(s).",
         "S.M.A.R.T. status check found 1 disk(s) O.K. and 0 disk(s) not S.M.A.R.T. capable.\n\nS.M.A.R.T.-checked disks: Macintosh HD",
         "): all 1 disk(s) O.K.",
         {},
         {1},
         {},
         "S.M.A.R.T. status check boot disk: O.K. - No failure predicted."},
        {"no disk answers",
         {{"Macintosh HD", kNoSmart}, {"Data", kNoSmart}},
         kStatusNotPerformed,
         "N/A",
         "S.M.A.R.T. status check got no answer: 2 disk(s) not S.M.A.R.T. capable.\n\n"
         "Macintosh HD (/dev/disk0): unknown, bit 1: the device could not be opened, did not identify itself, or is in a low-power mode\nData (/dev/disk1): unknown, bit 1: the device could not be opened, did not identify itself, or is in a low-power mode\n\nS.M.A.R.T.-checked disks:",
         "S.M.A.R.T. check not yet performed",
         {},
         {},
         {1}, // a run that queried a disk records its outcome, though no disk answered
         "S.M.A.R.T. status check: O.K. - 0 disk(s) are O.K. and 1 disk(s) have no S.M.A.R.T."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous check is destroyed before the records are cleared, so nothing it still does
        // can land in the records of this case.
        check.reset();
        history.clear();
        delegate.dispatched.clear();
        clearLog();
        // The counter is a stored default and survives the check. Without this reset the
        // comparison with 2 at the end would hold for the first case only.
        setDefaultInt(QStringLiteral("smart_count"), 0);
        start(c.disks);
        advance(SMARTCheck::kFirstStatusRunDelay);
        EXPECT_EQ(check->status(), c.status);
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        EXPECT_EQ(check->detailText(), QLatin1String(c.detail));
        EXPECT_TRUE(check->tooltipText().endsWith(QLatin1String(c.tooltipEnd))) << check->tooltipText().toStdString();
        // The two runs answer in either order, and each answer's problems are announced with
        // it; a run that starts later empties the list of the latest run.
        QStringList problems = dispatchedProblems();
        // Dropping duplicates and sorting makes the comparison independent of which run answers
        // first. That a problem is not announced twice is left to
        // EachProblemIsAnnouncedOncePerRunThatFindsIt.
        problems.removeDuplicates();
        problems.sort();
        EXPECT_EQ(problems, c.problems);
        // The whole vector is compared, so a second value from the same round would fail as well
        // as a wrong one.
        EXPECT_EQ(historyValues(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. boot disk status")), c.bootHistory);
        EXPECT_EQ(historyValues(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. other disks status")), c.otherHistory);
        EXPECT_EQ(logged(QLatin1String(c.logLine)).size(), 1u);
        EXPECT_EQ(defaultInt(QStringLiteral("smart_count")), 2); // the boot-disk and the other-disks run
    }
}

// A root file system on no listed disk (a network or virtual root): the first disk takes the boot
// disk's runs, but nothing calls it the boot disk.
TEST_F(SMARTCheckTest, WithoutABootDiskNoDiskIsCalledOne)
{
    // The root device lies on disk 7, which is not among the two listed disks, so the check finds
    // no boot disk.
    start({{"Data", kFailing}, {"Backup", kVerified}}, R"("power_sources": [], "root_device": "/dev/disk7s1")");
    advance(SMARTCheck::kFirstStatusRunDelay);
    EXPECT_TRUE(logged(QStringLiteral("status check boot disk")).empty());
    // The message names the device instead of a volume, and it says outright that no boot disk was
    // found, so the first disk's run can be told apart in the log.
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. status check first disk /dev/disk0 (no boot disk found): ERROR! S.M.A.R.T. summary "
                                    "status of /dev/disk0 predicts a disk failure!")).size(),
              1u);
    QStringList problems = dispatchedProblems();
    problems.removeDuplicates();
    // The problem carries the device path, as for any other disk, and not the "(Boot Disk)"
    // suffix.
    EXPECT_EQ(problems, QStringList{"Data (/dev/disk0)|S.M.A.R.T. status||"});

    // The log is not cleared between the two rounds. The count below still holds because the first
    // round logged an error for this disk, while this one logs the O.K. line.
    start({{"Data", kVerified}}, R"("power_sources": [], "root_device": "/dev/disk7s1")");
    advance(SMARTCheck::kFirstStatusRunDelay);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. status check first disk /dev/disk0 (no boot disk found): O.K. - No failure predicted.")).size(), 1u);
    EXPECT_TRUE(logged(QStringLiteral("status check boot disk")).empty());
}

// The boot-disk and other-disks runs start together and end with an announcement each: every
// problem is announced once, by the run that found it, and again only when a later run finds it.
TEST_F(SMARTCheckTest, EachProblemIsAnnouncedOncePerRunThatFindsIt)
{
    struct Case {
        const char *what;
        std::vector<SimDisk> disks;
        QStringList announced; // sorted
    };
    const Case cases[] = {
        {"failing boot disk", {{"Macintosh HD", kFailing}, {"Data", kVerified}}, {"Macintosh HD (Boot Disk)|S.M.A.R.T. status||"}},
        {"failing boot disk alone", {{"Macintosh HD", kFailing}}, {"Macintosh HD (Boot Disk)|S.M.A.R.T. status||"}},
        {"failing other disk", {{"Macintosh HD", kVerified}, {"Backup", kFailing}}, {"Backup (/dev/disk1)|S.M.A.R.T. status||"}},
        {"both failing",
         {{"Macintosh HD", kFailing}, {"Backup", kFailing}},
         {"Backup (/dev/disk1)|S.M.A.R.T. status||", "Macintosh HD (Boot Disk)|S.M.A.R.T. status||"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check.reset();
        delegate.dispatched.clear();
        start(c.disks);
        advance(SMARTCheck::kFirstStatusRunDelay);
        // Duplicates are deliberately kept here: a problem announced by both runs would appear
        // twice and fail the comparison.
        QStringList announced = dispatchedProblems();
        announced.sort();
        EXPECT_EQ(announced, c.announced);

        // The next boot-disk run finds the boot disk failing again and says so again, once.
        delegate.dispatched.clear();
        // The setting is in minutes and advance() takes seconds: an interval of 30 becomes 1800.
        // That brings the boot disk's next run.
        advance(defaultInt(QStringLiteral("smart_interval")) * 60);
        const QStringList again = dispatchedProblems();
        // Only the boot disk's problem is counted. The other disks follow an interval of their
        // own, so whether theirs comes up again in this time is not decided here.
        EXPECT_EQ(again.count(QStringLiteral("Macintosh HD (Boot Disk)|S.M.A.R.T. status||")),
                  c.announced.contains(QStringLiteral("Macintosh HD (Boot Disk)|S.M.A.R.T. status||")) ? 1 : 0);
    }
}

TEST_F(SMARTCheckTest, OtherDisksCountersAndCheckedNames)
{
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}, {"Backup", kFailing}, {"Media", kNoSmart}, {"Spare", kVerified}});
    advance(SMARTCheck::kFirstStatusRunDelay);
    // The boot disk is not among the others: five disks give four, made up of two O.K., one
    // failing and one unknown.
    EXPECT_EQ(check->otherDiskCount(), 4);
    EXPECT_EQ(check->otherOKCount(), 2);
    EXPECT_EQ(check->otherErrorCount(), 1);
    EXPECT_EQ(check->otherUnknownCount(), 1);
    EXPECT_EQ(check->failingOtherDisksNames(), QStringList{QStringLiteral("Backup (/dev/disk2)")});
    EXPECT_EQ(check->checkedBootDiskName(), QStringLiteral("Macintosh HD"));
    // Each name is followed by a blank, the last one too. The failing Backup is in the list
    // because it did answer; Media gave no answer and is missing.
    EXPECT_EQ(check->checkedOtherDisksNames(), QStringLiteral("Data Backup Spare "));
    const auto emergency = logged(QStringLiteral("predicts a disk failure"));
    // Has to be an ASSERT, because front() on an empty result is undefined.
    ASSERT_EQ(emergency.size(), 1u);
    EXPECT_EQ(emergency.front().type, tq::SystemLogType::Fault);
}

TEST_F(SMARTCheckTest, ExcludeListTakesEffectOnlyWhenSwitchedOn)
{
    // The list alone is set in the first round, without smart_exclude. Both listed disks are
    // checked all the same and found failing.
    setDefaultArray(QStringLiteral("smart_exclude_list"), {QStringLiteral("Macintosh HD"), QStringLiteral("Data")});
    start({{"Macintosh HD", kFailing}, {"Data", kFailing}, {"Backup", kVerified}});
    advance(SMARTCheck::kFirstStatusRunDelay);
    EXPECT_EQ(check->bootStatus(), kSmartStatusFailing);
    EXPECT_EQ(check->otherErrorCount(), 1);

    check.reset();
    clearLog();
    setDefaultInt(QStringLiteral("smart_exclude"), 1);
    start({{"Macintosh HD", kFailing}, {"Data", kFailing}, {"Backup", kVerified}});
    advance(SMARTCheck::kFirstStatusRunDelay);
    // A skipped boot disk ends up as unknown, not with the failing status its answer would have
    // given.
    EXPECT_EQ(check->bootStatus(), kSmartStatusUnknown);
    EXPECT_EQ(check->otherDiskCount(), 1);
    // Both failing disks are on the list, so the only one left to judge is the verified Backup.
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. status check boot disk skipped disk because it is on the exclude list: Macintosh HD")).size(), 1u);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. status check skipped disk because it is on the exclude list: Data")).size(), 1u);
}

TEST_F(SMARTCheckTest, BatteryPowerSkipsAllThreeModesButNotTheAttributes)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 1);
    for (const char *counter : {"smart_count", "smartselftest_count", "smartattribute_count"})
        setDefaultInt(QString::fromLatin1(counter), 0);
    // The machine offers a failing boot disk and a failed self-test log, so a run that slipped
    // past the battery rule would change the status and not go unnoticed.
    start({{"Macintosh HD", kFailing}, {"Data", kVerified}},
          R"("power_sources": [{"name": "BAT0", "state": "Battery Power"}], )" + answersJson(selftestAnswers({kFailedLog, kPassedLog})));
    // The self-test is the last of the first runs to come due, so by now each kind of run has had
    // its turn.
    advance(SMARTCheck::kFirstSelftestRunDelay + 1);
    // One line each for the boot-disk run, the other-disks run and the self-test. The attribute
    // collection goes ahead on battery, which its counter below shows.
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. check skipped because the Mac is currently powered by the battery.")).size(), 3u);
    // A skipped run does not count, unlike a self-test skipped because of a manual one, which
    // DisksWithoutTestsLeaveTheSetAsItWas expects to be counted.
    EXPECT_EQ(defaultInt(QStringLiteral("smart_count")), 0);
    EXPECT_EQ(defaultInt(QStringLiteral("smartselftest_count")), 0);
    EXPECT_EQ(defaultInt(QStringLiteral("smartattribute_count")), 1);
    EXPECT_FALSE(check->selftestInProgress());
    EXPECT_EQ(check->status(), kStatusNotPerformed);
    EXPECT_EQ(check->detailText(),
              QStringLiteral("The last S.M.A.R.T. check was skipped because the Mac is currently battery-powered.\nYou can enable S.M.A.R.T. checking on battery-power in the 'Advanced Options'."));

    check.reset();
    // With this switch on, the same machine on the same battery is checked and its failing boot
    // disk reported.
    setDefaultInt(QStringLiteral("smart_checkonbattery"), 1);
    start({{"Macintosh HD", kFailing}, {"Data", kVerified}}, R"("power_sources": [{"name": "BAT0", "state": "Battery Power"}])");
    advance(SMARTCheck::kFirstStatusRunDelay);
    EXPECT_EQ(check->status(), kStatusError);
}

TEST_F(SMARTCheckTest, SchedulesOfTheFourRuns)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_interval"), 30);
    setDefaultInt(QStringLiteral("smart_interval_other"), 180);
    for (const char *counter : {"smart_count", "smartselftest_count", "smartattribute_count"})
        setDefaultInt(QString::fromLatin1(counter), 0);
    start({{"Macintosh HD", kVerified}});
    // Reads the counters anew at each call, in the order status, self-test, attributes. The
    // boot-disk and the other-disks runs share the first one.
    auto counts = [] {
        return std::vector<qint64>{defaultInt(QStringLiteral("smart_count")), defaultInt(QStringLiteral("smartselftest_count")),
                                   defaultInt(QStringLiteral("smartattribute_count"))};
    };
    // Both status runs are due at the start, which makes 2. The extra 0.1 seconds stays in the sum
    // of all later steps, so every check happens just after a run is due and not exactly at that
    // moment.
    advance(0.1);
    EXPECT_EQ(counts(), (std::vector<qint64>{2, 0, 0}));
    // This stops at 59.9 seconds, just short of the first attribute run, and the next step of 0.2
    // passes it at 60.1. Together the two steps pin the delay to one minute.
    advance(59.8);
    EXPECT_EQ(counts(), (std::vector<qint64>{2, 0, 0}));
    advance(0.2);
    EXPECT_EQ(counts(), (std::vector<qint64>{2, 0, 1}));
    advance(60);
    EXPECT_EQ(counts(), (std::vector<qint64>{2, 1, 1}));
    // Up to here 120.1 seconds have passed; 1680 more make 1800.1, just after the boot disk's 30
    // minutes.
    advance(30 * 60 - 120); // the boot-disk schedule
    EXPECT_EQ(counts(), (std::vector<qint64>{3, 1, 1}));
    // This reaches 10800.1 seconds. The boot disk ran at 3600, 5400, 7200, 9000 and 10800 seconds,
    // five times, and the other disks once at 10800, so 3 becomes 9.
    advance(150 * 60); // 3 hours: the other-disks schedule and five more boot-disk runs
    EXPECT_EQ(counts(), (std::vector<qint64>{3 + 5 + 1, 1, 1}));

    // Disabling the check stops all four schedules.
    setDefaultInt(QStringLiteral("smart_enabled"), 0);
    check->checkEnabledChanged();
    // Long enough for 144 boot-disk intervals and 24 of the other disks, so a schedule left
    // running would show in the counters.
    advance(72 * 3600);
    EXPECT_EQ(counts(), (std::vector<qint64>{9, 1, 1}));
}

// A monthly self-test (720 hours, beyond the 24.8 days a Qt timer can wait at once) is set up
// and its schedule logged.
TEST_F(SMARTCheckTest, LongSelfTestIntervalIsScheduledAndLogged)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    // 720 hours are 2,592,000,000 milliseconds, more than the 2,147,483,647 a signed 32-bit number
    // holds. A wait passed on in one piece would overflow.
    setDefaultInt(QStringLiteral("smart_selftest_interval"), 720);
    start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(selftestAnswers({kPassedLog})));
    // The schedule is logged when the check is made, before any time has passed.
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. self-test scheduled every 720 hours")).size(), 1u);
    advance(SMARTCheck::kFirstSelftestRunDelay);
    // The first run only starts the test; its result is read and stored by the poll that follows.
    advance(SMARTCheck::kSelftestPollInterval);
    EXPECT_EQ(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")), std::vector<float>{1});
    // A day at a time: each day's status runs start the drive tool some 56 times, which must
    // come back within each step's wait.
    for (int day = 0; day < 30; ++day)
        advance(86400.0);
    // The second test started 30 days after the first one, which is one poll interval ago. One
    // more poll brings its result into the history.
    advance(SMARTCheck::kSelftestPollInterval);
    EXPECT_EQ(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")), (std::vector<float>{1, 1}));
}

TEST_F(SMARTCheckTest, SelfTestVerdictOfTheLatestLogEntry)
{
    struct Case {
        const char *what;
        QByteArray log;
        bool failing;
    };
    // The aborted log has an older read failure as "# 2" and must still not fail, since only the
    // newest entry counts. A log without entries ends the test as passed, with 1 in the history.
    const Case cases[] = {
        {"completed with a read failure", kFailedLog, true},
        {"completed without error", kPassedLog, false},
        {"aborted by the host", QByteArray(kLogHeader) + "# 1  Short offline       Aborted by host               90%     14249         -\n"
                                                          "# 2  Short offline       Completed: read failure       90%     14200         1\n", false},
        {"fatal error", QByteArray(kLogHeader) + "# 1  Short offline       Fatal or unknown error        90%     14249         -\n", true},
        {"no entry", "No self-tests have been logged.\n", false},
    };
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check.reset();
        history.clear();
        start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(selftestAnswers({c.log})));
        advance(SMARTCheck::kFirstSelftestRunDelay);
        // The scripted progress answer already says that no test is running, yet the set counts as
        // in progress until the first poll has asked for it.
        EXPECT_TRUE(check->selftestInProgress());
        EXPECT_EQ(check->selftestCount(), 1);
        advance(SMARTCheck::kSelftestPollInterval);
        EXPECT_FALSE(check->selftestInProgress());
        // 1 stands for a failed set and 3 for one without a failure. Other tests here see 0 while
        // no set has ended.
        EXPECT_EQ(check->selftestStatus(), c.failing ? 1 : 3);
        EXPECT_EQ(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")), std::vector<float>{c.failing ? 0.0f : 1.0f});
        EXPECT_EQ(check->status(), c.failing ? kStatusError : kStatusOK);
        EXPECT_TRUE(check->lastcheckText().endsWith(QStringLiteral(" (Short Self-Test).")));
        if (c.failing) {
            // A self-test problem names the disk by its device path even when it is the boot disk,
            // unlike a status problem, which says "(Boot Disk)".
            EXPECT_EQ(problemTexts(), QStringList{QStringLiteral("Macintosh HD (/dev/disk0)|S.M.A.R.T. selftest||")});
        }
    }
}

// NVMe drives (smartctl 7.4 and later) and SAS drives start their tests with other words, NVMe
// logs count from " 0", and a drive the tool cannot test is said so in the log.
TEST_F(SMARTCheckTest, SelfTestsOfNvmeSasAndDrivesThatCannotTest)
{
    struct Case {
        const char *what;
        QByteArray startAnswer;
        QByteArray log;
        // The number of disks on which a test really began. It is 0 for the virtio disk, whose
        // refusal must not leave a set waiting for a result.
        int started;     // selftestCount
        bool failing;
        const char *logged; // a log line with this text, once
    };
    const QByteArray nvmeFailed = fixtureBytes("selftest-log-nvme-failed-segments.txt");
    const QByteArray nvmePassed = corpusBytes("selftest/lhw_x_nvme_dell_pm1725b_selftest_log_short_extended.txt");
    const Case cases[] = {
        {"NVMe, failed", fixtureBytes("selftest-start-nvme-smartctl7.4.txt"), nvmeFailed, 1, true, "predicts a disk failure"},
        {"NVMe, passed", fixtureBytes("selftest-start-nvme-smartctl7.4.txt"), nvmePassed, 1, false, "S.M.A.R.T. self-test: O.K."},
        {"SAS", fixtureBytes("selftest-start-sas-short-background.txt"), kPassedLog, 1, false, "S.M.A.R.T. self-test: O.K."},
        {"virtio", fixtureBytes("selftest-start-virtio-unable-to-detect.txt"), kPassedLog, 0, false,
         "S.M.A.R.T. self-test: disk 'Macintosh HD' (/dev/disk0) cannot run a self-test: /dev/vda: Unable to detect device type"},
    };
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check.reset();
        clearLog();
        // The answers are written out here instead of taken from selftestAnswers(), because the
        // reply to the start differs from case to case.
        const QList<Answer> answers = {{"disk0", {"-t", "short"}, QString::fromUtf8(c.startAnswer), {}},
                                       {"disk0", {"-l", "selftest"}, QString::fromUtf8(c.log), {}},
                                       {"*", {"-c"}, kNoTestRunning, {}}};
        start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(answers));
        advance(SMARTCheck::kFirstSelftestRunDelay);
        EXPECT_EQ(check->selftestCount(), c.started);
        advance(SMARTCheck::kSelftestPollInterval);
        // This holds for the virtio case as well, where no test began and the poll interval just
        // passes.
        EXPECT_FALSE(check->selftestInProgress());
        EXPECT_EQ(check->selftestFailingDisks().size(), c.failing ? 1 : 0);
        EXPECT_EQ(logged(QString::fromUtf8(c.logged)).size(), 1u);
        // Each of the start answers must be recognised. One the parser does not know would leave a
        // line about unexpected output, even if the rest of the case came out right.
        EXPECT_TRUE(logged(QStringLiteral("unexpected output")).empty());
    }
}

// An NVMe drive tells a running test only in its log: the poll waits for it to end.
TEST_F(SMARTCheckTest, NvmeTestRunningInTheLogIsWaitedFor)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    // The log is served from a file so that its content can change while the check is polling.
    const QString log = writeFile(QStringLiteral("log.txt"), corpusBytes("nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt"));
    const QList<Answer> answers = {{"disk0", {"-t", "short"}, QString::fromUtf8(fixtureBytes("selftest-start-nvme-smartctl7.4.txt")), {}},
                                   {"disk0", {"-l", "selftest"}, {}, log},
                                   {"*", {"-c"}, "", {}}};
    start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(answers));
    advance(SMARTCheck::kFirstSelftestRunDelay);
    // The newest entry of this log is an earlier test that passed. A poll that took it for the
    // result would end the set here with a pass, so staying in progress shows that the running
    // test was noticed.
    advanceInSteps(90);
    EXPECT_TRUE(check->selftestInProgress());
    // Written under the same name, so the path in the scripted answer stays valid and the next
    // poll reads the finished log.
    writeFile(QStringLiteral("log.txt"), fixtureBytes("selftest-log-nvme-failed-segments.txt"));
    advanceInSteps(30);
    EXPECT_FALSE(check->selftestInProgress());
    // The failure can only come from the replaced log, since the entry in the first one had
    // passed.
    EXPECT_EQ(check->selftestStatus(), 1);
}

TEST_F(SMARTCheckTest, SelfTestAndStatusCombinations)
{
    struct Case {
        const char *what;
        QByteArray dataSmart; // disk 1's status answer
        QByteArray dataLog;   // disk 1's self-test log
        const char *result;
        const char *detail;
        // Placed last and given a default, so that only the case with the failing boot disk has to
        // name it.
        QByteArray bootSmart = kVerified;
    };
    const Case cases[] = {
        {"both failing", kFailing, kFailedLog, "S.M.A.R.T. status check and self-test both found some of your disks to be failing!",
         "S.M.A.R.T. status check found 1 disk(s) O.K., 0 disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n Data (/dev/disk1)\nS.M.A.R.T. scheduled self-test found the following disks to be FAILING:\n Data (/dev/disk1)\n\nS.M.A.R.T.-checked disks: Macintosh HD Data"},
        {"only the self-test failing", kVerified, kFailedLog, "S.M.A.R.T. self-test determined 1 disk(s) to be failing soon! Summary status check O.K.",
         "S.M.A.R.T. scheduled self-test found the following disks to be FAILING:\n Data (/dev/disk1)\nThe normal summary status check did not find any problems on all 2 checked disk(s).\n\nS.M.A.R.T.-checked disks: Macintosh HD Data"},
        {"only the status failing", kFailing, kPassedLog, "S.M.A.R.T. status check determined 1 disk(s) to be failing soon! Self-test status O.K.",
         "S.M.A.R.T. status check found 1 disk(s) O.K., 0 disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n Data (/dev/disk1)\nThe automated S.M.A.R.T. self-test did not find any problems on all 2 checked disk(s).\n\nS.M.A.R.T.-checked disks: Macintosh HD Data"},
        {"the boot disk failing: its line comes after the others'", kVerified, kPassedLog,
         "S.M.A.R.T. status check determined 1 disk(s) to be failing soon! Self-test status O.K.",
         "S.M.A.R.T. status check found 1 disk(s) O.K., 0 disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n \nMacintosh HD (/dev/disk0)\nThe automated S.M.A.R.T. self-test did not find any problems on all 2 checked disk(s).\n\nS.M.A.R.T.-checked disks: Macintosh HD Data",
         kFailing},
        {"nothing failing", kVerified, kPassedLog, "S.M.A.R.T. status check & self-test did not find any problems on all 2 checked disk(s).",
         "S.M.A.R.T. status check & self-test found 2 disk(s) O.K. and 0 disk(s) not S.M.A.R.T. capable.\n\nS.M.A.R.T.-checked disks: Macintosh HD Data"},
    };
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check.reset();
        // The boot disk's self-test passes in every case; only disk 1 gets the log of the case. A
        // failing self-test in the texts is therefore always that of Data.
        start({{"Macintosh HD", c.bootSmart}, {"Data", c.dataSmart}}, R"("power_sources": [], )" + answersJson(selftestAnswers({kPassedLog, c.dataLog})));
        advance(SMARTCheck::kFirstSelftestRunDelay);
        advance(SMARTCheck::kSelftestPollInterval);
        // The combined texts need the results of both kinds of check, so there is no point in
        // comparing them while the set is still open.
        ASSERT_FALSE(check->selftestInProgress());
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        EXPECT_EQ(check->detailText(), QLatin1String(c.detail));
    }
}

TEST_F(SMARTCheckTest, SelfTestSetEndsWhenItsLastDiskEnds)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    const QString progress0 = writeFile(QStringLiteral("progress0.txt"), kTestRunning);
    const QString progress1 = writeFile(QStringLiteral("progress1.txt"), kTestRunning);
    QList<Answer> answers = selftestAnswers({kPassedLog, kFailedLog});
    // Without the shared answer, each disk's progress comes from its own file and the two tests
    // can end at different times.
    answers.removeLast(); // the "-c" answer for any disk
    answers.append({"disk0", {"-c"}, {}, progress0});
    answers.append({"disk1", {"-c"}, {}, progress1});
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}}, R"("power_sources": [], )" + answersJson(answers));
    advance(SMARTCheck::kFirstSelftestRunDelay);
    ASSERT_EQ(check->selftestCount(), 2);
    // Drops the notifications of the first status runs. From here on the count must come from the
    // self-test set alone, so the time advanced below must not reach the next status run, which
    // would be counted too.
    performed = 0;

    advanceInSteps(120);
    writeFile(QStringLiteral("progress0.txt"), kNoTestRunning); // the first disk's test ends after 2 minutes
    advanceInSteps(120);
    // The first disk has finished and passed, but nothing is made known yet: no notification, no
    // status and, as the single value below shows, no history entry of its own.
    EXPECT_TRUE(check->selftestInProgress());
    EXPECT_EQ(performed, 0);
    EXPECT_EQ(check->selftestStatus(), 0);

    writeFile(QStringLiteral("progress1.txt"), kNoTestRunning); // the second one's after 4
    advanceInSteps(60);
    EXPECT_FALSE(check->selftestInProgress());
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(check->selftestStatus(), 1);
    // The set leaves one value for both disks, and one failure among them is enough to make it 0.
    EXPECT_EQ(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")), std::vector<float>{0});
    // Announcements of other kinds are filtered out first. The comparison then shows that the
    // failing disk was announced once and the passed one not at all.
    EXPECT_EQ(dispatchedProblems().filter(QStringLiteral("S.M.A.R.T. selftest")), QStringList{QStringLiteral("Data (/dev/disk1)|S.M.A.R.T. selftest||")});
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. self-test: ERROR! short S.M.A.R.T. self-test of disk 'Data' (/dev/disk1) predicts a disk failure!")).size(), 1u);

    // No further poll once the set is complete.
    advanceInSteps(300);
    EXPECT_EQ(performed, 1);
}

TEST_F(SMARTCheckTest, DisksWithoutTestsLeaveTheSetAsItWas)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_exclude"), 1);
    setDefaultArray(QStringLiteral("smart_exclude_list"), {QStringLiteral("Data")});
    // Set to zero only here, at the start, because the final expectation adds up the runs of all
    // three rounds.
    setDefaultInt(QStringLiteral("smartselftest_count"), 0);
    const QList<Answer> unsupported{{"*", {"-t", "short"}, "Operation not supported by device\n", {}}};
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}}, R"("power_sources": [], )" + answersJson(selftestAnswers({kPassedLog, kPassedLog})));
    advance(SMARTCheck::kFirstSelftestRunDelay);
    EXPECT_EQ(check->selftestCount(), 1); // the excluded disk is not tested
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. self-test check skipped disk because it is on the exclude list: Data")).size(), 1u);
    advance(SMARTCheck::kSelftestPollInterval);
    EXPECT_EQ(check->selftestStatus(), 3);

    check.reset();
    history.clear();
    clearLog();
    // The exclude list from the first round is still in force, so the boot disk is the only one
    // asked, and it refuses.
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}}, R"("power_sources": [], )" + answersJson(unsupported));
    advance(SMARTCheck::kFirstSelftestRunDelay + SMARTCheck::kSelftestPollInterval);
    EXPECT_EQ(check->selftestCount(), 0);
    // A round in which no test started leaves the new check at its initial 0 and adds nothing to
    // the history. It must not look like a passed set.
    EXPECT_EQ(check->selftestStatus(), 0);
    EXPECT_TRUE(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")).empty());
    EXPECT_TRUE(logged(QStringLiteral("SELFTEST has unexpected output")).empty());

    // A manual test of the disk-tools window keeps the scheduled one from starting; the run counts.
    check.reset();
    // The flag is static and belongs to no single check, so it can be set before the check exists.
    SMARTCheck::setManualSelftestRunning(true);
    start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(selftestAnswers({kPassedLog})));
    advance(SMARTCheck::kFirstSelftestRunDelay);
    // The flag would outlive this check and stop the self-tests of every test that runs later in
    // the same process, so it is put back before the expectations.
    SMARTCheck::setManualSelftestRunning(false);
    EXPECT_FALSE(check->selftestInProgress());
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. self-test skipped because an manual self-test is currently running")).size(), 1u);
    // One for each round: a normal run, one whose disk refused, and one skipped because of the
    // manual test.
    EXPECT_EQ(defaultInt(QStringLiteral("smartselftest_count")), 3);
}

TEST_F(SMARTCheckTest, AttributeValuesOfBothGrammars)
{
    // The blank line ends the table, so the reallocated sectors after it must not appear among the
    // stored values.
    const char *ata =
        "=== START OF READ SMART DATA SECTION ===\n"
        "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
        "194 Temperature_Celsius     0x0022   035   046   000    Old_age   Always       -       35 (Min/Max 18/46)\n"
        "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n"
        "\n"
        "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       0\n";
    const char *nvme =
        "=== START OF SMART DATA SECTION ===\n"
        "SMART/Health Information (NVMe Log 0x02)\n"
        "Critical Warning:                   0x04\n"
        "Temperature:                        36 Celsius\n"
        "Available Spare:                    100%\n"
        "Data Units Read:                    1,234,567 [632 GB]\n";
    // The fourth disk has a good table but is on the exclude list. Values under its name would
    // show that the list was ignored.
    const QList<Answer> answers{{"disk0", {"-a"}, ata, {}},
                                {"disk1", {"-a"}, nvme, {}},
                                {"disk2", {"-a"}, "Smartctl open device: /dev/disk2 failed: No such device\n", {}},
                                {"disk3", {"-a"}, ata, {}}};
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_exclude"), 1);
    setDefaultArray(QStringLiteral("smart_exclude_list"), {QStringLiteral("Media")});
    setDefaultInt(QStringLiteral("smartattribute_count"), 0);
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}, {"Backup", kVerified}, {"Media", kVerified}},
          R"("power_sources": [], )" + answersJson(answers));
    advance(SMARTCheck::kFirstStatusRunDelay);
    // The status runs have stored values by now. Clearing them leaves the attribute values alone
    // in the history, which the comparison by position below depends on.
    history.clear();
    delegate.saves = 0;
    // Only the rest of the wait is left, since the time of the status run has already passed; the
    // two steps together end at the first attribute run.
    advance(SMARTCheck::kFirstAttributeRunDelay - SMARTCheck::kFirstStatusRunDelay);

    struct Expected {
        const char *name;
        float normalized, raw;
        const char *disk;
    };
    // The order is the order of storing: disk by disk, and line by line within a disk. Names from
    // the ATA table carry the disk's name in front; those from the NVMe log do not, so there only
    // diskname tells the drive.
    const Expected expected[] = {
        {"Macintosh HD: Temperature_Celsius", 35, 35, "Macintosh HD"},
        {"Macintosh HD: Power_On_Hours", 97, 14356, "Macintosh HD"},
        {"Critical Warning", 4, 4, "Data"},
        {"Temperature", 36, 36, "Data"},
        {"Available Spare", 100, 100, "Data"},
        {"Data Units Read", 1234567, 1234567, "Data"},
    };
    // Each attribute is stored twice, first normalized and then raw, so six attributes make twelve
    // values and attribute i sits at 2i and 2i + 1. The size is asserted first because the loop
    // indexes without a check.
    ASSERT_EQ(history.size(), 2 * std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const checks::HistoryValue &normalized = history[2 * i];
        const checks::HistoryValue &raw = history[2 * i + 1];
        EXPECT_EQ(normalized.kind, kCheckSMARTAttribute);
        EXPECT_EQ(raw.kind, kCheckSMARTAttributeRaw);
        EXPECT_EQ(normalized.name, QLatin1String(expected[i].name));
        EXPECT_EQ(raw.name, QLatin1String(expected[i].name));
        EXPECT_EQ(normalized.value, expected[i].normalized);
        EXPECT_EQ(raw.value, expected[i].raw);
        EXPECT_EQ(normalized.diskname, QLatin1String(expected[i].disk));
    }
    // Backup is counted although it gave no values: the number covers the disks that were asked,
    // and only the excluded one is left out.
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. attribute check - saved attributes of 3 disk(s).")).size(), 1u);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. attribute check skipped disk because it is on the exclude list: Media")).size(), 1u);
    EXPECT_EQ(defaultInt(QStringLiteral("smartattribute_count")), 1);
    // The values of the whole run are saved together and not disk by disk.
    EXPECT_EQ(delegate.saves, 1);
    // The collection leaves the status alone.
    EXPECT_EQ(check->status(), kStatusOK);

    // The report is fetched directly with a disk number and name, outside any schedule. For a disk
    // without values it puts the error sentence where the command line would be, and the tool's
    // output still follows in full.
    const QString report = checkSMARTAttributes(2, QStringLiteral("Backup"));
    EXPECT_EQ(report, QStringLiteral("An error occured or this disk does not support S.M.A.R.T. - full output follows:\n\n\nSmartctl open device: /dev/disk2 failed: No such device\n"));
    const QString good = checkSMARTAttributes(0, QStringLiteral("Macintosh HD"));
    // The text before " -a disk0" is left open, because it depends on how the tool is called on
    // the machine running the test.
    EXPECT_TRUE(good.contains(QStringLiteral(" -a disk0\n\n=== START OF READ SMART DATA SECTION ===\n"))) << good.toStdString();
    loop->settle(10);
}

// A health log or attribute table that is found but gives no value is said in the log: the disk
// never ends up without values silently.
TEST_F(SMARTCheckTest, FoundTableWithoutValuesIsLogged)
{
    // The heading is recognised, but the line under it lacks the colon between name and value, so
    // the section is found and yields nothing.
    const QList<Answer> answers{{"disk0", {"-a"}, "SMART/Health Information (NVMe Log 0x02)\nCritical Warning 0x00\n", {}}};
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 1);
    start({{"Macintosh HD", kVerified}}, R"("power_sources": [], )" + answersJson(answers));
    advance(SMARTCheck::kFirstStatusRunDelay);
    // Removes what the status runs stored, so an empty history afterwards means that the attribute
    // run added nothing.
    history.clear();
    advance(SMARTCheck::kFirstAttributeRunDelay - SMARTCheck::kFirstStatusRunDelay);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(logged(QStringLiteral("disk Macintosh HD has an NVMe health log, but no value could be read from it")).size(), 1u);
}

TEST_F(SMARTCheckTest, MissingDriveToolGivesNoValuesAndNoTests)
{
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 1);
    setDefaultInt(QStringLiteral("smartattribute_count"), 0);
    start({{"Macintosh HD", kVerified}}, R"("power_sources": [], "drive_tool": {"executable": "/nonexistent/smartctl"})");
    advance(SMARTCheck::kFirstSelftestRunDelay + SMARTCheck::kSelftestPollInterval);
    EXPECT_TRUE(historyValues(kCheckSMARTAttribute, QStringLiteral("Macintosh HD: Temperature_Celsius")).empty());
    // The collection counts as a run even though the tool could not be started.
    EXPECT_EQ(defaultInt(QStringLiteral("smartattribute_count")), 1);
    EXPECT_FALSE(check->selftestInProgress());
    EXPECT_EQ(check->selftestCount(), 0);
    // Said once, with the package to install, not a failed system capability per disk and run.
    EXPECT_TRUE(logged(QStringLiteral("posix_spawn")).empty());
    EXPECT_EQ(logged(QStringLiteral("sudo apt install smartmontools")).size(), 1u);
    EXPECT_EQ(check->status(), kStatusOK); // the status query needs no tool
    EXPECT_TRUE(checkSMARTAttributes(0, QStringLiteral("Macintosh HD")).startsWith(QStringLiteral("An error occured")));
    // This setting is in hours, hence the factor 3600. The next collection meets the missing tool
    // again, and the count below shows that the hint is not repeated.
    advance(defaultInt(QStringLiteral("smart_attribute_interval")) * 3600.0);
    EXPECT_EQ(logged(QStringLiteral("smartmontools")).size(), 1u);
}

} // namespace

// Disks coming and going: a disk that went while in use or as a RAID member is a warning naming
// it, in the runs until it is back; one removed with nothing in use is no alarm; a new disk is
// checked at once; with the switch off nothing of it happens.
TEST_F(SMARTCheckTest, DisksThatVanishWhileInUseAreWarnedAbout)
{
    // The simulated disks only give the check something to run on. The drives that come and go
    // below are made known through events alone, under names outside this list.
    start({{"Macintosh HD", kVerified}, {"Data", kVerified}});
    // Lets the first run of every schedule pass, so that a later rise of performed can be put down
    // to a disk event.
    advance(SMARTCheck::kFirstSelftestRunDelay + 10); // the first runs of every schedule
    ASSERT_EQ(check->status(), kStatusOK);
    delegate.dispatched.clear();
    tq::Events &events = tq::platform().events();
    const int before = performed;

    // The fields are the change, the device name, the model, whether volumes were mounted, and the
    // RAID set it belonged to. With neither of the last two, a removal starts no run and raises no
    // problem.
    events.postDiskChanged({tq::DiskChange::Removed, "sdc", "USB Stick", false, {}});
    advance(5);
    EXPECT_EQ(performed, before);
    EXPECT_TRUE(dispatchedProblems().isEmpty());

    // A burst: the disk and a RAID member at once are one run.
    events.postDiskChanged({tq::DiskChange::Removed, "sdb", "WDC WD40EFRX", true, {}});
    events.postDiskChanged({tq::DiskChange::Removed, "sdd", "", false, "md0"});
    // Nothing may happen yet after half a second, and the run must have come after one and a half.
    // In between, the check gathers events, so that several at once lead to one run.
    advance(0.5);
    EXPECT_EQ(performed, before);
    advance(1);
    EXPECT_GT(performed, before);
    // A vanished disk is a warning and not an error, since both disks that are still there remain
    // verified.
    EXPECT_EQ(check->status(), kStatusWarning);
    QStringList announced = dispatchedProblems();
    announced.sort();
    EXPECT_EQ(announced, (QStringList{"/dev/sdb|S.M.A.R.T. disk vanished|VANISHED|Disk WDC WD40EFRX (/dev/sdb) vanished while its volumes were mounted.",
                                      "/dev/sdd|S.M.A.R.T. disk vanished|VANISHED|Disk /dev/sdd vanished; it was a member of the RAID set md0."}));
    EXPECT_TRUE(check->detailText().contains("Disk WDC WD40EFRX (/dev/sdb) vanished while its volumes were mounted."));

    // Back: told once, and the next run has no warning of it.
    const int beforeReturn = performed;
    // Name and model both match the disk that vanished, which is what makes this a return and not
    // a new disk.
    events.postDiskChanged({tq::DiskChange::Added, "sdb", "WDC WD40EFRX", false, {}});
    events.postDiskChanged({tq::DiskChange::Added, "sdd", "", false, {}});
    advance(2);
    EXPECT_GT(performed, beforeReturn);
    EXPECT_TRUE(check->vanishedDisks().isEmpty());
    // The warning is gone with the run that the return set off; the check does not wait for its
    // next scheduled run.
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. check: disk WDC WD40EFRX (/dev/sdb) is back.")).size(), 1u);

    // A new disk is checked at once, also when it got the name of one that vanished.
    events.postDiskChanged({tq::DiskChange::Removed, "sdb", "WDC WD40EFRX", true, {}});
    advance(2);
    const int beforeNew = performed;
    // The name is the same but the model is another, so this counts as a new disk. The missing
    // drive stays on the list, as the size of 1 below shows.
    events.postDiskChanged({tq::DiskChange::Added, "sdb", "Crucial", false, {}});
    advance(2);
    EXPECT_GT(performed, beforeNew);
    EXPECT_EQ(logged(QStringLiteral("S.M.A.R.T. check: disk Crucial (/dev/sdb) appeared; checking it now.")).size(), 1u);
    EXPECT_EQ(check->vanishedDisks().size(), 1);
    events.postDiskChanged({tq::DiskChange::Added, "sdc", "WDC WD40EFRX", false, {}});
    // The new disk had nothing mounted and belonged to no RAID set, so its removal does not add a
    // second entry.
    events.postDiskChanged({tq::DiskChange::Removed, "sdb", "Crucial", false, {}});
    advance(2);
    EXPECT_EQ(check->vanishedDisks().size(), 1); // the same drive under another name is not taken for it

    // The switch takes effect at the next event, without telling the check about it or making a
    // new one.
    setDefaultInt(QStringLiteral("smart_follow_devices"), 0);
    const int beforeOff = performed;
    // The same event raised a warning earlier in this test. Now it starts no run, and the entry
    // from before stays the only one in the list.
    events.postDiskChanged({tq::DiskChange::Removed, "sdb", "WDC WD40EFRX", true, {}});
    advance(5);
    EXPECT_EQ(performed, beforeOff);
    EXPECT_EQ(check->vanishedDisks().size(), 1);
}
