// Which system-log lines report I/O errors, and what each names. Two dialects:
//
// The simulated machine's log (the classic macOS system log) keeps the two rules as they
// always stood:
//   A  "CoreStorageGroup::completeIORequest - error" without "validation problems"; the group is
//      named after 'detected for LVG "' up to the next '"'.
//   B  ": I/O error" (case-sensitive) and "kernel" (any case); the disk number is the run of
//      digits right after the first "disk" ("disk2s1: I/O error." is disk 2; no digits read
//      as 0; no "disk" at all names no disk).
//      Nov 17 15:39:31 mac kernel[0]: disk0s2: I/O error.
//
// Linux kernel lines (and only kernel lines: the line must say "kernel", as every line of the
// syslog file and of the journal in syslog form does). A line counts once, for the device it
// names first:
//   block layer   "<kind> error, dev NAME, sector N", with or without a "blk_update_request:",
//                 "print_req_error:" or "end_request:" prefix; every kind ("I/O", "critical
//                 medium", "critical target", "timeout", ...) but "operation not supported",
//                 which is the device refusing a command it lacks (discard, write zeroes), not
//                 a failure of the disk.
//       kernel: blk_update_request: I/O error, dev sdb, sector 93827644 op 0x0:(READ) flags 0x80700
//       kernel: critical medium error, dev nvme0n1, sector 0 op 0x0:(READ) flags 0x0
//   file systems  an "I/O error" (btrfs: "i/o error") naming "on dev NAME", "on device NAME"
//                 (kernels before 4.x) or "(device NAME)"; a leading "/dev/" is dropped
//       kernel: Buffer I/O error on dev sda8, logical block 8388772, lost async page write
//       kernel: EXT4-fs warning (device dm-1): ext4_end_bio:316: I/O error -5 writing to inode
// NAME is the kernel's device name ("sda8", "nvme0n1p2", "dm-1"); the platform maps it to the
// disk that holds it.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace parsers {

enum class SystemLogDialect { Simulated, Linux };

struct IoErrorLine {
    QString text; // the whole line

    // Simulated log
    bool storageGroupError = false; // rule A applies
    QString groupName;              // rule A's group; empty when the line names none
    std::optional<int> diskNumber;  // rule B applies, for this disk number

    // Linux
    QString kernelName; // the device named; null when the line is not a Linux error line
};

// The line's meaning, or none when no rule of the dialect applies. Lines shorter than 10
// characters are never examined.
std::optional<IoErrorLine> classifyLogLine(QStringView line, SystemLogDialect dialect);

// The bytes every line that classifyLogLine accepts contains, in either dialect: the scanner
// looks for them in the raw bytes and decodes only lines that hold them.
inline constexpr char kIoErrorNeedle[] = " error";

} // namespace parsers
