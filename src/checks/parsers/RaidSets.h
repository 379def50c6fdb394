// The software RAID sets beyond md, as the R.A.I.D. check sees them: Btrfs file systems over
// several devices, LVM RAID logical volumes and ZFS pools. Each kind's parser (BtrfsOutputs.h,
// LvmReport.h, ZpoolStatus.h) gives sets in this one shape; the check writes each set into the
// listing it reads for md arrays too, so that counting, the setting "raid_warnforstatus" and the
// problem records work alike for every kind:
//
//   Name:  data (Btrfs)
//   Status: Degraded - Btrfs raid1, devid 2 missing, mounted degraded
//
// Words taken from the tools are written in lower case after the health word, so that they can
// never read as one of the check's words Online, Degraded and Offline.
//
// The devices' error counters are growth counters: the check compares them with a baseline it
// keeps per device (checks/RaidWatch.h).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace parsers {

enum class RaidKind { Md, Btrfs, Lvm, Zfs };

// "md", "btrfs", "lvm", "zfs": labels and keys, never translated.
QString raidKindKey(RaidKind kind);
// "md", "Btrfs", "LVM RAID", "ZFS": how the texts name the kind.
QString raidKindName(RaidKind kind);

struct RaidDevice {
    QString name;   // as the tool names it: "/dev/sdb", "ata-ST8000…-part1", "devid 2", "sdc1"
    QString id;     // what stays when the name changes ("devid 2" of Btrfs); empty: the name
    QString state;  // the tool's word: "ONLINE", "UNAVAIL", "missing", "partial"; empty: fine
    bool missing = false; // not there at all (removed, not found)
    bool failed = false;  // there, but not in use (faulted, unavailable, offline)
    // Error counters by key ("read_io_errs", "cksum", ...); absent when not read.
    QMap<QString, qint64> errors;
};

struct RaidSet {
    RaidKind kind = RaidKind::Md;
    QString name;   // "data" (label, else UUID), "vg0/home", "tank"
    QString id;     // what stays when the name changes: the Btrfs UUID, "vg/lv", the pool name
    QString level;  // "raid1", "raidz2", "mirror", ...; empty when not known
    enum class Health { Online, Degraded, Offline, Unknown } health = Health::Unknown;
    QStringList notes;  // in lower case where the words come from the tool: "devid 2 missing"
    QString activity;   // what runs: "resync 45.00%", "scrub in progress 75.44%", "resilver 46.64%"
    QString lastScan;   // the last scrub or resilver's line, as the tool words it
    qint64 dataErrors = -1;     // ZFS "errors: N data errors"; -1 not said
    qint64 mismatches = -1;     // LVM raid_mismatch_count; -1 not said
    QList<RaidDevice> devices;

    // The set's line in the listing: "Name: …" and "Status: …" lines with a final newline.
    QString listingLines() const;
    // "data (Btrfs)"
    QString displayName() const;
};

// A whole device counter's name in the user's words: "read errors (Btrfs read_io_errs)".
QString raidCounterText(const QString &key);

// "13.4M" (as zpool status abbreviates a count), "100980": the count; -1 when it is no count.
qint64 parseZfsCount(QStringView text);

} // namespace parsers
