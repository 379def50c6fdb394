// The software RAID sets of a Linux machine: md arrays as /proc/mdstat gives them (the R.A.I.D.
// check recognises that text and reads it in the disk utility's listing form,
// parsers::renderRaidListing), mounted Btrfs file systems over several devices from sysfs, LVM
// RAID volumes from lvs and ZFS pools from zpool.
//
// The tools run only where they can have something to say, so that a machine without these
// sets starts no program and wakes no disk: btrfs-progs for a multi-device Btrfs found in sysfs,
// lvs when device-mapper shows a RAID image ("…_rimage_N"), zpool when the zfs module is
// loaded. btrfs and lvs need root for their answers; without it the Btrfs counters still come
// from sysfs (kernel 5.14 and later), and an unanswered lvs reports nothing.
#pragma once

#include "platform/RaidListing.h"
#include "platform/linux/SysRoot.h"

namespace tq::lnx {

class LinuxRaid final : public RaidListing {
public:
    explicit LinuxRaid(SysRoot root) : root_(std::move(root)) {}
    // Without the md driver there is no /proc/mdstat: the text of a driver without arrays, no
    // set. A file that exists and cannot be read gives no text (the check warns).
    RaidListingResult listRAID(double limitSeconds) override;
    QList<parsers::BtrfsFacts> btrfsFilesystems(double limitSeconds) override;
    RaidToolResult lvmReport(double limitSeconds) override;
    RaidToolResult zpoolStatus(double limitSeconds) override;
    QString memberKernelName(const QString &memberName) const override;

private:
    // The first of the usual places of a tool that exists; empty when none (and always on a
    // machine under another root, as in tests).
    QString tool(const QString &name) const;
    RaidToolResult run(const QStringList &command, double limitSeconds) const;

    SysRoot root_;
};

} // namespace tq::lnx
