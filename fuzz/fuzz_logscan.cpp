// The chunked log scan against the one-buffer scan on any bytes, with the chunk size, the
// line limit, the room for waiting lines, the dialect and the start of the range taken from
// the input: the same outcome and the same lines in the same order. The UTF-8 check is held
// against a plain decoder written the obvious way.
#include "checks/parsers/LogScan.h"

#include <QStringList>

#include <cstdint>
#include <cstring>

using namespace parsers;

namespace {

// Code point by code point, the textbook way.
bool plainUtf8(const uint8_t *p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        int length;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

QString describe(const IoErrorLine &line)
{
    return QString::number(line.storageGroupError) + u'|' + line.groupName + u'|'
         + (line.diskNumber ? QString::number(*line.diskNumber) : QStringLiteral("-")) + u'|' + line.kernelName + u'|'
         + (line.kernelName.isNull() ? u'n' : u'v') + u'|' + line.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    LogScanLimits limits;
    limits.chunkBytes = data[0] < 250 ? 1 + data[0] % 64 : qint64(1) << 20;
    limits.maxLineBytes = data[1] < 240 ? data[1] : qint64(1) << 20;
    limits.maxPendingBytes = qint64(data[2]) * 16;
    const SystemLogDialect dialect = data[3] & 1 ? SystemLogDialect::Linux : SystemLogDialect::Simulated;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));
    const qint64 start = bytes.isEmpty() ? 0 : data[4] % (bytes.size() + 1);

    Utf8Checker utf8;
    utf8.feed(bytes.data(), bytes.size());
    if (utf8.complete() != plainUtf8(data + 5, size - 5))
        __builtin_trap();

    QStringList whole, pieces;
    const QByteArrayView range = bytes.sliced(start);
    const LogScanOutcome expected =
        scanLogBuffer(range, dialect, [&](const IoErrorLine &line) { whole << describe(line); }, limits.maxLineBytes);
    const LogRangeReader reader = [&](qint64 offset, char *buffer, qint64 length) -> qint64 {
        if (offset < 0 || offset + length > bytes.size())
            __builtin_trap(); // the scan asks only for bytes inside its range
        std::memcpy(buffer, bytes.data() + offset, size_t(length));
        return length;
    };
    const LogScanResult result =
        scanLogRange(reader, start, bytes.size(), dialect, [&](const IoErrorLine &line) { pieces << describe(line); }, limits);
    if (result.outcome != expected || pieces != whole || result.bytesRead != range.size())
        __builtin_trap();
    return 0;
}
