// The kinds of history entries: which check measured a value. The numbers are stored in the
// history database and form the settings keys of the name lists ("0_names" to "6_names"), so
// they never change.
#pragma once

#include <QString>

enum CheckKind : int {
    kCheckDiskSpace = 0,         // free space of a volume, percent
    kCheckRAID = 1,              // RAID status and set counts
    kCheckIOError = 2,           // I/O-error status and counts
    kCheckSMARTStatus = 3,       // summary status of the boot disk and the other disks
    kCheckSMARTSelftest = 4,     // self-test results
    kCheckSMARTAttribute = 5,    // normalised attribute values
    kCheckSMARTAttributeRaw = 6, // raw attribute values
};

constexpr int kCheckKindCount = 7;

inline bool isValidCheckKind(int kind) { return kind >= 0 && kind < kCheckKindCount; }

// "kCheckDiskSpace" … "kCheckSMARTAttributeRaw"; empty for an unknown number.
QString checkKindName(int kind);

// The settings key of the name list of a kind: "%i_names".
QString namesKey(int kind);
