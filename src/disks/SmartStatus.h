// The drive's own S.M.A.R.T. summary status, read through the platform's pass-through without
// the drive tool: ATA SMART RETURN STATUS or the NVMe health log's critical-warning byte.
#pragma once

#include <QString>

#include <functional>

// Summary status of one disk.
enum SmartSummaryStatus : int {
    kSmartStatusUnknown = 0,  // not capable, not found, or the query failed
    kSmartStatusFailing = 1,  // threshold exceeded (ATA) or a critical warning (NVMe)
    kSmartStatusVerified = 3, // no failure reported
};

// One query of a device named "diskN", optionally preceded by "/dev/" or "/dev/r". Returns 0
// or the platform's status code (tq::kSmartNotFound for anything that cannot be queried,
// tq::kSmartNotResponding when the device does not answer). *status is written only when the
// query succeeds; callers set it to 0 first.
//
// An ATA drive is left as it was found: S.M.A.R.T. operations and attribute autosave, switched
// on for the query, are switched off again only where they were known to be off before.
qint32 PrintSMARTDataForBSDNode(const QString &deviceName, int *status);

// The pause between two queries of a device that does not respond; 100 ms unless a test
// installs another (an empty function restores the real pause).
void setSmartRetryPause(std::function<void()> pause);

// One disk's summary status with the code of the last query: tq::kSmartDriveAsleep tells a
// drive left asleep from one that cannot be asked.
struct DiskQuery {
    int status = kSmartStatusUnknown;
    qint32 code = 0;
};
DiskQuery queryDisk(int diskNumber);

// The summary status of disk N (queryDisk's status): the query is repeated while the device does not respond, up
// to 50 times after the first, with a pause between. A verified answer that came with an
// error code is downgraded to unknown (and logged). Blocks up to about 5 seconds; call from
// background work.
int checkDisk(int diskNumber);
