// The chunked log scan gives what the one-buffer scan gives, whatever the chunk size, and
// fails the way it does: not read to the end (and, on the simulated machine, not valid UTF-8)
// means no line at all.
#include "checks/parsers/LogScan.h"
#include "support/Text.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace parsers;

namespace {

// A log in memory whose reads can fail at an offset, or which ends early (it shrank).
struct MemoryLog {
    QByteArray bytes;
    qint64 failAt = -1;
    qint64 endsAt = -1;

    LogRangeReader reader() const
    {
        return [this](qint64 offset, char *buffer, qint64 length) -> qint64 {
            if (failAt >= 0 && offset <= failAt && failAt < offset + length)
                return -1;
            const qint64 size = endsAt >= 0 ? endsAt : bytes.size();
            const qint64 n = qBound<qint64>(0, size - offset, length);
            std::memcpy(buffer, bytes.constData() + offset, size_t(n));
            return n;
        };
    }
};

QString describe(const IoErrorLine &line)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(line.storageGroupError)
        .arg(line.groupName)
        .arg(line.diskNumber ? QString::number(*line.diskNumber) : QStringLiteral("-"))
        .arg(line.kernelName, line.text);
}

struct Scan {
    LogScanOutcome outcome;
    QStringList lines;
    bool operator==(const Scan &other) const { return outcome == other.outcome && lines == other.lines; }
};

void PrintTo(const Scan &scan, std::ostream *out)
{
    *out << int(scan.outcome) << " " << qPrintable(scan.lines.join("\n"));
}

Scan oneBuffer(QByteArrayView bytes, SystemLogDialect dialect, qint64 maxLine = -1)
{
    Scan scan;
    scan.outcome = scanLogBuffer(bytes, dialect, [&](const IoErrorLine &line) { scan.lines << describe(line); }, maxLine);
    return scan;
}

Scan chunked(const MemoryLog &log, qint64 start, qint64 end, SystemLogDialect dialect, const LogScanLimits &limits)
{
    Scan scan;
    scan.outcome = scanLogRange(log.reader(), start, end, dialect, [&](const IoErrorLine &line) { scan.lines << describe(line); },
                                limits)
                       .outcome;
    return scan;
}

// Lines of both dialects, lines that hold " error" and are none, multi-byte characters, CR LF,
// empty lines, a long line, and a last line without its line end.
QByteArray sampleLog()
{
    QByteArray log;
    log += "Jan  1 00:00:01 host systemd[1]: Started Session 4 of user tom.\n";
    log += "Jan  1 00:00:02 host systemd[1]: apt.service: Failed with result 'exit-code', error 100\n";
    log += "Jan  1 00:00:03 host kernel: [ 8.38] I/O error, dev sde, sector 40000 op 0x0:(READ)\n";
    log += "Jan  1 00:00:04 Gerät kernel[0]: disk2s1: I/O error. \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80\n";
    log += "\n";
    log += "Jan  1 00:00:05 host kernel: Buffer I/O error on dev sda8, logical block 8388772\r\n";
    log += "Jan  1 00:00:06 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Macintosh HD\"\n";
    log += "Jan  1 00:00:07 host kernel: " + QByteArray(180, 'x') + " critical medium error, dev nvme0n1, sector 0 op 0x0\n";
    log += "Jan  1 00:00:08 h\xc3\xb6st kernel: EXT4-fs warning (device dm-1): ext4_end_bio:316: I/O error -5 writing\n";
    for (int i = 0; i < 20; ++i)
        log += "Jan  1 00:00:09 host CRON[" + QByteArray::number(i) + "]: (root) CMD (command -v debian-sa1)\n";
    log += "Jan  1 00:00:10 host kernel: disk7: I/O error, dev sdb, sector 12";
    return log;
}

} // namespace

TEST(LogScan, ChunkedScanEqualsOneBufferScan)
{
    MemoryLog log{sampleLog()};
    for (const SystemLogDialect dialect : {SystemLogDialect::Simulated, SystemLogDialect::Linux}) {
        const Scan expected = oneBuffer(log.bytes, dialect);
        ASSERT_EQ(expected.outcome, LogScanOutcome::Scanned);
        ASSERT_EQ(expected.lines.size(), dialect == SystemLogDialect::Linux ? 5 : 3);
        for (qint64 chunk = 1; chunk <= 90; ++chunk) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(chunked(log, 0, log.bytes.size(), dialect, {chunk, qint64(1) << 20, qint64(8) << 20}), expected);
        }
        EXPECT_EQ(chunked(log, 0, log.bytes.size(), dialect, {}), expected);
    }
}

TEST(LogScan, RangeThatStartsInsideALine)
{
    MemoryLog log{sampleLog()};
    for (const qint64 start : std::initializer_list<qint64>{1, 70, 171, 300, 1000, log.bytes.size() - 5}) {
        SCOPED_TRACE(start);
        for (const qint64 chunk : {3, 64, 4096})
            EXPECT_EQ(chunked(log, start, log.bytes.size(), SystemLogDialect::Linux, {chunk, 1 << 20, 8 << 20}),
                      oneBuffer(log.bytes.sliced(start), SystemLogDialect::Linux));
    }
    EXPECT_EQ(chunked(log, 10, 10, SystemLogDialect::Linux, {}), (Scan{LogScanOutcome::Scanned, {}}));
}

// A line longer than the limit is judged on its first bytes, cut on a whole character; the
// one-buffer scan under the same limit agrees at every chunk size.
TEST(LogScan, LongLinesAreJudgedOnTheirStart)
{
    MemoryLog log{sampleLog()};
    for (const qint64 maxLine : {0, 30, 50, 60, 100, 120, 200})
        for (qint64 chunk = 1; chunk <= 70; chunk += 3) {
            SCOPED_TRACE(testing::Message() << "line " << maxLine << " chunk " << chunk);
            EXPECT_EQ(chunked(log, 0, log.bytes.size(), SystemLogDialect::Linux, {chunk, maxLine, 8 << 20}),
                      oneBuffer(log.bytes, SystemLogDialect::Linux, maxLine));
        }
    // The line with 180 x's before its marker no longer counts under a 100-byte limit.
    EXPECT_EQ(oneBuffer(log.bytes, SystemLogDialect::Linux, 100).lines.size(), 4);
}

TEST(LogScan, TenMegabyteLine)
{
    const QByteArray head = "Jan  1 00:00:01 host kernel: I/O error, dev sda, sector 1 ";
    MemoryLog log;
    log.bytes = head + QByteArray(10 << 20, 'x') + "\n"
              + "Jan  1 00:00:02 host kernel: " + QByteArray(2 << 20, 'y') + " I/O error, dev sdb, sector 2\n"
              + "Jan  1 00:00:03 host kernel: I/O error, dev sdc, sector 3\n";
    const Scan scan = chunked(log, 0, log.bytes.size(), SystemLogDialect::Linux, {});
    ASSERT_EQ(scan.outcome, LogScanOutcome::Scanned);
    // The first line counts, kept as its first MiB; the second has its device beyond the first
    // MiB and is not judged on it; the third is an ordinary line after them.
    ASSERT_EQ(scan.lines.size(), 2);
    EXPECT_TRUE(scan.lines[0].startsWith("0||-|sda|" + head));
    EXPECT_EQ(scan.lines[0].size(), QString("0||-|sda|").size() + (1 << 20));
    EXPECT_TRUE(scan.lines[1].endsWith("|sdc|Jan  1 00:00:03 host kernel: I/O error, dev sdc, sector 3"));
}

// The simulated machine keeps the strict rule: a range with a byte that is not UTF-8 is not
// examined. A Linux log is examined with such bytes replaced: the lines found are those of the
// same log without the bad tail, and the result says that bytes were replaced.
TEST(LogScan, NotUtf8AnywhereMeansNoLineOnTheSimulatedMachineAndReplacedBytesOnLinux)
{
    for (const QByteArray &tail : {QByteArray("\xff\n"), QByteArray("\xc0\x80"), QByteArray("\xed\xa0\x80"), QByteArray("ends in \xe2\x82")}) {
        SCOPED_TRACE(tail.toHex().constData());
        MemoryLog log{sampleLog() + "\n" + tail};
        EXPECT_EQ(oneBuffer(log.bytes, SystemLogDialect::Simulated), (Scan{LogScanOutcome::NotUtf8, {}}));
        const Scan clean = oneBuffer(sampleLog(), SystemLogDialect::Linux);
        ASSERT_FALSE(clean.lines.isEmpty());
        EXPECT_EQ(oneBuffer(log.bytes, SystemLogDialect::Linux), clean);
        for (const qint64 chunk : {1, 7, 64, 1 << 20}) {
            EXPECT_EQ(chunked(log, 0, log.bytes.size(), SystemLogDialect::Simulated, {chunk, 1 << 20, 8 << 20}),
                      (Scan{LogScanOutcome::NotUtf8, {}}));
            EXPECT_EQ(chunked(log, 0, log.bytes.size(), SystemLogDialect::Linux, {chunk, 1 << 20, 8 << 20}), clean);
            LogScanResult result = scanLogRange(log.reader(), 0, log.bytes.size(), SystemLogDialect::Linux, [](const IoErrorLine &) {},
                                                {chunk, 1 << 20, 8 << 20});
            EXPECT_TRUE(result.replacedInvalidBytes);
        }
    }
}

// What ordinary programs write into /var/log/syslog: a Latin-1 line, then the kernel's error.
TEST(LogScan, LatinOneLineBeforeAKernelErrorDoesNotHideIt)
{
    const QByteArray log = "Jan  1 00:00:01 host cupsd[812]: Imprimante \xab bureau \xbb pr\xeate\n"
                           "Jan  1 00:00:02 host kernel: blk_update_request: I/O error, dev sdb, sector 2048 op 0x0:(READ)\n"
                           "Jan  1 00:00:03 host app: caf\xe9 \xff\n";
    bool replaced = false;
    QStringList lines;
    EXPECT_EQ(scanLogBuffer(log, SystemLogDialect::Linux, [&](const IoErrorLine &line) { lines << line.kernelName; }, -1, &replaced),
              LogScanOutcome::Scanned);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(lines, QStringList{"sdb"});
}

TEST(LogScan, ReadFailuresHandOutNoLine)
{
    MemoryLog failing{sampleLog()};
    failing.failAt = failing.bytes.size() - 3;
    LogScanResult result = scanLogRange(failing.reader(), 0, failing.bytes.size(), SystemLogDialect::Linux,
                                        [](const IoErrorLine &) { ADD_FAILURE() << "a line after a failed read"; }, {64, 1 << 20, 8 << 20});
    EXPECT_EQ(result.outcome, LogScanOutcome::ReadFailed);
    EXPECT_LT(result.bytesRead, failing.bytes.size());

    MemoryLog shrunk{sampleLog()};
    shrunk.endsAt = shrunk.bytes.size() / 2; // the file shrank after its size was taken
    result = scanLogRange(shrunk.reader(), 0, shrunk.bytes.size(), SystemLogDialect::Linux,
                          [](const IoErrorLine &) { ADD_FAILURE() << "a line of a range not read to its end"; });
    EXPECT_EQ(result.outcome, LogScanOutcome::ReadFailed);
    EXPECT_EQ(result.bytesRead, shrunk.bytes.size() / 2);
}

// With little room for waiting lines, the rest of the range is checked first and read again:
// the same lines in the same order, and still none when the end is not UTF-8.
TEST(LogScan, ManyErrorLinesBeyondTheWaitingRoom)
{
    MemoryLog log{sampleLog() + "\n" + sampleLog()};
    for (const qint64 room : {0, 1, 400, 900})
        for (const qint64 chunk : {5, 64, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "room " << room << " chunk " << chunk);
            EXPECT_EQ(chunked(log, 0, log.bytes.size(), SystemLogDialect::Linux, {chunk, 1 << 20, room}),
                      oneBuffer(log.bytes, SystemLogDialect::Linux));
        }
    MemoryLog broken{log.bytes + "\xff"};
    EXPECT_EQ(chunked(broken, 0, broken.bytes.size(), SystemLogDialect::Simulated, {64, 1 << 20, 1}), (Scan{LogScanOutcome::NotUtf8, {}}));
    EXPECT_EQ(chunked(broken, 0, broken.bytes.size(), SystemLogDialect::Linux, {64, 1 << 20, 1}), oneBuffer(broken.bytes, SystemLogDialect::Linux));
}

TEST(LogScan, FileDescriptorReader)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray bytes = sampleLog();
    file.write(bytes);
    file.flush();
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Scan scan;
    const LogScanResult result = scanLogRange(fileDescriptorReader(fd), 0, bytes.size(), SystemLogDialect::Linux,
                                              [&](const IoErrorLine &line) { scan.lines << describe(line); }, {100, 1 << 20, 8 << 20});
    scan.outcome = result.outcome;
    EXPECT_EQ(result.bytesRead, bytes.size());
    EXPECT_EQ(scan, oneBuffer(bytes, SystemLogDialect::Linux));
    // Beyond the end of the file: the range is not there.
    EXPECT_EQ(scanLogRange(fileDescriptorReader(fd), 0, bytes.size() + 10, SystemLogDialect::Linux, [](const IoErrorLine &) {}).outcome,
              LogScanOutcome::ReadFailed);
    ::close(fd);
    EXPECT_EQ(scanLogRange(fileDescriptorReader(fd), 0, 10, SystemLogDialect::Linux, [](const IoErrorLine &) {}).outcome,
              LogScanOutcome::ReadFailed);
}

TEST(LogScan, Utf8CheckerAgreesWithTheStrictDecoderInAnyPieces)
{
    const QList<QByteArray> samples = {
        "", "plain ascii", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbb\xbf" "bom", "\xf4\x8f\xbf\xbf",
        "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", // overlong
        "\xed\xa0\x80", "\xed\xbf\xbf",                             // surrogates
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\x80", "\xc3", "\xe2\x82", "a\xc3\xa9\xc3", "\xc3\x28",
        QByteArray("nul\0inside", 10), "0123456789abcdef\xc3\xa9" "0123456789abcdef",
    };
    for (const QByteArray &sample : samples) {
        SCOPED_TRACE(sample.toHex().constData());
        Utf8Checker whole;
        whole.feed(sample.constData(), sample.size());
        EXPECT_EQ(whole.complete(), isValidUtf8(sample));
        Utf8Checker pieces;
        for (const char byte : sample)
            pieces.feed(&byte, 1);
        EXPECT_EQ(pieces.complete(), whole.complete());
    }
}
