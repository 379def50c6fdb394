// The drive tool's self-test outputs: the start of a test ("-t short"), the self-test log
// ("-l selftest") and the capabilities ("-c") that tell whether a test still runs.
//
// ATA and SCSI logs number their entries from "# 1", the newest:
//
//   Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error
//   # 1  Short offline       Completed: read failure       90%     14249         197765129
//   # 2  Short offline       Completed without error       00%     14200         -
//
// NVMe logs (smartctl 7.4 and later) from " 0", the newest, and say above the table whether a
// test runs:
//
//   Self-test status: Extended self-test in progress (28% completed)
//   Num  Test_Description  Status                       Power_on_Hours  Failing_LBA  NSID Seg SCT Code
//    0   Extended          Completed without error                3441            -     -   -   -    -
//
//   Self-test execution status:      ( 249)	Self-test routine in progress...
//   					90% of test remaining.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace parsers {

enum class SelfTestStart {
    Started,      // "Testing has begun" (ATA), "Self-test has begun" (NVMe, smartctl 7.4 and
                  // later), "Short Background Self Test has begun" (SCSI, SAS)
    NotSupported, // "Operation not supported by device" or "NVMe device successfully opened": no test, no message
    CannotTest,   // the tool cannot reach the drive's self-test (a virtio disk, an unknown USB bridge)
    Unexpected,   // anything else: logged by the caller with the output
};
SelfTestStart parseSelfTestStart(QStringView output);
// Why a drive cannot test, for the log: the tool's own line ("/dev/vda: Unable to detect device
// type"); empty unless parseSelfTestStart gives CannotTest.
QString selfTestCannotTestReason(QStringView output);

// How a log entry ended. The scheduled test, the disk-tools poll and the watch judge it alike,
// as smartctl counts an entry among the log's errors:
//   passed  "Completed without error" (ATA, NVMe), the bare "Completed" (SCSI, and ATA logs of
//           smartctl 5.0)
//   failed  "Fatal or unknown error", every "Completed: <kind> failure" (ATA, NVMe status 3 to 8),
//           and SCSI's "Completed, segment failed", "Failed in first segment", "Failed in second
//           segment", "Failed in segment -->", "Unknown error, incomplete" (results 3 to 7)
//   other   aborted, interrupted, still running
enum class SelfTestVerdict { Passed, Failed, Other };
SelfTestVerdict selfTestEntryVerdict(QStringView entry);

struct SelfTestLog {
    QString firstEntry;                     // the newest entry: the first line beginning with "# 1",
                                            // or with " 0" in an NVMe log; null when none
    std::optional<SelfTestVerdict> verdict; // none without such a line
    bool logNotSupported = false;           // the output says "Log not supported"
    // A test still runs: "Self-test status: ... in progress" of an NVMe log, or a newest entry
    // "Self test in progress" of a SCSI log. The newest entry is then an earlier test.
    bool testInProgress = false;
    // "Self-test status: Short self-test in progress (40% completed)" (NVMe).
    std::optional<int> percentCompleted;
    // The failed entries of the whole log (smartctl's self-test error count); none when the
    // output holds no self-test log ("No self-tests have been logged" is a log: 0).
    std::optional<int> failedEntries;

    // The scheduled test marks the disk failing only for Failed; no entry is not failing.
    bool scheduledTestFailed() const { return verdict == SelfTestVerdict::Failed; }
    // The disk-tools poll's history value: 1 passed, 0 failed, -1 other; none without entry.
    std::optional<float> pollHistoryValue() const;
};
SelfTestLog parseSelfTestLog(QStringView output);

struct SelfTestProgress {
    bool inProgress = false;                 // "Self-test routine in progress"
    std::optional<int> percentRemaining;     // from the line with "% of test remaining."
    bool aborted = false;                    // "The self-test routine was aborted by"
};
SelfTestProgress parseSelfTestProgress(QStringView capabilities);

// One poll of a running test, from both answers: ATA drives tell a running test and what is
// left of it in the capabilities ("-c"), NVMe drives (smartctl 7.4 and later) and SCSI drives
// in the self-test log ("-l selftest"). The scheduled test and the disk tools both follow a
// test with this.
struct SelfTestState {
    bool inProgress = false;
    std::optional<int> percentDone; // none while running: not told
    bool aborted = false;           // the capabilities say the last test was aborted
    SelfTestLog log;                // the outcome, once the test has ended: log.verdict

    // "Progress: 40 %" (or "Progress: in progress" without a percentage) while running, else
    // "The test has been aborted" or "No test in progress" (translated).
    QString progressText() const;
};
SelfTestState selfTestState(QStringView selftestLog, QStringView capabilities);

} // namespace parsers
