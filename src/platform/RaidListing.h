// The software RAID sets in the disk utility's "listRAID" form, which the R.A.I.D. check reads:
//
//   Name:                 Mirror
//   Status:               Online      (or Degraded, Offline; other words while rebuilding)
//
// A "Name:" line names the set whose "Status:" line follows; other lines are free.
//
// The Linux machine gives /proc/mdstat itself, which the check recognises and reads through
// parsers::renderRaidListing (checks/parsers/Mdstat.h).
#pragma once

#include <QByteArray>

namespace tq {

struct RaidListingResult {
    bool launched = true;  // false: the listing program could not be started at all
    bool timedOut = false; // it did not finish within the limit and was ended
    QByteArray output;     // standard output, all of it or what came before the end
};

class RaidListing {
public:
    virtual ~RaidListing() = default;
    // Blocks up to limitSeconds (plus the time to end a program that hangs); call from
    // background work.
    virtual RaidListingResult listRAID(double limitSeconds) = 0;
};

} // namespace tq
