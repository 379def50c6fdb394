// `zpool status` (and `zpool status -p`, which prints exact counts) of OpenZFS:
//
//     pool: tank
//    state: DEGRADED
//   status: One or more devices could not be used ...
//     scan: resilver in progress since Thu Feb 19 18:24:38 2026
//           2.80T resilvered, 46.64% done, 07:58:49 to go
//   config:
//
//           NAME                        STATE     READ WRITE CKSUM
//           tank                        DEGRADED     0     0     0
//             mirror-0                  DEGRADED     0     0     0
//               ata-ST8000VN004-…-part1 ONLINE       0     0     0
//               1168750847000977826     UNAVAIL      0     0     0  was /dev/sdv1
//           logs
//             sda3                      ONLINE       0     0     0
//           cache
//             sda4                      ONLINE       0     0     0
//
//   errors: 1 data errors, use '-v' for a list
//
// The tree is read by indentation: the pool's row, its top-level vdevs (mirror-N, raidzN-N,
// draidN…, or a lone device) and their devices; "logs", "cache", "spares", "special" and
// "dedup" start groups of their own. A row's counts may be abbreviated ("13.4M") without -p.
#pragma once

#include "checks/parsers/RaidSets.h"

#include <QList>
#include <QString>

namespace parsers {

struct ZpoolRow {
    QString name;
    QString state;  // ONLINE, DEGRADED, FAULTED, OFFLINE, UNAVAIL, REMOVED, AVAIL, INUSE, …
    int depth = 0;  // 0 the pool (or a group word), 1 a top-level vdev, 2 and more devices under it
    QString group;  // "" the pool's data vdevs, or "logs", "cache", "spares", "special", "dedup"
    bool leaf = false; // a device, not a mirror/raidz/replacing/spare grouping
    qint64 read = -1, write = -1, cksum = -1; // -1 not printed (cache and spares print no counts for some states)
    QString remark; // what follows the counts: "too many errors", "was /dev/sdv1", "(resilvering)"
};

struct ZpoolPool {
    QString name;
    QString state;
    QString scan;     // the "scan:" line and its continuation lines, joined with "; "
    bool scanRunning = false; // "in progress"
    QString scanProgress;     // "46.64%" of a running scan
    QString scanKind;         // "scrub", "resilver"
    qint64 dataErrors = -1;   // "errors: N data errors"; 0 for "No known data errors"
    QList<ZpoolRow> rows;
};

bool looksLikeZpoolStatus(QStringView text);
QList<ZpoolPool> parseZpoolStatus(QStringView text);

// The set a pool makes: ONLINE online, DEGRADED degraded, FAULTED, UNAVAIL, OFFLINE, REMOVED and
// SUSPENDED offline; its leaf devices with their READ/WRITE/CKSUM counters ("read", "write",
// "cksum"); devices that are not ONLINE (or AVAIL, INUSE for spares) named in the notes.
RaidSet zpoolSet(const ZpoolPool &pool);

} // namespace parsers
