// What the I/O-error check does with each error line the scan hands out: which disk records it
// counts for, with the exclude list and the mount-time rule, and the log lines it writes.
// Settings and the clock come in as values, so the same rules run in the check, in
// vigilon-diag and in tests.
#pragma once

#include "checks/parsers/IoErrorLines.h"
#include "checks/parsers/LogScan.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace tq {
class SystemLogFile;
}

namespace parsers {

// The part of a disk record the check reads ("DiskNumber", "DiskName") and the two keys it
// adds ("DiskIOErrorCount", "DiskIOErrorLogline").
struct IoErrorDisk {
    int diskNumber = 0;
    QString diskName;
    int errorCount = 0;
    QString lastLine;
};

// The disk number of a kernel device name ("sda8" -> the number of the disk holding sda);
// none for a device of no known disk. The platform's DiskNames gives it on Linux.
using KernelNameToDisk = std::function<std::optional<int>(const QString &kernelName)>;

struct IoErrorRuleContext {
    bool excludeEnabled = false;        // "ioerror_exclude"
    QStringList excludeList;            // "ioerror_exclude_list": disk names, compared exactly
    QHash<int, QDateTime> volumeMounts; // disk number -> when one of its volumes was mounted
    int currentYear = 0;                // put in front of a line's time stamp, which has none
    KernelNameToDisk diskForKernelName; // Linux lines; unset: they count for nobody
};

// Rule A (storage-group lines): the first record whose "DiskName" contains the group name and
// is not excluded takes the line; when none does, an Error line says so.
void handleCoreStorageGroupErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context);

// Rule B and the Linux lines: every record of the line's disk number takes the line, unless it
// is excluded or one of its volumes was mounted after the line's time stamp.
void handleErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context);

// Both, as the line carries them (a simulated line can satisfy A and B: A acts first).
void applyIoErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context);

// The time stamp at the start of a syslog line, "Nov  9 09:52:13" (day padded with a blank),
// read in the given year as local time; none when the line does not start with one.
std::optional<QDateTime> syslogTimeStamp(QStringView line, int year);

// A reader over the platform's opened log file.
LogRangeReader systemLogReader(tq::SystemLogFile &file);

} // namespace parsers
