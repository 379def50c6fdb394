// Scanning a byte range of the system log for I/O-error lines.
//
// The check's rule for a range: decode all of it as UTF-8, split it into lines at every "\n"
// (the piece after the last one is a line too), and examine each line. scanLogBuffer does
// exactly that on bytes in memory. What happens to bytes that are not UTF-8 depends on the log:
//
//   - Linux: they are replaced (U+FFFD) and every line is examined. Ordinary programs write
//     Latin-1 into /var/log/syslog and messages; one such line must not hide the kernel's I/O
//     errors (which are ASCII) around it. The result notes that bytes were replaced.
//   - Simulated: the range is not examined at all, as the system log of the machine the
//     simulated one stands for is read.
//
// scanLogRange gives the same lines without holding the range: it reads fixed-size chunks,
// checks UTF-8 as the bytes pass, and looks for the bytes every error line holds (" error")
// with memmem before it finds a line's ends or decodes anything; a line that runs across a
// chunk boundary is carried into the next chunk and stays one line. Memory stays bounded:
//
//   - a chunk (1 MiB) plus the carried start of one line;
//   - a line longer than maxLineBytes (1 MiB) is judged on its first maxLineBytes bytes (cut
//     back to a whole character) and the rest of it is skipped. No syslog daemon writes such
//     lines (the kernel's own are under 1 KiB, rsyslog cuts at 8 KiB), so only damaged files
//     have them; scanLogBuffer takes the same limit for comparison;
//   - the lines found are handed out only when the whole range turned out to be valid UTF-8
//     and was read to its end, so that a failure anywhere means no line at all, as with one
//     buffer. They wait in memory up to maxPendingBytes (8 MiB); past that the rest of the
//     range is first only checked, then the found lines are handed out and the rest is read a
//     second time, handing out lines as they come. (A read failure during that second pass
//     ends it with the lines handed out so far.)
#pragma once

#include "checks/parsers/IoErrorLines.h"

#include <QByteArrayView>

#include <functional>

namespace parsers {

// Reads up to length bytes at offset into buffer; returns the count, fewer only where the file
// ends, or -1 when the read failed.
using LogRangeReader = std::function<qint64(qint64 offset, char *buffer, qint64 length)>;
using IoErrorLineHandler = std::function<void(const IoErrorLine &line)>;

enum class LogScanOutcome {
    Scanned,    // every line was examined
    ReadFailed, // the range could not be read to its end: no line was handed out
    NotUtf8,    // the range is not valid UTF-8 and the rule is strict: no line was examined
};

struct LogScanLimits {
    qint64 chunkBytes = qint64(1) << 20;
    qint64 maxLineBytes = qint64(1) << 20;
    qint64 maxPendingBytes = qint64(8) << 20;
};

struct LogScanResult {
    LogScanOutcome outcome = LogScanOutcome::Scanned;
    qint64 bytesRead = 0; // bytes delivered by the reader before the end or the failure
    bool replacedInvalidBytes = false; // Scanned, with bytes that are not UTF-8 replaced
};

// Whether a range that is not valid UTF-8 is examined with its invalid bytes replaced.
inline bool replacesInvalidUtf8(SystemLogDialect dialect) { return dialect == SystemLogDialect::Linux; }

LogScanResult scanLogRange(const LogRangeReader &read, qint64 start, qint64 end, SystemLogDialect dialect,
                           const IoErrorLineHandler &onLine, const LogScanLimits &limits = {});

// The same scan over bytes in memory, in one piece. maxLineBytes < 0: no limit. When given,
// *replaced tells whether bytes that are not UTF-8 were replaced.
LogScanOutcome scanLogBuffer(QByteArrayView bytes, SystemLogDialect dialect, const IoErrorLineHandler &onLine,
                             qint64 maxLineBytes = -1, bool *replaced = nullptr);

// A reader over an open file descriptor (pread, retried after interruptions and partial reads).
LogRangeReader fileDescriptorReader(int fd);

// Strict UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), fed in
// pieces; a character may run across pieces.
class Utf8Checker {
public:
    void feed(const char *data, qint64 length);
    bool failed() const { return bad_; }
    // Valid so far and not inside a character.
    bool complete() const { return !bad_ && need_ == 0; }

private:
    int need_ = 0;
    quint8 low_ = 0x80;
    quint8 high_ = 0xBF;
    bool bad_ = false;
};

} // namespace parsers
