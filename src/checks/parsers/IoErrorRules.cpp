/*
 * Turns classified error lines into counts on the caller's list of disks. applyIoErrorLine sends a
 * line to the storage-group rule, the disk-number rule or both, and each changes the matching
 * records in place through count(). No state is kept here between calls, so the totals live in
 * that list, and lastLine is the newest line only if lines arrive in log order. systemLogReader
 * stands apart from the rules: it adapts the platform's log file to the reader the scanner takes.
 */
#include "checks/parsers/IoErrorRules.h"

#include "platform/SystemLog.h"
#include "support/Log.h"

#include <cstring>

namespace parsers {

namespace {

// Writes a log line when it answers true, so callers first make sure that the error line concerns
// this disk.
bool isExcluded(const IoErrorDisk &disk, const IoErrorRuleContext &context)
{
    if (!context.excludeEnabled || !context.excludeList.contains(disk.diskName))
        return false;
    tq_log_level(kLogNotice,
                 "I/O-error check found I/O-error on disk but will not report the error because the disk is on the exclude list: %@",
                 disk.diskName);
    return true;
}

void count(IoErrorDisk &disk, const IoErrorLine &line)
{
    ++disk.errorCount;
    disk.lastLine = line.text;
}

std::optional<int> diskNumberOf(const IoErrorLine &line, const IoErrorRuleContext &context)
{
    if (line.diskNumber)
        return line.diskNumber;
    // An unset std::function throws when called, hence the test before the lookup.
    if (!line.kernelName.isNull() && context.diskForKernelName)
        return context.diskForKernelName(line.kernelName);
    return std::nullopt;
}

int monthNumber(QStringView name)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Gives -1 for anything but two digits, which makes the QDate or QTime built from it invalid. With
// blankPadded " 9" is 9; "17" is 1 * 10 + 7.
int twoDigits(QStringView text, bool blankPadded)
{
    if (text.size() != 2 || !isAsciiDigit(text[1]))
        return -1;
    if (blankPadded && text[0] == u' ')
        return text[1].unicode() - u'0';
    if (!isAsciiDigit(text[0]))
        return -1;
    return (text[0].unicode() - u'0') * 10 + (text[1].unicode() - u'0');
}

} // namespace

std::optional<QDateTime> syslogTimeStamp(QStringView line, int year)
{
    // "MMM dd HH:mm:ss": 15 characters; what follows (".124145", a host name) is not read.
    if (line.size() < 15 || line[3] != u' ' || line[6] != u' ' || line[9] != u':' || line[12] != u':')
        return std::nullopt;
    const int month = monthNumber(line.first(3));
    const int day = twoDigits(line.sliced(4, 2), true);
    const int hour = twoDigits(line.sliced(7, 2), false);
    const int minute = twoDigits(line.sliced(10, 2), false);
    const int second = twoDigits(line.sliced(13, 2), false);
    // The length check above keeps every slice in range. Impossible values such as "Feb 30" or
    // "25:00:00" fail here, and "Feb 29" passes only in a leap year.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime when(date, time);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

void handleCoreStorageGroupErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context)
{
    // Every string contains the empty string, so without this test a line naming no group would go
    // to the first disk not excluded.
    if (!line.groupName.isEmpty()) {
        for (IoErrorDisk &disk : disks) {
            if (!disk.diskName.contains(line.groupName))
                continue;
            // An excluded match does not use up the line: a later record whose name also contains
            // the group can still take it.
            if (isExcluded(disk, context))
                continue;
            count(disk, line);
            return;
        }
    }
    tq_log_level(kLogError, "I/O-error check found I/O-error but we are ignoring it because of validation problems: %@", line.text);
}

void handleErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context)
{
    const std::optional<int> number = diskNumberOf(line, context);
    if (!number)
        return;
    for (IoErrorDisk &disk : disks) {
        // The number is compared first, so that the exclusion notice is written only for a disk
        // the line names.
        if (disk.diskNumber != *number || isExcluded(disk, context))
            continue;
        const auto mount = context.volumeMounts.constFind(*number);
        if (mount != context.volumeMounts.constEnd()) {
            const auto stamp = syslogTimeStamp(line.text, context.currentYear);
            // Only a readable stamp earlier than the mount drops the line. With a mount at
            // 10:00:00, 09:59:59 is ignored and 10:00:00 counts, as does a line whose stamp cannot
            // be read.
            if (stamp && *stamp < *mount) {
                tq_log_level(kLogNotice,
                             "Found an I/O-error but ignoring it since it probably did not occur for one of the curently connected disks: %@",
                             line.text);
                continue;
            }
        }
        count(disk, line);
    }
}

void applyIoErrorLine(const IoErrorLine &line, QList<IoErrorDisk> &disks, const IoErrorRuleContext &context)
{
    if (line.storageGroupError)
        handleCoreStorageGroupErrorLine(line, disks, context);
    if (line.diskNumber || !line.kernelName.isNull())
        handleErrorLine(line, disks, context);
}

LogRangeReader systemLogReader(tq::SystemLogFile &file)
{
    // The reader holds a reference, so the file object must outlive it.
    return [&file](qint64 offset, char *buffer, qint64 length) -> qint64 {
        bool failed = false;
        const QByteArray bytes = file.read(offset, length, &failed);
        if (failed)
            return -1;
        // The copy is capped at the buffer's length, however many bytes read() returns.
        const qint64 n = qMin<qint64>(bytes.size(), length);
        std::memcpy(buffer, bytes.constData(), size_t(n));
        return n;
    };
}

} // namespace parsers
