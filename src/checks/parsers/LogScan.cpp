/*
 * Finds the I/O-error lines in a byte range of a log, reading it in chunks and checking its UTF-8
 * on the way. scanLogRange holds the lines found by a first Walk and hands them out only after the
 * whole range has been read and its encoding accepted. If the held lines outgrow their limit, that
 * walk only reads and checks the rest, and a second one goes back for the remaining lines.
 * scanLogBuffer judges bytes already in memory, line by line and without the needle search.
 */
#include "checks/parsers/LogScan.h"

#include <cerrno>
#include <cstring>
#include <string.h> // memmem, memrchr (GNU)
#include <unistd.h>

#include <utility>
#include <vector>

namespace parsers {

// ---- UTF-8 ----------------------------------------------------------------------------------

void Utf8Checker::feed(const char *data, qint64 length)
{
    const auto *p = reinterpret_cast<const quint8 *>(data);
    qint64 i = 0;
    while (i < length && !bad_) {
        // need_ is the number of continuation bytes still due, and low_ and high_ bound the next
        // one. They are members so that a character may be split between two calls: after E2 82 at
        // the end of one chunk need_ is 1, and AC at the start of the next completes it.
        if (need_ == 0) {
            // Logs are nearly all ASCII: pass over eight bytes at a time while no high bit is set.
            while (i + 8 <= length) {
                quint64 word;
                // memcpy, because p + i need not be aligned for a quint64.
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            // The eight-byte steps can end exactly at length, and the read below would then go
            // past the buffer.
            if (i >= length)
                break;
            const quint8 c = p[i++];
            if (c < 0x80)
                continue;
            low_ = 0x80;
            high_ = 0xBF;
            // C0 and C1 could only start overlong two-byte forms. They end in the last branch,
            // with stray continuation bytes and F5 to FF.
            if (c >= 0xC2 && c <= 0xDF) {
                need_ = 1;
            } else if (c == 0xE0) {
                need_ = 2;
                low_ = 0xA0; // no overlong three-byte forms
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                need_ = 2;
            } else if (c == 0xED) {
                need_ = 2;
                high_ = 0x9F; // no surrogates
            } else if (c == 0xF0) {
                need_ = 3;
                low_ = 0x90; // no overlong four-byte forms
            } else if (c >= 0xF1 && c <= 0xF3) {
                need_ = 3;
            } else if (c == 0xF4) {
                need_ = 3;
                high_ = 0x8F; // nothing above U+10FFFF
            } else {
                bad_ = true;
            }
        } else {
            const quint8 c = p[i++];
            if (c < low_ || c > high_) {
                bad_ = true;
            } else {
                --need_;
                // The narrowed range holds only for the byte right after the lead: E0 must be
                // followed by A0 to BF, but the third byte may be 80 to BF.
                low_ = 0x80;
                high_ = 0xBF;
            }
        }
    }
}

namespace {

// sizeof counts the closing zero byte, which must not be searched for: 7 - 1 = 6.
constexpr qint64 kNeedleLength = sizeof(kIoErrorNeedle) - 1;

bool holdsNeedle(const char *data, qint64 length)
{
    return length >= kNeedleLength && memmem(data, size_t(length), kIoErrorNeedle, size_t(kNeedleLength));
}

// The first maxLine bytes of a line, cut back to the start of the character the cut falls in.
QByteArrayView lineHead(QByteArrayView line, qint64 maxLine)
{
    if (maxLine < 0 || line.size() <= maxLine)
        return line;
    qsizetype n = qsizetype(maxLine);
    // line[n] is the first byte dropped; while it is a continuation byte, the cut lies inside a
    // character. With maxLine 4 and "abc" followed by E2 82 AC, line[4] is 82, so n drops to 3 and
    // "abc" remains. Three steps are enough for a four-byte character and keep a run of invalid
    // bytes from eating up the line.
    for (int step = 0; step < 3 && n > 0 && (quint8(line[n]) & 0xC0) == 0x80; ++step)
        --n;
    return line.first(n);
}

// Examines one line; true when it is an error line, which is then in *found.
bool examineLine(QByteArrayView line, SystemLogDialect dialect, qint64 maxLine, std::optional<IoErrorLine> *found)
{
    // The needle is looked for again in the shortened line: the walk may have found it beyond
    // maxLine, and a carried line may not hold it at all.
    const QByteArrayView head = lineHead(line, maxLine);
    if (!holdsNeedle(head.data(), head.size()))
        return false;
    *found = classifyLogLine(QString::fromUtf8(head), dialect);
    return found->has_value();
}

// One walk over [from, to) in chunks. It checks UTF-8 when asked, and examines lines until
// the handler answers false (enough lines are waiting), after which it only reads (and checks).
class Walk {
public:
    Walk(const LogRangeReader &read, SystemLogDialect dialect, const LogScanLimits &limits, Utf8Checker *utf8,
         std::function<bool(IoErrorLine &&, qint64 nextLine)> handler)
        : read_(read), dialect_(dialect), limits_(limits), utf8_(utf8), handler_(std::move(handler))
    {
    }

    // False when the reader failed or delivered less than the range.
    bool run(qint64 from, qint64 to)
    {
        // A chunk size of 0 would leave pos where it is and never end the loop.
        const qint64 chunkBytes = qMax<qint64>(limits_.chunkBytes, 1);
        std::vector<char> buffer(size_t(qMin(chunkBytes, qMax<qint64>(to - from, 1))));
        qint64 pos = from;
        while (pos < to) {
            const qint64 want = qMin<qint64>(qint64(buffer.size()), to - pos);
            const qint64 got = read_(pos, buffer.data(), want);
            if (got > 0)
                bytesRead_ += got;
            // A short read counts as a failure, so a reader has to fill the whole request whenever
            // the bytes exist.
            if (got != want)
                return false;
            if (utf8_)
                utf8_->feed(buffer.data(), got);
            if (examining_)
                processChunk(buffer.data(), got, pos);
            pos += got;
        }
        // The last line may lack a newline; it is still in carry_, and what follows it is the end
        // of the range.
        if (examining_ && !carry_.empty())
            finishLine(QByteArrayView(carry_.data(), qsizetype(carry_.size())), to);
        return true;
    }

    qint64 bytesRead() const { return bytesRead_; }

private:
    void finishLine(QByteArrayView line, qint64 nextLine)
    {
        std::optional<IoErrorLine> found;
        if (examineLine(line, dialect_, limits_.maxLineBytes, &found) && !handler_(std::move(*found), nextLine))
            examining_ = false;
    }

    // Keeps the start of a line that goes on in the next chunk; of a very long line only what
    // its judgement needs (maxLineBytes and the byte after them, to cut on a character).
    void carry(const char *data, qint64 length)
    {
        qint64 room = length;
        // With a limit of 10 and 8 bytes carried, 3 more fit. The extra byte shows lineHead that
        // the line is too long, and keeps carry_ non-empty even at a limit of 0, since
        // processChunk takes an empty carry_ to mean that no line is open.
        if (limits_.maxLineBytes >= 0)
            room = qMin(room, limits_.maxLineBytes + 1 - qint64(carry_.size()));
        if (room > 0)
            carry_.insert(carry_.end(), data, data + room);
    }

    // offset is the log position of d[0], from which the handler gets the position of the next
    // line. A line left open by earlier chunks is completed first; then the search jumps from
    // needle to needle and works out the line around each. In "ok\nan error\n" the needle is at 5,
    // the newline before it at 2 and the one after it at 11, so the line is bytes 3 to 10 and q
    // becomes 12.
    void processChunk(const char *d, qint64 n, qint64 offset)
    {
        qint64 q = 0;
        if (!carry_.empty()) {
            const auto *nl = static_cast<const char *>(std::memchr(d, '\n', size_t(n)));
            const qint64 e = nl ? nl - d : n;
            carry(d, e);
            if (!nl)
                return; // the whole chunk lies inside the carried line
            finishLine(QByteArrayView(carry_.data(), qsizetype(carry_.size())), offset + e + 1);
            carry_.clear();
            q = e + 1;
        }
        while (examining_ && q < n) {
            const auto *hit = static_cast<const char *>(memmem(d + q, size_t(n - q), kIoErrorNeedle, size_t(kNeedleLength)));
            const char *limit = hit ? hit : d + n;
            const auto *before = static_cast<const char *>(memrchr(d + q, '\n', size_t(limit - (d + q))));
            const qint64 lineStart = before ? before - d + 1 : q;
            if (!hit) {
                // The unfinished last line is kept even without a needle, because the needle
                // itself may be split between two chunks.
                carry(d + lineStart, n - lineStart);
                return;
            }
            const auto *nl = static_cast<const char *>(std::memchr(hit, '\n', size_t(d + n - hit)));
            if (!nl) {
                carry(d + lineStart, n - lineStart);
                return;
            }
            finishLine(QByteArrayView(d + lineStart, nl - (d + lineStart)), offset + (nl - d) + 1);
            q = nl - d + 1;
        }
    }

    const LogRangeReader &read_;
    SystemLogDialect dialect_;
    const LogScanLimits &limits_;
    Utf8Checker *utf8_;
    std::function<bool(IoErrorLine &&, qint64)> handler_;
    std::vector<char> carry_;
    // Once false it stays false, and the walk goes on only to read and check bytes.
    bool examining_ = true;
    qint64 bytesRead_ = 0;
};

// An estimate for the pending limit: a QString takes two bytes per UTF-16 unit, so 100 characters
// of text add 200.
qint64 footprint(const IoErrorLine &line)
{
    return qint64(sizeof(IoErrorLine)) + 2 * (line.text.size() + line.groupName.size() + line.kernelName.size());
}

} // namespace

LogScanResult scanLogRange(const LogRangeReader &read, qint64 start, qint64 end, SystemLogDialect dialect,
                           const IoErrorLineHandler &onLine, const LogScanLimits &limits)
{
    LogScanResult result;
    std::vector<IoErrorLine> pending;
    qint64 pendingBytes = 0;
    qint64 resumeAt = -1;
    Utf8Checker utf8;
    Walk first(read, dialect, limits, &utf8, [&](IoErrorLine &&line, qint64 nextLine) {
        pendingBytes += footprint(line);
        pending.push_back(std::move(line));
        if (pendingBytes <= limits.maxPendingBytes)
            return true;
        // The line that passes the limit is already in pending, so the second walk starts right
        // after it and no line is lost or reported twice.
        resumeAt = nextLine;
        return false;
    });
    const bool complete = first.run(start, end);
    // Counts the first walk only; bytes read again by the second are not added.
    result.bytesRead = first.bytesRead();
    if (!complete) {
        result.outcome = LogScanOutcome::ReadFailed;
        return result;
    }
    if (!utf8.complete()) {
        if (!replacesInvalidUtf8(dialect)) {
            result.outcome = LogScanOutcome::NotUtf8;
            return result;
        }
        result.replacedInvalidBytes = true;
    }
    // The held lines go out before the second walk starts, which keeps the handler's calls in log
    // order.
    for (const IoErrorLine &line : pending)
        onLine(line);
    if (resumeAt >= 0) {
        pending.clear();
        // The encoding has been judged by now, so no checker is passed, and lines go straight to
        // the handler instead of piling up.
        Walk second(read, dialect, limits, nullptr, [&](IoErrorLine &&line, qint64) {
            onLine(line);
            return true;
        });
        // A failure here comes after lines have been handed out, so ReadFailed does not mean that
        // onLine was never called.
        if (!second.run(resumeAt, end))
            result.outcome = LogScanOutcome::ReadFailed;
    }
    return result;
}

LogScanOutcome scanLogBuffer(QByteArrayView bytes, SystemLogDialect dialect, const IoErrorLineHandler &onLine, qint64 maxLineBytes,
                             bool *replaced)
{
    Utf8Checker utf8;
    utf8.feed(bytes.data(), bytes.size());
    if (replaced)
        *replaced = !utf8.complete();
    if (!utf8.complete() && !replacesInvalidUtf8(dialect))
        return LogScanOutcome::NotUtf8;
    // Every line, decoded and classified, without the scanner's shortcut.
    qsizetype start = 0;
    while (true) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        const QByteArrayView head = lineHead(bytes.sliced(start, end - start), maxLineBytes);
        if (auto line = classifyLogLine(QString::fromUtf8(head), dialect))
            onLine(*line);
        // The test comes after the line is examined, so a last line without a newline is still
        // judged. After a closing newline this is an empty line, which classifyLogLine rejects as
        // too short.
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return LogScanOutcome::Scanned;
}

LogRangeReader fileDescriptorReader(int fd)
{
    // The descriptor is borrowed and must stay open as long as the reader is used. pread leaves
    // its file position alone.
    return [fd](qint64 offset, char *buffer, qint64 length) -> qint64 {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, buffer + done, size_t(length - done), off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            // At the end of the file the short count is returned, which Walk::run treats as a
            // failed read.
            if (n == 0)
                break;
            done += n;
        }
        return done;
    };
}

} // namespace parsers
