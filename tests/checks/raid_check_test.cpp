/*
 * Runs the RAID check against simulated machines and compares what one run leaves behind: status,
 * texts, history values, log lines and dispatched problems. Machines are described as JSON, a
 * check is created on them and started, and the result arrives only once the event loop has
 * settled, so assertions about results come after that. The first fixture feeds listing text and
 * counts the notifications of finished runs. The fixture derived from it feeds Btrfs, LVM and ZFS
 * data and reuses the same test state over several runs, because error counters are judged against
 * what earlier runs recorded.
 */
#include "CheckFixture.h"
#include "CorpusSupport.h"

#include "checks/RAIDCheck.h"
#include "checks/RaidWatch.h"
#include "core/Readings.h"
#include "history/CheckKinds.h"
#include "support/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The listing object goes through QJsonDocument, which escapes the line breaks and quotes of the
// tool output; pasting the raw text in would not give valid JSON.
QByteArray raidMachine(const QJsonObject &listing)
{
    return R"({"raid_listing": )" + QJsonDocument(listing).toJson(QJsonDocument::Compact) + "}";
}

// A listing in the disk utility's form: one set per (name, status).
QString listing(const QList<std::pair<QString, QString>> &sets)
{
    // The headline count comes from the list itself, so an empty list gives just "AppleRAID sets
    // (0 found)", the input of the "no sets" case.
    QString text = QStringLiteral("AppleRAID sets (%1 found)\n").arg(sets.size());
    // Both values are filled in by one arg() call, which replaces the markers in a single pass, so
    // a percent sign in a status such as "Rebuilding 12%" is not taken for a marker. Sets differ
    // only in name and status; the unique ID is the same for all of them.
    for (const auto &[name, status] : sets)
        text += QStringLiteral("===============================================================================\n"
                               "Name:                 %1\n"
                               "Unique ID:            5A7E3A1C-0000-4000-8000-000000000001\n"
                               "Type:                 Mirror\n"
                               "Status:               %2\n"
                               "Size:                 500.1 GB (500107862016 Bytes)\n")
                    .arg(name, status);
    return text;
}

// Counts finished runs through the notification center, next to the history, log and dispatched
// problems that the base fixture collects.
class RAIDCheckTest : public CheckFixture {
protected:
    void SetUp() override
    {
        CheckFixture::SetUp();
        // The observer captures this fixture, so it must not outlive the test; the token is what
        // TearDown needs to unregister it.
        token = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { ++performed; });
    }
    void TearDown() override
    {
        // Unregistered before the base fixture is torn down, so that a late notification cannot
        // reach a fixture that is half gone.
        tq::NotificationCenter::defaultCenter().removeObserver(token);
        CheckFixture::TearDown();
    }
    // Does one complete run on a fresh check and returns the check for inspection. It also
    // verifies on the way that performCheck only starts the listing: the check reports itself
    // running, and nothing is announced or dispatched until the loop has turned.
    std::unique_ptr<RAIDCheck> runOnce(const QJsonObject &raid)
    {
        EXPECT_TRUE(useMachine(raidMachine(raid)));
        auto check = makeCheck<RAIDCheck>();
        // Cleared after the machine and the check have been set up and before the run starts, so
        // that the collected values, problems and log lines belong to this run alone. Clearing any
        // later would lose results, any earlier would let setup traces in.
        history.clear();
        delegate.dispatched.clear();
        clearLog();
        performed = 0;
        check->performCheck({});
        EXPECT_EQ(performed, 0); // nothing before the listing has come back
        EXPECT_TRUE(check->testRunning());
        EXPECT_TRUE(delegate.dispatched.empty());
        EXPECT_TRUE(loop->settle(30));
        return check;
    }
    // Joins the values of four history series into one list, in the fixed order sets, degraded,
    // offline, status. A series without a value adds nothing, so a complete run gives four
    // numbers, while the single -1 of a failed run does not tell which series holds it.
    std::vector<float> counts() const
    {
        std::vector<float> values;
        for (const char *name : {"R.A.I.D. set count", "R.A.I.D. degraded count", "R.A.I.D. offline count", "R.A.I.D. status"})
            for (float v : historyValues(kCheckRAID, QString::fromLatin1(name)))
                values.push_back(v);
        return values;
    }

    quint64 token = 0;
    // Finished runs announced since the last reset. It stays 0 for a run that ends without a
    // result, such as a tool that cannot be started.
    int performed = 0;
};

TEST_F(RAIDCheckTest, ResultsAndTooltipsOfSetStates)
{
    using Sets = QList<std::pair<QString, QString>>;
    struct Case {
        const char *what;
        Sets sets;
        // Goes into raid_warnforstatus as 1 or 0. With 1, an offline set raises no problem but is
        // still counted: one offline set gives status OK and the history 1, 0, 1, 1.
        bool warnOnlyForDegraded;
        int status;
        QStringList problems; // "%D|%S"
        const char *result;
        const char *tooltipEnd;
        // The last value is 1 for a run that ended OK and 0 for one that ended in an error.
        std::vector<float> history; // sets, degraded, offline, status
        // Null where no particular line is expected; the loop then also requires that no "ERROR!"
        // line was logged.
        const char *logLine;
    };
    const QString online = QStringLiteral("Online"), degraded = QStringLiteral("Degraded"), offline = QStringLiteral("Offline");
    // The row with A degraded, B offline and the setting on shows what the setting changes: only A
    // is dispatched and the result says 1 of 2, while the tooltip and the history 2, 1, 1, 0 still
    // count both sets.
    const Case cases[] = {
        {"one online set", Sets{{"Mirror", online}}, false, kStatusOK, {}, "R.A.I.D. check did not find any problems on all 1 checked set(s).",
         "): O.K.: all 1 RAID sets ONLINE", {1, 0, 0, 1}, "R.A.I.D. check: O.K. - All 1 set(s) online."},
        {"one degraded set", Sets{{"Mirror", degraded}}, false, kStatusError, {"Mirror|DEGRADED"},
         "R.A.I.D. check found 1 of 1 connected set(s) to be degraded!", "): ERROR: 1 of 1 RAID sets DEGRADED", {1, 1, 0, 0},
         "R.A.I.D. check: ERROR! 1 set(s) degraded and 0 set(s) offline: Status: "},
        {"one offline set", Sets{{"Mirror", offline}}, false, kStatusError, {"Mirror|OFFLINE"},
         "R.A.I.D. check found 1 of 1 connected set(s) to be offline!", "): ERROR: 1 of 1 RAID sets OFFLINE", {1, 0, 1, 0}, nullptr},
        {"one offline set, warning only for degraded sets", Sets{{"Mirror", offline}}, true, kStatusOK, {},
         "R.A.I.D. check did not find any problems on all 1 checked set(s).", "): ERROR: 1 of 1 RAID sets OFFLINE", {1, 0, 1, 1},
         "R.A.I.D. check: O.K. - 1 set(s) online and 1 set(s) offline."},
        {"a rebuilding set", Sets{{"Mirror", QStringLiteral("Rebuilding 12%")}}, false, kStatusError, {"Mirror|OFFLINE"},
         "R.A.I.D. check found 0 of 1 connected set(s) to be degraded!", "): O.K.: all 1 RAID sets ONLINE", {1, 0, 0, 0}, nullptr},
        {"degraded and offline", Sets{{"A", degraded}, {"B", offline}}, false, kStatusError, {"A|DEGRADED", "B|OFFLINE"},
         "R.A.I.D. check found 2 of 2 connected set(s) to be degraded or offline!", "): ERROR: 1 RAID sets OFFLINE and 1 RAID sets DEGRADED",
         {2, 1, 1, 0}, "R.A.I.D. check: ERROR! 1 set(s) degraded and 1 set(s) offline"},
        {"degraded and offline, warning only for degraded sets", Sets{{"A", degraded}, {"B", offline}}, true, kStatusError, {"A|DEGRADED"},
         "R.A.I.D. check found 1 of 2 connected set(s) to be degraded!", "): ERROR: 1 RAID sets OFFLINE and 1 RAID sets DEGRADED",
         {2, 1, 1, 0}, "R.A.I.D. check: ERROR! 1 set(s) degraded and 1 set(s) offline"},
        {"no sets", Sets{}, false, kStatusOK, {}, "R.A.I.D. check did not find any problems on all 0 checked set(s).", "): no RAID sets found",
         {0, 0, 0, 1}, "R.A.I.D. check: O.K. - All 0 set(s) online."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written for each case, also when it is 0, since the value set by the case before would
        // otherwise still apply.
        setDefaultInt(QStringLiteral("raid_warnforstatus"), c.warnOnlyForDegraded ? 1 : 0);
        const QString output = listing(c.sets);
        auto check = runOnce({{"output", output}});
        EXPECT_EQ(check->status(), c.status);
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        // Only the end is compared, so what the tooltip puts before the closing bracket is left
        // open.
        EXPECT_TRUE(check->tooltipText().endsWith(QLatin1String(c.tooltipEnd))) << check->tooltipText().toStdString();
        EXPECT_EQ(counts(), c.history);
        EXPECT_EQ(check->noRAIDSetsConnected(), c.sets.isEmpty());
        QStringList problems;
        for (const ProblemRecord &p : delegate.dispatched) {
            // The name is the "Name:" line from its eighth character on, blanks included.
            problems.append(p.value(QStringLiteral("%D")).toString().trimmed() + u'|' + p.value(QStringLiteral("%S")).toString());
            EXPECT_EQ(p.value(QStringLiteral("%C")).toString(), QStringLiteral("R.A.I.D."));
            // Each problem carries the complete listing, not just the part about its own set.
            EXPECT_EQ(p.value(QStringLiteral("%F")).toString(), output);
        }
        // Compared as lists, so the problems must also come in the order of the sets in the
        // listing.
        EXPECT_EQ(problems, c.problems);
        EXPECT_EQ(performed, 1);
        const bool errorLine = !logged(QStringLiteral("R.A.I.D. check: ERROR!")).empty();
        EXPECT_EQ(errorLine, c.logLine && QByteArray(c.logLine).contains("ERROR!"));
        if (c.logLine) {
            EXPECT_EQ(logged(QLatin1String(c.logLine)).size(), 1u);
        }
    }
}

TEST_F(RAIDCheckTest, StatusLineBeforeAnyNameBelongsToASetWithoutName)
{
    // The name is cut at a fixed column. "Name:" and two of the three blanks are dropped, which
    // leaves " Late" with one blank. The second "Name:" is too short to hold a name and gives an
    // empty one, so the last set does not inherit "Late".
    auto check = runOnce({{"output", "Status: Degraded\nName:   Late\nStatus: Offline\nName:\nStatus: Offline\n"}});
    QStringList names;
    for (const ProblemRecord &p : delegate.dispatched)
        names.append(p.value(QStringLiteral("%D")).toString());
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral(" Late"), QString()}));
    // The detail text collects the status lines alone; the name lines are left out.
    EXPECT_EQ(check->detailText(), QStringLiteral("Status: Degraded\nStatus: Offline\nStatus: Offline\n"));
}

TEST_F(RAIDCheckTest, MdstatIsReadAsAListing)
{
    // In mdstat notation [2/1] means two members wanted and one working, and [_U] marks the first
    // as down, so md0 has to come out as degraded.
    auto check = runOnce({{"output", "Personalities : [raid1]\n"
                                     "md0 : active raid1 sdb1[1] sda1[0](F)\n"
                                     "      976630464 blocks super 1.2 [2/1] [_U]\n"
                                     "\n"
                                     "unused devices: <none>\n"}});
    EXPECT_EQ(check->status(), kStatusError);
    EXPECT_EQ(dispatchedProblems().size(), 1);
    EXPECT_TRUE(dispatchedProblems().first().startsWith(QStringLiteral("md0|R.A.I.D.|DEGRADED|")));
}

// A listing that was started but gave nothing usable still counts as a finished run: it warns, is
// announced once, raises raid_count and leaves a single -1 in the history instead of the four
// values.
TEST_F(RAIDCheckTest, FailedListingsWarnAndRecordMinusOne)
{
    struct Case {
        const char *what;
        QJsonObject raid;
        const char *result;
        const char *detailStart;
    };
    // The hanging tool keeps its partial output in the detail text. The non-ASCII listing contains
    // an online set, yet is refused as a whole because of one character and ends with the same
    // result as empty output.
    const Case cases[] = {
        {"hanging tool", {{"output", "Name:  Mirror\n"}, {"timed_out", true}}, "R.A.I.D. check interrupted, 'diskutil' did hang.",
         "Error: 'diskutil' did not complete within 30 seconds - output so far: Name:  Mirror\n"},
        {"empty output", {{"output", ""}}, "R.A.I.D. check was not able to execute 'diskutil'.", "Error: "},
        {"not ASCII", {{"output", QStringLiteral("Name: caf\u00e9\nStatus: Online\n")}}, "R.A.I.D. check was not able to execute 'diskutil'.", "Error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for every case, so that the 1 expected at the end is this run's own increment.
        setDefaultInt(QStringLiteral("raid_count"), 0);
        auto check = runOnce(c.raid);
        EXPECT_EQ(check->status(), kStatusWarning);
        EXPECT_EQ(check->statusText(), QStringLiteral("Status: Warning"));
        EXPECT_TRUE(check->statusImagePath().endsWith(QStringLiteral("/warning.png")));
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        EXPECT_TRUE(check->detailText().startsWith(QLatin1String(c.detailStart))) << check->detailText().toStdString();
        EXPECT_EQ(counts(), std::vector<float>{-1});
        EXPECT_EQ(performed, 1);
        EXPECT_EQ(defaultInt(QStringLiteral("raid_count")), 1);
    }
}

// Unlike a failed listing, a tool that never started leaves no result: no notification, no history
// value, no change to raid_count, and the status stays "not performed". The helper still sees the
// check running right after the call, so the launch failure too is handled only when the loop
// turns.
TEST_F(RAIDCheckTest, ToolThatCannotStartOnlyAlerts)
{
    setDefaultInt(QStringLiteral("raid_count"), 0);
    auto check = runOnce({{"output", ""}, {"launch_fails", true}});
    EXPECT_EQ(performed, 0);
    EXPECT_FALSE(check->testRunning()) << "the run has ended, the next one may start";
    EXPECT_EQ(check->status(), kStatusNotPerformed);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(defaultInt(QStringLiteral("raid_count")), 0);
    EXPECT_FALSE(logged(QStringLiteral("posix_spawn")).empty());
}

// The listing runs in the background: a second run asked for meanwhile is refused, and the
// first one's result is announced once.
TEST_F(RAIDCheckTest, ASecondRunWaitsUntilTheFirstHasItsResult)
{
    ASSERT_TRUE(useMachine(raidMachine({{"output", listing({{"Data", "Online"}})}})));
    auto check = makeCheck<RAIDCheck>();
    // Lets anything pending from the setup finish first, so that the counts below start from a
    // check at rest.
    EXPECT_TRUE(loop->settle(30));
    clearLog();
    performed = 0;
    check->performCheck({});
    // Called without a turn of the loop in between, so the first listing cannot have come back
    // yet. The refused call is dropped, not queued: after settling there is one result, not two.
    check->performCheck({});
    EXPECT_EQ(logged(QStringLiteral("still running")).size(), 1u);
    EXPECT_TRUE(loop->settle(30));
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(check->testRunning());
    // Shows that the refusal ends with the first run; this call is accepted and brings the count
    // to 2.
    check->performCheck({});
    EXPECT_TRUE(loop->settle(30));
    EXPECT_EQ(performed, 2);
}

} // namespace

// The kinds beyond md on the simulated machine: a Btrfs RAID1 over disk3s1 and disk4s1 whose
// counters grow, then loses a device; tools that are there and fail; a ZFS pool.
class RAIDKindsTest : public RAIDCheckTest {
protected:
    // Describes one RAID1 file system. The read error count belongs to the second device and
    // appears in both its error_stats and the device_stats text, so the two sources agree. A
    // missing device has no path any more, so its device_stats line is keyed "[devid:2]" instead
    // of "[/dev/disk4s1]".
    static QByteArray btrfs(int readErrors, bool missing, const char *extra = "")
    {
        // The doubled backslashes leave a backslash and an n in the JSON text, which become line
        // breaks only when the JSON is parsed.
        const QString stats = QStringLiteral("write_errs 0\\nread_errs %1\\nflush_errs 0\\ncorruption_errs 0\\ngeneration_errs 0\\n");
        return QStringLiteral(R"({"btrfs": [{"uuid": "148b9e1c-7951-44ac-8311-e632a3ca4457", "label": "data", "mount_point": "/srv",
            "mounted_degraded": %1, "data_profile": "raid1", "block_devices": %2,
            "devices": [{"devid": 1, "error_stats": "%3"}, {"devid": 2, "missing": %1, "error_stats": "%4"}],
            "device_stats": "%5"}]%6})")
            .arg(missing ? QStringLiteral("true") : QStringLiteral("false"),
                 missing ? QStringLiteral(R"(["disk3s1"])") : QStringLiteral(R"(["disk3s1", "disk4s1"])"), stats.arg(0), stats.arg(readErrors),
                 missing ? QStringLiteral("[/dev/disk3s1].read_io_errs 0\\n[devid:2].read_io_errs %1\\n").arg(readErrors)
                         : QStringLiteral("[/dev/disk3s1].read_io_errs 0\\n[/dev/disk4s1].read_io_errs %1\\n").arg(readErrors),
                 QString::fromUtf8(extra))
            .toUtf8();
    }
    // Takes the whole machine as JSON and makes a new check for each call. Counter records are not
    // cleared here, which is what lets a later call in the same test be compared with an earlier
    // one.
    std::unique_ptr<RAIDCheck> run(const QByteArray &json)
    {
        EXPECT_TRUE(useMachine(json));
        auto check = makeCheck<RAIDCheck>();
        delegate.dispatched.clear();
        clearLog();
        check->performCheck({});
        EXPECT_TRUE(loop->settle(30));
        return check;
    }
};

TEST_F(RAIDKindsTest, BtrfsCountersGrowOnceAreAcceptedAndAMissingDeviceDegrades)
{
    // The first sight of the counters, all 0, becomes the baseline and raises nothing.
    auto check = run(btrfs(0, false));
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(delegate.dispatched.empty());
    auto sets = readings::snapshot().raidSets.value();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].kind, QStringLiteral("btrfs"));
    EXPECT_EQ(sets[0].name, QStringLiteral("data"));
    ASSERT_EQ(sets[0].devices.size(), 2);
    EXPECT_EQ(sets[0].devices[1].name, QStringLiteral("/dev/disk4s1"));
    // The disk is the partition's name without its partition part: /dev/disk4s1 lies on
    // /dev/disk4.
    EXPECT_EQ(sets[0].devices[1].disk, QStringLiteral("/dev/disk4"));

    // Read errors on the second drive: one problem naming the device and its disk.
    check = run(btrfs(5, false));
    EXPECT_EQ(check->status(), kStatusError);
    ASSERT_EQ(delegate.dispatched.size(), 1u);
    const ProblemRecord &problem = delegate.dispatched[0];
    EXPECT_EQ(problem.value(QStringLiteral("%S")).toString(), QStringLiteral("ERRORS"));
    EXPECT_EQ(problem.value(QStringLiteral("%D")).toString(), QStringLiteral("/dev/disk4s1 (disk /dev/disk4) in data (Btrfs)"));
    EXPECT_TRUE(problem.value(QStringLiteral("%F")).toString().contains(QStringLiteral("read errors (read_io_errs): 0 → 5")));
    EXPECT_EQ(logged(QStringLiteral("R.A.I.D. check: ERROR! The error counters of /dev/disk4s1")).size(), 1u);
    // Keyed by disk, not by partition, while the set's own device entry keeps the count under the
    // counter's name.
    EXPECT_EQ(readings::snapshot().raidErrors.value(QStringLiteral("/dev/disk4")), 5);
    EXPECT_EQ(readings::snapshot().raidSets.value()[0].devices[1].errors.value(QStringLiteral("read_io_errs")), 5);

    // The daily report's line while it stays above the baseline.
    const QStringList report = raidwatch::summaryLines(raidwatch::loadRecords());
    // One line only, because the counters of the first device stayed at 0.
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report[0].startsWith(QStringLiteral("/dev/disk4s1 (disk /dev/disk4) in data (Btrfs) grew since its baseline of ")));
    EXPECT_TRUE(report[0].endsWith(QStringLiteral("read errors (read_io_errs): 0 → 5")));

    // The same value again: no second problem; a warning until accepted.
    check = run(btrfs(5, false));
    EXPECT_TRUE(delegate.dispatched.empty());
    EXPECT_EQ(check->status(), kStatusWarning);
    // Acceptance is given for the disk, and the check that just ran takes it. The present value 5
    // becomes the baseline, so the next run with 5 is OK and 7 is a new problem.
    EXPECT_TRUE(check->acceptBaseline(QStringLiteral("/dev/disk4")));
    check = run(btrfs(5, false));
    EXPECT_EQ(check->status(), kStatusOK);
    check = run(btrfs(7, false));
    EXPECT_EQ(delegate.dispatched.size(), 1u); // grew again past the accepted value

    // The drive removed and the file system mounted degraded; its counters are still its own.
    check = run(btrfs(9, true));
    EXPECT_EQ(check->status(), kStatusError);
    // Two separate problems, the degraded set first and the counter growth second. The growth
    // reads 7 → 9, from the value of the last run and not from the accepted 5, and it is
    // recognized as the same device although its path is gone.
    ASSERT_EQ(delegate.dispatched.size(), 2u);
    EXPECT_TRUE(delegate.dispatched[1].value(QStringLiteral("%F")).toString().contains(QStringLiteral("read errors (read_io_errs): 7 → 9")));
    EXPECT_EQ(delegate.dispatched[0].value(QStringLiteral("%D")).toString().trimmed(), QStringLiteral("data (Btrfs)"));
    EXPECT_EQ(delegate.dispatched[0].value(QStringLiteral("%S")).toString(), QStringLiteral("DEGRADED"));
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("Degraded - Btrfs raid1, devid 2 missing, mounted degraded")))
        << check->detailText().toStdString();
    sets = readings::snapshot().raidSets.value();
    EXPECT_EQ(sets[0].state, QStringLiteral("degraded"));
    // With no path left, the failed member is named by its Btrfs device id.
    EXPECT_EQ(sets[0].failedMembers, QStringList{QStringLiteral("devid 2")});
}

TEST_F(RAIDKindsTest, ToolsThatFailOrAreMissingAreNoProblem)
{
    // lvs there but refused (no root), zpool not installed: no set, no problem, one log line.
    const QByteArray machine = R"({"lvm_report": {"output": "", "exit_status": 5}})";
    auto check = run(machine);
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(check->noRAIDSetsConnected());
    EXPECT_EQ(logged(QStringLiteral("R.A.I.D. check: lvs ended with exit status 5")).size(), 1u);
    // A machine without any of the tools: here not even the log line appears that the refused lvs
    // left in the run before.
    check = run(R"({})");
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(logged(QStringLiteral("R.A.I.D. check: l")).empty());
}

TEST_F(RAIDKindsTest, AZfsPoolOfTheCorpus)
{
    // Written before the run, since the machine description refers to the file by name.
    writeFile(QStringLiteral("zpool.txt"), corpusBytes(QStringLiteral("zpool/mirror-unavail-was-by-id.txt")));
    auto check = run(R"({"zpool_status": {"output_file": "zpool.txt"},
                         "raid_members": {"ata-ST8000VN004-xxxxxx_redacted-part1": "disk2s1"}})");
    EXPECT_EQ(check->status(), kStatusError);
    ASSERT_EQ(delegate.dispatched.size(), 1u); // degraded; the counters are the baseline
    EXPECT_EQ(delegate.dispatched[0].value(QStringLiteral("%D")).toString().trimmed(), QStringLiteral("mypool (ZFS)"));
    const auto sets = readings::snapshot().raidSets.value();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].kind, QStringLiteral("zfs"));
    // The count is already this high when the pool is first seen, so it is taken as the baseline
    // and gives no error problem of its own.
    EXPECT_EQ(sets[0].devices[0].errors.value(QStringLiteral("cksum")), 100980);
    // Found through raid_members, which maps the long member name to disk2s1 and so to /dev/disk2.
    EXPECT_EQ(sets[0].devices[1].disk, QStringLiteral("/dev/disk2"));
    // ZFS shows a device it cannot open by its numeric id, so that number is all there is to name
    // the member.
    EXPECT_EQ(sets[0].failedMembers, QStringList{QStringLiteral("12345678901234567890")});
}

TEST_F(RAIDKindsTest, AFaultedMemberNamesItsDisk)
{
    writeFile(QStringLiteral("zpool.txt"), corpusBytes(QStringLiteral("zpool/stripe-unavail-faulted.txt")));
    auto check = run(R"({"zpool_status": {"output_file": "zpool.txt"}, "raid_members": {"sdd": "disk2s1"}})");
    ASSERT_EQ(delegate.dispatched.size(), 1u);
    EXPECT_EQ(delegate.dispatched[0].value(QStringLiteral("%S")).toString(), QStringLiteral("OFFLINE"));
    // The pool knows the member as sdd; raid_members places it on disk2s1, and the detail text
    // gives the whole disk, so the reader learns which drive is meant.
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("sdd faulted (too many errors), sdd is on disk /dev/disk2")))
        << check->detailText().toStdString();
}
