// The md RAID arrays of /proc/mdstat, told in the disk utility's listing form that the R.A.I.D.
// check reads ("Name:" then "Status:" per set).
#pragma once

#include "platform/RaidListing.h"
#include "platform/linux/SysRoot.h"

#include <QList>
#include <QString>

namespace tq::lnx {

struct MdArray {
    QString name;        // "md0"
    QString state;       // "active", "inactive", "active (auto-read-only)"
    QString level;       // "raid1"; empty for an inactive array that names none
    QString members;     // "sda1[0] sdb1[1](F)"
    int wanted = 0;      // [n/m]: n devices wanted, m working; 0 when the line has none
    int working = 0;
    QString map;         // "[U_]"
    QString progress;    // "recovery = 12.6% (...)", "resync = DELAYED"; empty when idle
    bool hasFailedMember = false;
};

// The arrays of an mdstat text, in its order.
QList<MdArray> parseMdstat(const QByteArray &text);

// "Online", "Degraded" (a member missing, rebuilding or not) or "Offline" (inactive).
QString statusOfArray(const MdArray &array);

// The listing: per array "Name:  md0", "Status: ...", then its level, members and progress.
QByteArray renderRaidListing(const QList<MdArray> &arrays);

class LinuxRaid final : public RaidListing {
public:
    explicit LinuxRaid(SysRoot root) : root_(std::move(root)) {}
    RaidListingResult listRAID(double limitSeconds) override;

private:
    SysRoot root_;
};

} // namespace tq::lnx
