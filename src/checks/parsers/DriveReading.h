// What one "smartctl -a" run says about a drive beyond its attribute history: the exit status
// bit by bit, the drive's identity, whether it was left asleep, and the counters that predict a
// failure, read exactly (as integers, not as the history's floats).
//
// The exit status is a bit set (smartctl(8), EXIT STATUS):
//
//   bit 0  the command line did not parse
//   bit 1  the device could not be opened, gave no IDENTIFY DEVICE data, or is in a low-power
//          mode ("-n standby")
//   bit 2  a S.M.A.R.T. or other command failed, or a data structure had a bad checksum
//   bit 3  the S.M.A.R.T. status says "DISK FAILING"
//   bit 4  a pre-fail attribute is at or below its threshold
//   bit 5  some attribute was at or below its threshold in the past
//   bit 6  the device's error log has records of errors
//   bit 7  the self-test log has records of errors
//
// Bits 0-2 mean the answer is unusable: the disk is unknown, never O.K.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace parsers {

inline constexpr int kExitUnusableBits = 0x07; // bits 0-2
inline constexpr int kExitFailingBits = 0x18;  // bits 3-4: the disk fails now
inline constexpr int kExitHistoryBits = 0xE0;  // bits 5-7: something happened in the past

// The set bits of an exit status (0-255), lowest first.
QList<int> exitStatusBits(int status);
// One bit's meaning as the user reads it (translated).
QString exitBitText(int bit);
// "bit 1: ...; bit 6: ..." for every set bit; "no bit set" for 0.
QString exitStatusDescription(int status);

// The counters watched for growth. ATA raw values by attribute number; NVMe health-log fields;
// the levels derived from the NVMe spare and wear fields; the counts of the drive's own logs
// (smartctl's exit bits 5-7 say only that they are not empty); SAS drives' defect list and
// uncorrected errors.
namespace counter {
inline const QString kReallocated = QStringLiteral("ata5");
inline const QString kReportedUncorrectable = QStringLiteral("ata187");
inline const QString kCommandTimeout = QStringLiteral("ata188");
inline const QString kCurrentPending = QStringLiteral("ata197");
inline const QString kOfflineUncorrectable = QStringLiteral("ata198");
inline const QString kMediaErrors = QStringLiteral("nvme_media_errors");
inline const QString kCriticalWarning = QStringLiteral("nvme_critical_warning"); // bit set
inline const QString kSpareLow = QStringLiteral("nvme_spare_low");   // 1: available spare below its threshold
inline const QString kWearLevel = QStringLiteral("nvme_wear_level"); // 1: percentage used at 80, 2: at 100
// "ATA Error Count: 5" ("Device Error Count:" in the extended log; "No Errors Logged": 0)
inline const QString kAtaErrors = QStringLiteral("ata_errors");
// The self-test log's failed entries (ATA, SCSI, NVMe)
inline const QString kSelftestErrors = QStringLiteral("selftest_errors");
// Attributes whose WHEN_FAILED column says "In_the_past" (brief layout: "Past")
inline const QString kFailedInThePast = QStringLiteral("ata_failed_past");
// "Error Information Log Entries:" of the NVMe health log
inline const QString kNvmeErrorLog = QStringLiteral("nvme_error_log_entries");
// SAS and other SCSI drives: "Elements in grown defect list: N", and the sum of the error
// counter log's "Total uncorrected errors" column (read, write, verify)
inline const QString kGrownDefects = QStringLiteral("scsi_grown_defects");
inline const QString kScsiUncorrected = QStringLiteral("scsi_uncorrected_errors");
} // namespace counter
// The bit set of exit bits 5-7 that earlier versions watched; records that still hold it drop it.
inline const QString kLegacyExitHistoryCounter = QStringLiteral("exit_history");

// The NVMe critical warning bits by name, lowest first: "available spare below its threshold",
// "temperature above or below a threshold", ... (translated); bits beyond 0x20 as "bit N".
QStringList nvmeWarningNames(qint64 bits);
// The critical warning bits that speak of the drive's health: all but temperature (0x02),
// which is about the room the drive is in.
inline constexpr qint64 kNvmeHealthWarningBits = 0x3D;

// Whether a counter is a bit set (growth: a new bit) rather than a number (growth: a larger one).
bool isBitSetCounter(const QString &key);
// "reallocated sectors (ATA 5)", "NVMe critical warning" ... (translated).
QString counterText(const QString &key);
// A counter's value as the user reads it: numbers as they are, bit sets as 0x.., levels in words.
QString counterValueText(const QString &key, qint64 value);

// One row of the ATA attribute table, read exactly (no float rounding) for the export.
struct AtaAttributeRow {
    int id = 0;
    QString name; // as printed, blanks included ("Head flying hours" of smartctl 5.x)
    std::optional<int> value, worst, threshold; // none where the table shows "---"
    // TYPE "Pre-fail", or "P" first in the flags of the brief layout ("PO--CK")
    bool prefail = false;
    // The WHEN_FAILED column: "FAILING_NOW" (brief layout "NOW"): the normalized value is at or
    // below its threshold now; "In_the_past" ("Past"): its worst value was.
    enum class Failed { Never, InThePast, Now } whenFailed = Failed::Never;
    // The raw value where it is one number ("8", "35 (Min/Max 18/46)", "0x0000002a"); none for
    // "0/0", "7963h+07m+54.620s", "0 0 0" and the like, which say more than one thing.
    std::optional<qint64> raw;
};

// One numeric field of the NVMe health log ("Temperature", "Data Units Read", ...), exact.
struct NvmeField {
    QString name;
    qint64 value = 0;
};

struct DriveReading {
    QString serial; // "Serial Number:"; empty when the output has none
    QString model;  // "Device Model:", "Model Number:" or "Product:"
    // "Device is in STANDBY mode, exit(2)": smartctl -n standby left the drive asleep. The
    // power mode's name, empty when the drive was read.
    QString asleepMode;
    // "SMART overall-health self-assessment test result: PASSED" / "SMART Health Status: OK":
    // true passed, false failed, none not printed.
    std::optional<bool> healthPassed;
    QMap<QString, qint64> counters;
    // Raw values of watched attributes that are no number ("7963h+07m", "---"), as
    // "ata188: <text>"; those counters are left out.
    QStringList oddValues;
    // Everything else the export shows: the whole attribute table or health log, the power-on
    // time, and the newest self-test's outcome with the power-on time at which it ran.
    QList<AtaAttributeRow> attributes;
    QList<NvmeField> nvmeFields;
    // ATA 9 ("Power_On_Hours" 14356, "7963h+07m+54.620s", "701 h + 42 m"; "Power_On_Minutes"
    // and "Power_On_Seconds" as plain numbers in their unit), NVMe "Power On Hours", SCSI
    // "Accumulated power on time, hours:minutes 69502:43"; whole hours
    std::optional<qint64> powerOnHours;
    std::optional<int> selftestVerdict; // a parsers::SelfTestVerdict; none without a log entry
    std::optional<qint64> selftestPowerOnHours;

    bool asleep() const { return !asleepMode.isEmpty(); }
    // The attributes whose WHEN_FAILED column says FAILING_NOW, in table order.
    QList<AtaAttributeRow> failingNow() const;
    // The output holds anything read from the drive's S.M.A.R.T. data.
    bool hasData() const { return healthPassed.has_value() || !counters.isEmpty(); }
};

DriveReading parseDriveReading(QStringView output);

// "5 Reallocated_Sector_Ct (value 1, threshold 36)".
QString attributeText(const AtaAttributeRow &row);
// The tool's own line where it finds no way to the drive's S.M.A.R.T. data at all: "/dev/vda:
// Unable to detect device type" (virtio and other disks without pass-through), "Unknown USB
// bridge". smartctl then sets exit bit 0 although its command line was right. Empty otherwise.
QString noSmartAccessLine(QStringView output);

// A raw value as a watched counter reads it: "0", "12 (0 3 0 0)" (the number before the
// parenthesis), "0x00000000002a", "1,234". None for "0/0", "7963h+07m+54.620s", "---" and the like.
// Larger than qint64: saturated.
std::optional<qint64> counterRawValue(QStringView raw);
// The power-on time of attribute 9's raw value in whole hours: "14356" (in the unit the name
// gives: Power_On_Hours, _Minutes, _Half_Minutes, _Seconds), "7963h+07m+54.620s",
// "1335h+10m+34s", "701 h + 42 m". None for anything else.
std::optional<qint64> powerOnHoursOf(QStringView name, QStringView raw);

} // namespace parsers
