// The disk utility's RAID listing as the R.A.I.D. check reads it. Only two kinds of line count,
// each at the very start of a line:
//
//   Name:                 Mirror      the current set name: the text from the 8th character on
//   Status:               Degraded    one set; searched for "Degraded", "Offline", "Online"
//
// Everything else (members, sizes, separators) is ignored. A "Status:" line before any "Name:"
// line belongs to a set with an empty name.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace parsers {

struct RaidSetStatus {
    QString name;       // as the "Name:" line gave it, untrimmed
    QString statusLine; // the whole "Status:" line
    bool degraded = false;
    bool offline = false;
    bool online = false;
    bool problem = false;
};

struct RaidListingReading {
    // False when the output is empty or not 7-bit ASCII: the check's failure case.
    bool usable = false;
    QString text;          // the output as ASCII text (empty when not usable)
    QList<RaidSetStatus> sets;
    int degradedCount = 0; // sets whose status line contains "Degraded"
    int offlineCount = 0;  // ... "Offline"
    QString problemLines;  // each problem set's status line and "\n"
    // One record per problem set: "%D" the name, "%C" "R.A.I.D.", "%S" "DEGRADED" or
    // "OFFLINE", "%F" the whole output.
    QList<QVariantMap> problems;

    int setCount() const { return int(sets.size()); }
};

// warnOnlyForDegraded is the setting "raid_warnforstatus": off, every set whose status line
// lacks "Online" is a problem; on, only sets whose status line contains "Degraded".
RaidListingReading parseRaidListing(QByteArrayView output, bool warnOnlyForDegraded);

} // namespace parsers
