/*
 * Runs the I/O error check against a log file in a test directory and a described machine with
 * four disks, and looks at what each run reports. A test writes the log, sets up the machine and
 * makes the check; only lines added after that count as new. It then appends lines or posts
 * events, calls performCheck(), and compares problems, texts, history values and stored defaults.
 * The last test calls performCheck() nowhere: it advances the loop's time and counts the runs the
 * check starts by itself.
 */
#include "CheckFixture.h"

#include "checks/IOErrorCheck.h"
#include "history/CheckKinds.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The default that keeps how far the log has been read, as a byte offset. A value of -1 means the
// position is unknown; the run that finds it stores the file's size instead.
const QString kPosition = QStringLiteral("IOErrorCheckLastCheckFilesize");

// Four disks: 0 "Macintosh HD" (boot), 1 "Data", 2 "Backup", 3 "Media".
QByteArray ioMachine(const QByteArray &log = R"({"path": "system.log"})")
{
    // The argument is pasted in as raw JSON, so it has to be a complete object. That is how tests
    // swap in an absent file, an unreadable one or a journal. The order of the list gives the disk
    // numbers that the log lines refer to.
    return disksMachine({{"Macintosh HD"}, {"Data"}, {"Backup"}, {"Media"}}, R"("system_log": )" + log);
}

// A syslog time stamp ("Jan  5 09:59:00") of a moment, in local time as the log writes it.
QByteArray stamp(const QDateTime &when)
{
    // The names are spelled out so that the stamp has English months whatever the locale of the
    // machine running the tests.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = when.toLocalTime();
    // month() counts from 1, the array from 0. The day is filled up with a blank, not a zero, so
    // the 5th becomes " 5". The stamp has no year, just as in the log.
    return QByteArray(months[local.date().month() - 1]) + ' ' + QByteArray::number(local.date().day()).rightJustified(2, ' ') + ' '
           + local.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
}

class IOErrorCheckTest : public CheckFixture {
protected:
    // The log as it is when the application starts, the check, then what is appended later.
    std::unique_ptr<IOErrorCheck> start(const QByteArray &logAtStart = "Jan 15 09:00:00 mac syslogd[1]: ASL Sender Statistics\n")
    {
        // The log has to be there before the check is made: what it holds at that moment counts as
        // old and is not read by the first run.
        writeFile(QStringLiteral("system.log"), logAtStart);
        // EXPECT and not ASSERT, because ASSERT leaves the function with a bare return, which does
        // not compile in a function that returns a value.
        EXPECT_TRUE(useMachine(ioMachine()));
        return makeCheck<IOErrorCheck>();
    }
    void append(const QByteArray &lines) { appendFile(QStringLiteral("system.log"), lines); }

    // Takes the number after the blank in the problem's "%S" text, so "Errorcount: 2" gives 2. The
    // disk must be given as name and device, as in "Data (/dev/disk1)". A disk without a problem
    // gives 0.
    static int errorsOf(const QList<ProblemRecord> &problems, const QString &disk)
    {
        for (const ProblemRecord &p : problems)
            if (p.value(QStringLiteral("%D")).toString() == disk)
                return p.value(QStringLiteral("%S")).toString().section(u' ', 1).toInt();
        return 0;
    }
};

TEST_F(IOErrorCheckTest, FirstRunReadsNothingOfWhatWasLoggedBeforeTheStart)
{
    auto check = start("Jan 15 09:12:41 mac kernel[0]: disk0s2: I/O error.\n");
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
    // The error line is in the file, but it was there before the check was made, so nothing is
    // left to read.
    EXPECT_EQ(check->parsedBytes(), 0);
    // The time taken differs from run to run, so only the form of the number is compared.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^I/O-Error check took [0-9.]+ milliseconds to process 0 bytes\\.$"))
                    .match(check->detailText())
                    .hasMatch())
        << check->detailText().toStdString();
    EXPECT_EQ(check->resultText(), QStringLiteral("I/O-Error check did not find any problems on all 4 checked disk(s)."));
    EXPECT_TRUE(check->tooltipText().endsWith(QStringLiteral("): all 4 disk(s) O.K.")));
    // In this history 1 stands for a run without errors and 0 for one that found some, the reverse
    // of an error count.
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error status")), std::vector<float>{1});
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error total error count")), std::vector<float>{0});
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error disks with error")), std::vector<float>{0});
    EXPECT_EQ(logged(QStringLiteral("I/O-Error check: O.K. - No problems found on all 4 checked disk(s).")).size(), 1u);
}

TEST_F(IOErrorCheckTest, WhichLinesCountForWhichDisk)
{
    struct Case {
        const char *line;
        const char *disk; // "%D" of the one problem, or nullptr for none
    };
    // The line must come from the kernel, in upper or lower case, while "I/O error" must match
    // exactly. The first disk number in the line decides and the slice is dropped: "disk2s1 then
    // disk3s1" counts for disk 2 alone. A CoreStorage line has no disk number and is assigned by
    // the quoted group name, so "Data" leads to disk 1.
    const Case cases[] = {
        {"Jan 15 10:00:01 mac kernel[0]: disk2s1: I/O error.", "Backup (/dev/disk2)"},
        {"Jan 15 10:00:01 mac KERNEL[0]: disk2s1: I/O error.", "Backup (/dev/disk2)"},
        {"Jan 15 10:00:01 mac syslogd[1]: disk2s1: I/O error.", nullptr}, // not the kernel
        {"Jan 15 10:00:01 mac kernel[0]: disk2s1 then disk3s1: I/O error.", "Backup (/dev/disk2)"},
        {"Jan 15 10:00:01 mac kernel[0]: disk2s1: I/O Error.", nullptr}, // case matters
        {"Jan 15 10:00:01 mac kernel[0]: diskette: I/O error.", "Macintosh HD (/dev/disk0)"}, // no digits: disk 0
        {"Jan 15 10:00:01 mac kernel[0]: sda: I/O error.", nullptr}, // no "disk" at all
        {"disk1: IO", nullptr},
        {"Jan 15 10:00:01 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Data\" (BB), UUID", "Data (/dev/disk1)"},
        {"Jan 15 10:00:01 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Data\" validation problems", nullptr},
        {"Jan 15 10:00:01 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Nowhere\"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case writes the log anew and makes a new check, so no error line of an earlier case
        // can be counted again.
        auto check = start();
        append(QByteArray(c.line) + "\n");
        check->performCheck({});
        const QList<ProblemRecord> problems = check->problems();
        if (c.disk) {
            // ASSERT, since first() below must not be called on an empty list.
            ASSERT_EQ(problems.size(), 1);
            EXPECT_EQ(problemText(problems.first()), QStringLiteral("%1|I/O-Error|Errorcount: 1|%2").arg(QLatin1String(c.disk), QLatin1String(c.line)));
            EXPECT_EQ(check->status(), kStatusError);
        } else {
            EXPECT_TRUE(problems.isEmpty());
            EXPECT_EQ(check->status(), kStatusOK);
        }
    }
    // The application's log is not cleared between the cases, so this looks at the whole loop: the
    // volume name that matches no disk is reported once.
    EXPECT_EQ(logged(QStringLiteral("ignoring it because of validation problems: Jan 15 10:00:01 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Nowhere\""))
                  .size(),
              1u);
}

TEST_F(IOErrorCheckTest, TwoLinesForOneDiskGiveItsCountAndTheLaterLine)
{
    auto check = start();
    // Two slices of the same disk, s1 and s3, are added up under disk 2 and give one problem, not
    // two.
    append("Jan 15 10:00:01 mac kernel[0]: disk2s1: I/O error.\n"
           "Jan 15 10:00:02 mac kernel[0]: disk2s3: I/O error (second).\n");
    check->performCheck({});
    EXPECT_EQ(dispatchedProblems(),
              QStringList{QStringLiteral("Backup (/dev/disk2)|I/O-Error|Errorcount: 2|Jan 15 10:00:02 mac kernel[0]: disk2s3: I/O error (second).")});
    EXPECT_EQ(check->statusText(), QStringLiteral("Status: Error!"));
    // The first number counts error lines, the second the disks they belong to.
    EXPECT_EQ(check->resultText(), QStringLiteral("I/O-Error check found 2 problems on 1 of 4 checked disk(s)!"));
    EXPECT_EQ(check->detailText(), QStringLiteral("I/O Error found on disk: /dev/disk2 Name: Backup Errors: 2\n"));
    EXPECT_TRUE(check->tooltipText().endsWith(QStringLiteral("): ERROR: found I/O Errors on 1 disk(s)")));
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error status")), std::vector<float>{0});
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error total error count")), std::vector<float>{2});
    EXPECT_EQ(historyValues(kCheckIOError, QStringLiteral("I/O-Error disks with error")), std::vector<float>{1});
    const auto error = logged(QStringLiteral("I/O-Error check: ERROR! - Found 2 problems on 1 of 4 checked disk(s): I/O Error found on disk: /dev/disk2"));
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error.front().type, tq::SystemLogType::Error);

    // The next run reads only what came since.
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
}

TEST_F(IOErrorCheckTest, ShrunkLogIsReadFromItsStart)
{
    // The stored position is now 4001 bytes. The file written next has 51, so the position lies
    // beyond its end and the check has to begin at 0 again.
    auto check = start(QByteArray(4000, 'x') + "\n");
    writeFile(QStringLiteral("system.log"), "Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\n");
    check->performCheck({});
    EXPECT_EQ(errorsOf(check->problems(), QStringLiteral("Data (/dev/disk1)")), 1);
    // All 51 bytes of the new file were read, not just a part of it.
    EXPECT_EQ(check->parsedBytes(), qint64(QByteArray("Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\n").size()));
}

TEST_F(IOErrorCheckTest, UnknownPositionIsSetToTheEndWithoutScanning)
{
    auto check = start();
    append("Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\n");
    // Set after the check was made, since making it stores a position of its own. The disk 1 line
    // appended above is then passed over.
    setDefaultInt(kPosition, -1);
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(defaultInt(kPosition), QFileInfo(dir.filePath(QStringLiteral("system.log"))).size());

    // Only this line is reported: the run before moved the position to the end, so the skipped
    // disk 1 error does not turn up later.
    append("Jan 15 10:00:02 mac kernel[0]: disk3s2: I/O error.\n");
    check->performCheck({});
    EXPECT_EQ(dispatchedProblems(), QStringList{QStringLiteral("Media (/dev/disk3)|I/O-Error|Errorcount: 1|Jan 15 10:00:02 mac kernel[0]: disk3s2: I/O error.")});
}

TEST_F(IOErrorCheckTest, RangeThatIsNotUtf8IsNotExamined)
{
    auto check = start();
    // The byte e9 followed by a line break is not valid UTF-8. It spoils the whole range that was
    // read, including the well-formed error line before it.
    append("Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\nJan 15 10:00:02 mac app: caf\xe9\n");
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_TRUE(check->problems().isEmpty());
}

TEST_F(IOErrorCheckTest, ExcludeListCountsOnlyWhenSwitchedOn)
{
    for (int exclude : {0, 1}) {
        SCOPED_TRACE(exclude);
        setDefaultInt(QStringLiteral("ioerror_exclude"), exclude);
        // The list is filled in both passes, so the switch alone makes the difference.
        setDefaultArray(QStringLiteral("ioerror_exclude_list"), {QStringLiteral("Backup")});
        // Without this, the notices of one pass could be counted in the other.
        clearLog();
        auto check = start();
        append("Jan 15 10:00:01 mac kernel[0]: disk2s1: I/O error.\n");
        check->performCheck({});
        EXPECT_EQ(check->problems().size(), exclude ? 0 : 1);
        const auto notice = logged(QStringLiteral(
            "I/O-error check found I/O-error on disk but will not report the error because the disk is on the exclude list: Backup"));
        EXPECT_EQ(notice.size(), exclude ? 1u : 0u);
    }
}

TEST_F(IOErrorCheckTest, LinesStampedBeforeAMountOfTheirDiskAreIgnored)
{
    auto check = start();
    // Taken before the events are posted, so the stamps below are built around the time of the
    // mount.
    const QDateTime mountedAt = tq::tq_now();
    machine().events().postVolumeMounted({QStringLiteral("Media"), QStringLiteral("/Volumes/Media")});
    machine().events().postVolumeMounted({QStringLiteral("Snapshot"), QStringLiteral("/private/var/folders/xy/snapshot")});
    // Lets the loop deliver the posted events; only then can the mounts be looked at.
    loop->runPending();
    // The mounts are kept by disk number. "Media" is disk 3; the snapshot leaves no entry.
    EXPECT_EQ(check->volumeMounts().keys(), QList<int>{3});

    const QByteArray before = stamp(mountedAt.addSecs(-60)) + " mac kernel[0]: disk3s1: I/O error (before).";
    // 4 * 3600 + 1800 seconds is four and a half hours after the mount, so this line counts.
    const QByteArray after = stamp(mountedAt.addSecs(4 * 3600 + 1800)) + " mac kernel[0]: disk3s1: I/O error (after).";
    // As old as the first line, but disk 2 was not mounted in between. It still counts, because a
    // mount time applies to its own disk only.
    const QByteArray otherDisk = stamp(mountedAt.addSecs(-60)) + " mac kernel[0]: disk2s1: I/O error.";
    append(before + "\n" + after + "\n" + otherDisk + "\n");
    check->performCheck({});
    EXPECT_EQ(errorsOf(check->problems(), QStringLiteral("Media (/dev/disk3)")), 1);
    EXPECT_EQ(errorsOf(check->problems(), QStringLiteral("Backup (/dev/disk2)")), 1);
    EXPECT_EQ(logged(QStringLiteral("Found an I/O-error but ignoring it since it probably did not occur for one of the curently connected disks: ")
                     + QString::fromLatin1(before))
                  .size(),
              1u);
    // The mount times belong to one run.
    EXPECT_TRUE(check->volumeMounts().isEmpty());
}

TEST_F(IOErrorCheckTest, WakingUpSkipsWhatWasLoggedDuringTheSleep)
{
    auto check = start();
    append("Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\n");
    // The error is appended before the wake event, so the event has to move the position past it.
    machine().events().postDidWake();
    loop->runPending();
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
}

TEST_F(IOErrorCheckTest, MissingLogChangesNothingAndUnreadableLogWarns)
{
    // A known start value: the skipped run must leave it at 0, the unreadable log raises it to 1.
    setDefaultInt(QStringLiteral("ioerror_count"), 0);
    ASSERT_TRUE(useMachine(ioMachine(R"({"path": "absent.log"})")));
    auto check = makeCheck<IOErrorCheck>();
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusNotPerformed);
    EXPECT_EQ(check->lastcheckText(), QStringLiteral("Check was not yet performed during this session."));
    EXPECT_EQ(defaultInt(QStringLiteral("ioerror_count")), 0);
    EXPECT_EQ(logged(QStringLiteral("I/O-Error check: I/O-error check skipped because the system log-file does not exist.")).size(), 1u);
    // Lets go of the first check before the machine it was made with is replaced.
    check.reset();

    writeFile(QStringLiteral("system.log"), "Jan 15 09:00:00 mac syslogd[1]: hello\n");
    ASSERT_TRUE(useMachine(ioMachine(R"({"path": "system.log", "readable": false})")));
    check = makeCheck<IOErrorCheck>();
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusWarning);
    EXPECT_EQ(check->statusText(), QStringLiteral("Status: Warning"));
    EXPECT_EQ(check->resultText(), QStringLiteral("I/O-Error check only works under admin accounts"));
    EXPECT_EQ(check->detailText(), QStringLiteral("Error: not an admin account"));
    EXPECT_TRUE(check->statusImagePath().endsWith(QStringLiteral("/warning.png")));
    EXPECT_EQ(defaultInt(QStringLiteral("ioerror_count")), 1);
    // Neither the skipped run nor the one that ended in a warning writes a history value.
    EXPECT_TRUE(history.empty());
}

TEST_F(IOErrorCheckTest, JournalIsReadAfterItsCursor)
{
    writeFile(QStringLiteral("journal.log"), "Jan 15 09:12:41 mac kernel[0]: disk0s2: I/O error.\n");
    ASSERT_TRUE(useMachine(ioMachine(R"({"path": "journal.log", "kind": "journal"})")));
    auto check = makeCheck<IOErrorCheck>();
    // Only this line comes after the cursor; the disk 0 error was in the journal before the check
    // was made.
    appendFile(QStringLiteral("journal.log"), "Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.\n");
    check->performCheck({});
    EXPECT_EQ(dispatchedProblems(), QStringList{QStringLiteral("Data (/dev/disk1)|I/O-Error|Errorcount: 1|Jan 15 10:00:01 mac kernel[0]: disk1s2: I/O error.")});
    check->performCheck({});
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(check->parsedBytes(), 0);
}

TEST_F(IOErrorCheckTest, HugeLineDoesNotHideTheLinesAfterIt)
{
    auto check = start();
    // 10 << 20 is 10485760, so the first line alone is over 10 MiB long. The short error line
    // behind it must still be found.
    append("Jan 15 10:00:00 mac app: " + QByteArray(10 << 20, 'x') + "\n"
           "Jan 15 10:00:01 mac kernel[0]: disk3s1: I/O error.\n");
    check->performCheck({});
    EXPECT_EQ(dispatchedProblems(), QStringList{QStringLiteral("Media (/dev/disk3)|I/O-Error|Errorcount: 1|Jan 15 10:00:01 mac kernel[0]: disk3s1: I/O error.")});
}

} // namespace

// Following the log: a burst of a thousand error lines, each told by the machine, is one run
// about a second after the first; lines that count for no disk start no run; a rotated log is
// looked at from its start; with the switch off the log is not followed.
TEST_F(IOErrorCheckTest, FollowingTheLogRunsOnceABurstSettled)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    auto check = start();
    ASSERT_TRUE(check->following());
    loop->advance(60); // the first scheduled run
    // Each completed run adds one status value, so the length of the history serves as the number
    // of runs.
    const auto runs = [&] { return historyValues(kCheckIOError, QStringLiteral("I/O-Error status")).size(); };
    const size_t scheduled = runs();

    // Neither line counts: the first is not from the kernel, the second names no disk. Five
    // seconds are well beyond the delay after which a run would have come.
    append("Jan 15 10:01:00 mac syslogd[1]: ASL Sender Statistics\n"
           "Jan 15 10:01:00 mac kernel[0]: sda: I/O error.\n");
    machine().logWritten();
    loop->advance(5);
    EXPECT_EQ(runs(), scheduled);

    for (int i = 0; i < 1000; ++i) {
        append("Jan 15 10:01:10 mac kernel[0]: disk2s1: I/O error.\n");
        machine().logWritten();
    }
    // Half a second after the burst it is still too early; with the second added below, 1.5 in
    // all, the one run has taken place.
    loop->advance(0.5);
    EXPECT_EQ(runs(), scheduled);
    loop->advance(1);
    EXPECT_EQ(runs(), scheduled + 1);
    EXPECT_EQ(dispatchedProblems(),
              QStringList{QStringLiteral("Backup (/dev/disk2)|I/O-Error|Errorcount: 1000|Jan 15 10:01:10 mac kernel[0]: disk2s1: I/O error.")});
    // None of the thousand notices may leave a second run behind.
    loop->advance(5);
    EXPECT_EQ(runs(), scheduled + 1);

    // Rotated: the new, shorter file has the error.
    writeFile(QStringLiteral("system.log"), "Jan 15 10:02:00 mac kernel[0]: disk3s1: I/O error.\n");
    // The new file is far shorter than the position reached after the burst, so its line is found
    // only if reading starts at 0.
    machine().logWritten();
    loop->advance(2);
    EXPECT_EQ(runs(), scheduled + 2);

    setDefaultInt(QStringLiteral("ioerror_follow_log"), 0);
    check->checkIntervalChanged(); // as the window and vigilon-defaults do: the check is set up anew
    EXPECT_FALSE(check->following());
    loop->advance(5);
    // Counted afresh, so that a run caused by setting up the check anew would not be taken for one
    // started by the log.
    const size_t afterSwitch = runs();
    append("Jan 15 10:03:00 mac kernel[0]: disk3s1: I/O error.\n");
    machine().logWritten();
    loop->advance(5);
    // While the log was followed, a run came within two seconds of such a line; now five pass
    // without one.
    EXPECT_EQ(runs(), afterSwitch);
}
