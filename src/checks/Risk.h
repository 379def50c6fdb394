// The failure-risk band of a disk: low, elevated or high, from the drive's own failure signs and
// what Vigilon saw of it. The one place the rule is written; the tooltip, the daily report, the
// disk tools, the metrics export and vigilon-diag all ask here.
//
// The rule rests on published field data (the FAQ cites it) and claims no more than it says:
//
//   high      the drive reports itself as failing (its overall health, or the drive tool's exit
//             bits 3 or 4: "DISK FAILING", a pre-fail attribute at or below its threshold); a
//             pre-fail attribute's WHEN_FAILED column says FAILING_NOW (smartctl sets only
//             bit 5 for it while the overall health still passes); its newest self-test failed;
//             an NVMe critical warning other than temperature (0x02) is set, or the available
//             spare is below its threshold; or a failure-predicting counter grew past the disk's
//             baseline (it is getting worse now: a first scan error raised the risk of failing
//             within 60 days about 39-fold in the 2007 study, a first reallocation about 14-fold)
//   elevated  one of the counters ATA 5, 187, 188, 197, 198, the NVMe media and data integrity
//             errors, or a SAS drive's grown defect list or uncorrected errors is above zero
//             (76.7 % of failed drives against 4.2 % of working ones in the 2016 study); the
//             drive's own ATA error log holds errors; the kernel logged I/O errors for the disk
//             since Vigilon started; the self-test log records an earlier failed test; a usage
//             attribute is at or below its threshold now (worn, or outside its limits); NVMe
//             percentage used at 100 % or more
//   low       S.M.A.R.T. data was read and none of the above holds. Not "safe": about a third
//             of the failed drives in the 2007 study showed no S.M.A.R.T. signal at all
//   unknown   nothing was read: no band is claimed
//
// An NVMe drive's summary status is "failing" for any critical warning bit, temperature
// included; the band reads the bits themselves and leaves that status aside. The NVMe error
// information log is not counted: it records rejected commands of any kind (an unsupported log
// page a tool asked for), not damage.
#pragma once

#include "checks/parsers/DriveReading.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace risk {

enum class Band { Unknown = 0, Low = 1, Elevated = 2, High = 3 };

struct Inputs {
    // The drive's own verdict: true failing, false passed, none not known.
    std::optional<bool> driveFailing;
    // The drive tool's exit status, where its answer was usable.
    std::optional<int> exitStatus;
    // The watched counters as read (parsers::counter keys), and those above their baseline.
    QMap<QString, qint64> counters;
    QSet<QString> grown;
    std::optional<int> selftestVerdict; // a parsers::SelfTestVerdict
    qint64 ioErrors = 0;                // kernel I/O errors for this disk since Vigilon started
    qint64 raidErrors = 0;              // error counts of its RAID members (Btrfs, ZFS), as last read
    // Attributes at or below their thresholds now (parsers::attributeText), pre-fail and usage.
    QStringList prefailFailingNow, usageFailingNow;

    bool hasData() const
    {
        return driveFailing.has_value() || !counters.isEmpty() || selftestVerdict.has_value() || !prefailFailingNow.isEmpty()
            || !usageFailingNow.isEmpty();
    }
};

struct Assessment {
    Band band = Band::Unknown;
    QStringList reasons; // translated, most serious first
};

// The inputs one reading gives (the summary status is the SMART status constants' value:
// 1 failing, 3 verified, anything else unknown).
Inputs inputsFrom(const parsers::DriveReading &drive, int smartStatus, std::optional<int> exitStatus);

Assessment assess(const Inputs &inputs);

// "low", "elevated", "high", "unknown" as label values (never translated).
QString bandKey(Band band);
// The band in the user's words (translated).
QString bandWord(Band band);
// What the band means and what to do, with the field data it rests on (translated).
QString bandExplanation(Band band);
// The band of a disk as the S.M.A.R.T. check's latest reading of it left it (by device path,
// "/dev/sda"); none when that disk was not read in this process. For the disk tools.
std::optional<Assessment> latest(const QString &device);

// "sda (/dev/sda): failure risk elevated (reallocated sectors (ATA 5): 8)" (translated).
QString summaryLine(const QString &disk, const Assessment &assessment);

} // namespace risk
