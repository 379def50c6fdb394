// The kinds of history entries: which check measured a value. The numbers are stored in the
// history database and form the settings keys of the name lists ("0_names", ...), so they never
// change. Each check's description lists its kinds (core/CheckRegistry.h); a new check takes
// the next free number.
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

// Whether a check of the registry records values of this kind.
bool isValidCheckKind(int kind);

// The enumerator's name ("kCheckDiskSpace", ...) from the registry; empty for an unknown number.
QString checkKindName(int kind);

// The settings key of the name list of a kind: "%i_names".
QString namesKey(int kind);
