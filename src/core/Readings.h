// What the checks read in their latest runs, kept per disk, RAID set and volume for those who
// show it outside the checks' own texts (the metrics export, the daily report, the tooltip's
// risk line). The checks write here on the main thread after each run; readers take a copy.
//
// Only what was read is kept: a value a run did not read is absent (std::optional, a missing
// entry), never 0.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace readings {

struct AtaAttribute {
    int id = 0;
    QString name;
    std::optional<int> value, worst, threshold;
    std::optional<qint64> raw;
    bool failingNow = false; // the table's WHEN_FAILED column says FAILING_NOW
};

struct DiskFacts {
    QString device; // "/dev/sda"
    QString name;   // the disk's name as the checks show it
    QString model;
    QString serial;
    // The drive's summary status: 1 failing, 3 verified; none when the run could not tell.
    std::optional<int> smartStatus;
    std::optional<int> exitStatus; // the drive tool's, where it ran and ended by itself
    bool asleep = false;           // left asleep in the latest run
    QList<AtaAttribute> attributes;
    QList<QPair<QString, qint64>> nvmeFields; // health-log field name, value
    std::optional<qint64> powerOnHours;
    std::optional<int> selftestVerdict; // parsers::SelfTestVerdict
    std::optional<qint64> selftestPowerOnHours;
    QMap<QString, qint64> counters;  // the watched counters, as read
    QMap<QString, qint64> baselines; // their baselines, where the disk has a record
    bool grown = false;
    int riskBand = 0;      // risk::Band
    QStringList riskReasons;
    QDateTime readAt;      // the run that wrote these facts
};

struct RaidDevice {
    QString name;  // as the set's tool names it
    QString disk;  // the disk it was attributed to ("/dev/sdb"); empty when none
    QString state; // the tool's word when not fine ("UNAVAIL", "missing"); empty otherwise
    QMap<QString, qint64> errors; // its error counters ("read_io_errs", "cksum"), as read
};

struct RaidSet {
    QString name;
    QString state;  // "online", "degraded", "offline", "unknown"
    QStringList members; // members' device names; empty when the listing names none
    QStringList failedMembers;
    QString kind = QStringLiteral("md"); // "md", "btrfs", "lvm", "zfs"
    QList<RaidDevice> devices; // with disks and counters (the kinds beyond md)
};

struct Volume {
    QString path;
    QString name;
    double availableBytes = 0;
    double totalBytes = 0;
};

struct Board {
    QMap<QString, DiskFacts> disks;    // by device path
    QMap<QString, qint64> ioErrors;    // kernel I/O errors per device path since the start
    bool ioErrorsRead = false;         // the I/O-error check has read the log at least once
    std::optional<QList<RaidSet>> raidSets;  // none until the R.A.I.D. check succeeded once
    QMap<QString, qint64> raidErrors;        // RAID members' error counts per disk path, as last read
    std::optional<QList<Volume>> volumes;    // none until the Disk-Space check ran once
    QMap<QString, int> temperatures;         // °C by device path, of the temperature check's latest run
};

// The board of this process.
Board snapshot();
void update(const std::function<void(Board &)> &change);
// Forgets everything (tests).
void reset();

} // namespace readings
