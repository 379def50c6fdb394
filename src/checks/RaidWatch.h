// The error counters of the RAID sets' devices (Btrfs's write_io_errs … generation_errs, ZFS's
// READ, WRITE and CKSUM) kept against a baseline by the rule of the S.M.A.R.T. watch
// (watch::stepCounter): the first reading is the baseline, a counter above it raises one problem
// per increase, a counter that goes down becomes the new baseline, and the user accepts the
// current values as the new baseline.
//
// The records live in the setting "raid_watch_devices", in the S.M.A.R.T. watch's record form
// (watch::DiskRecord) keyed by the member's identity, which the record's serial field holds:
// "btrfs:UUID:devid 2", "zfs:tank:ata-…-part1". Its device is the disk the member belongs to
// ("/dev/sdb"), or the member's own name when no disk of Vigilon's holds it; its name says the
// member and its set.
#pragma once

#include "checks/DiskWatch.h"
#include "checks/parsers/RaidSets.h"

namespace raidwatch {

inline const QString kRecordsKey = QStringLiteral("raid_watch_devices");

// One device of a set as the check read it, with the disk it was attributed to.
struct Member {
    QString identity; // "btrfs:UUID:devid 2"
    QString device;   // the tool's name
    QString disk;     // "/dev/sdb"; empty when none of Vigilon's disks holds it
    QString text;     // "/dev/sdb1 (disk sdb) in data (Btrfs)"
    QMap<QString, qint64> errors;
};

struct Growth {
    QString identity;
    QString text;
    QString disk;
    QList<watch::Growth> counters;
};

struct Result {
    QList<Growth> growth;    // new growth: one problem each
    QStringList grown;       // the members' texts whose counters are above the baseline
    // Errors above the baseline (or since the first reading), by disk path: for the failure risk.
    QMap<QString, qint64> errorsByDisk;
};

watch::Records loadRecords();
void saveRecords(const watch::Records &records);

// Applies one run's members to the records; members not seen in this run keep their records.
Result observe(watch::Records &records, const QList<Member> &members, const QDateTime &now, bool growthAlerts);

// Accepts the current values of every member on this disk path (or with this identity) as the
// new baseline; the number of members accepted.
int accept(watch::Records &records, const QString &diskOrIdentity, const QDateTime &now);

// One line per member above its baseline, for the daily report: "/dev/sdc (disk /dev/sdc) in data
// (Btrfs) grew since its baseline of …: read errors (read_io_errs): 0 → 5".
QStringList summaryLines(const watch::Records &records);

// "read errors (read_io_errs): 0 → 5"
QString growthText(const watch::Growth &growth);

} // namespace raidwatch
