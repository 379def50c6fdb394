// What Linux and btrfs-progs tell of a Btrfs file system over several devices.
//
// The kernel (5.14 and later) keeps each device's error counters in
// /sys/fs/btrfs/UUID/devinfo/DEVID/error_stats, readable by everyone:
//
//   write_errs 0
//   read_errs 0
//   flush_errs 0
//   corruption_errs 64
//   generation_errs 0
//
// and marks a device that is not there in devinfo/DEVID/missing ("1"). It does not say which
// block device a devid is; `btrfs device stats MOUNT` (run as root) does, in either form:
//
//   [/dev/loop1].corruption_errs  64          -T:  Id Path       Write errors Read errors ...
//   [devid:2].write_io_errs    0                    2    devid:2            0           0 ...
//
// (a missing device is named by its devid). `btrfs filesystem show` lists the devices
// ("devid    2 size 0 used 0 path  MISSING", "*** Some devices missing"), and
// `btrfs scrub status MOUNT` the last scrub ("Status: finished", "Error summary: csum=16",
// "Uncorrectable: 0", "no stats available").
#pragma once

#include "checks/parsers/RaidSets.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace parsers {

// The counters' keys as `btrfs device stats` names them.
namespace btrfs {
inline const QString kWriteErrors = QStringLiteral("write_io_errs");
inline const QString kReadErrors = QStringLiteral("read_io_errs");
inline const QString kFlushErrors = QStringLiteral("flush_io_errs");
inline const QString kCorruptionErrors = QStringLiteral("corruption_errs");
inline const QString kGenerationErrors = QStringLiteral("generation_errs");
} // namespace btrfs

// The sysfs error_stats file, keys as `btrfs device stats` names them; empty when none.
QMap<QString, qint64> parseBtrfsErrorStats(QStringView text);

struct BtrfsDeviceStats {
    QString device; // "/dev/loop1"; empty for a device named by its devid only
    int devid = -1; // from "[devid:N]" or the table's Id column; -1 not said
    QMap<QString, qint64> errors;
};
// Both forms of `btrfs device stats`, devices in the order printed.
QList<BtrfsDeviceStats> parseBtrfsDeviceStats(QStringView text);
bool looksLikeBtrfsDeviceStats(QStringView text);

struct BtrfsShownDevice {
    int devid = -1;
    QString path; // empty when missing
    bool missing = false;
};
struct BtrfsShownFilesystem {
    QString label; // empty for "none"
    QString uuid;
    int totalDevices = 0;
    bool someMissing = false; // "*** Some devices missing"
    QList<BtrfsShownDevice> devices;
};
QList<BtrfsShownFilesystem> parseBtrfsFilesystemShow(QStringView text);
bool looksLikeBtrfsFilesystemShow(QStringView text);

struct BtrfsScrub {
    bool read = false;       // the text was a scrub status
    bool neverRun = false;   // "no stats available"
    QString status;          // "finished", "running", "aborted", "interrupted"
    QString errorSummary;    // "no errors found", "csum=16"
    qint64 corrected = -1, uncorrectable = -1;
    bool running() const { return status == QLatin1String("running"); }
    bool clean() const { return errorSummary == QLatin1String("no errors found"); }
};
BtrfsScrub parseBtrfsScrubStatus(QStringView text);

// What the machine tells of one mounted Btrfs file system: sysfs and the tools' outputs.
struct BtrfsFacts {
    QString uuid;
    QString label;
    QString mountPoint;
    bool mountedDegraded = false; // "degraded" among the mount options
    QString dataProfile;          // "raid1", "raid10", "raid5", "single", ...; empty when not known
    struct Device {
        int devid = -1;
        bool missing = false;
        QByteArray errorStats; // the sysfs file; empty when the kernel has none
    };
    QList<Device> devices;
    QStringList blockDevices;    // the kernel names sysfs links to the file system ("sdb", "dm-0")
    QByteArray deviceStats;      // `btrfs device stats -T MOUNT`; empty when not run or it failed
    QByteArray scrubStatus;      // `btrfs scrub status MOUNT`; empty likewise
};

// The set one file system makes. A device's name is the block device `btrfs device stats`
// gives, else the only one sysfs links when there is just one device, else "devid N". Degraded:
// a device missing, or mounted "degraded". The counters come from sysfs, else from the tool.
RaidSet btrfsSet(const BtrfsFacts &facts);

} // namespace parsers
