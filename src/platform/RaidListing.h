// The software RAID sets of the machine, as the R.A.I.D. check reads them.
//
// md (and the other system's disk utility) in the "listRAID" form:
//
//   Name:                 Mirror
//   Status:               Online      (or Degraded, Offline; other words while rebuilding)
//
// A "Name:" line names the set whose "Status:" line follows; other lines are free. The Linux
// machine gives /proc/mdstat itself, which the check recognises and reads through
// parsers::renderRaidListing (checks/parsers/Mdstat.h).
//
// The other kinds come as what their kernel interfaces and tools give, read by the parsers of
// checks/parsers (BtrfsOutputs.h, LvmReport.h, ZpoolStatus.h): mounted Btrfs file systems over
// several devices, an `lvs` JSON report, `zpool status -p`. A machine without a kind's tool has
// no set of that kind to report; that is no failure.
#pragma once

#include "checks/parsers/BtrfsOutputs.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tq {

struct RaidListingResult {
    bool launched = true;  // false: the listing program could not be started at all
    bool timedOut = false; // it did not finish within the limit and was ended
    QByteArray output;     // standard output, all of it or what came before the end
};

// One run of a RAID kind's tool.
struct RaidToolResult {
    bool present = false;  // the tool is installed (when false, nothing else counts)
    bool launched = true;
    bool timedOut = false;
    int exitStatus = 0;
    QByteArray output;      // standard output
    QByteArray errorOutput; // standard error, for the log
    bool succeeded() const { return present && launched && !timedOut && exitStatus == 0; }
};

class RaidListing {
public:
    virtual ~RaidListing() = default;
    // Blocks up to limitSeconds (plus the time to end a program that hangs); call from
    // background work. The same holds for the other kinds below.
    virtual RaidListingResult listRAID(double limitSeconds) = 0;

    // The mounted Btrfs file systems with more than one device (sysfs, with the tool's
    // device names, counters and last scrub where btrfs-progs can tell them).
    virtual QList<parsers::BtrfsFacts> btrfsFilesystems(double limitSeconds) { Q_UNUSED(limitSeconds); return {}; }
    // The logical volumes in an lvs JSON report (see LvmReport.h for the fields).
    virtual RaidToolResult lvmReport(double limitSeconds) { Q_UNUSED(limitSeconds); return {}; }
    // `zpool status -p` of every pool.
    virtual RaidToolResult zpoolStatus(double limitSeconds) { Q_UNUSED(limitSeconds); return {}; }

    // The kernel name of the block device a RAID tool names a member by ("/dev/sdb1",
    // "ata-ST8000…-part1", "wwn-0x5000…", "/dev/mapper/vg-x", "sdc"), for attributing it to a
    // disk with DiskNames::diskNumberForKernelName; empty when it names no device here.
    virtual QString memberKernelName(const QString &memberName) const { Q_UNUSED(memberName); return {}; }
};

} // namespace tq
