// The md RAID arrays of a Linux machine: /proc/mdstat as the kernel writes it. The R.A.I.D.
// check recognises that text and reads it in the disk utility's listing form
// (parsers::renderRaidListing), so one parser of mdstat serves the check, vigilon-diag and this
// machine alike.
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

private:
    SysRoot root_;
};

} // namespace tq::lnx
