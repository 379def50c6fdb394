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
// the levels derived from the NVMe spare and wear fields; the exit bits 5-7.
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
inline const QString kExitHistory = QStringLiteral("exit_history");  // bit set: exit bits 5-7
} // namespace counter

// Whether a counter is a bit set (growth: a new bit) rather than a number (growth: a larger one).
bool isBitSetCounter(const QString &key);
// "reallocated sectors (ATA 5)", "NVMe critical warning" ... (translated).
QString counterText(const QString &key);
// A counter's value as the user reads it: numbers as they are, bit sets as 0x.., levels in words.
QString counterValueText(const QString &key, qint64 value);

// One row of the ATA attribute table, read exactly (no float rounding) for the export.
struct AtaAttributeRow {
    int id = 0;
    QString name;
    std::optional<int> value, worst, threshold; // none where the table shows "---"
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
    std::optional<qint64> powerOnHours; // ATA 9 "Power_On_Hours" as a plain number, NVMe "Power On Hours"
    std::optional<int> selftestVerdict; // a parsers::SelfTestVerdict; none without a log entry
    std::optional<qint64> selftestPowerOnHours;

    bool asleep() const { return !asleepMode.isEmpty(); }
    // The output holds anything read from the drive's S.M.A.R.T. data.
    bool hasData() const { return healthPassed.has_value() || !counters.isEmpty(); }
};

DriveReading parseDriveReading(QStringView output);

// The tool's own line where it finds no way to the drive's S.M.A.R.T. data at all: "/dev/vda:
// Unable to detect device type" (virtio and other disks without pass-through), "Unknown USB
// bridge". smartctl then sets exit bit 0 although its command line was right. Empty otherwise.
QString noSmartAccessLine(QStringView output);
// Adds the exit status's history bits (5-7) as the counter kExitHistory.
void addExitHistory(DriveReading &reading, int exitStatus);

// A raw value as a watched counter reads it: "0", "12 (0 3 0 0)" (the number before the
// parenthesis), "0x00000000002a", "1,234". None for "0/0", "7963h+07m+54.620s", "---" and the like.
// Larger than qint64: saturated.
std::optional<qint64> counterRawValue(QStringView raw);

} // namespace parsers
