/*
 * Compresses and expands byte arrays in memory with zlib. Both directions must use the same
 * negative windowBits, or the reader would expect a wrapper that the writer left out.
 */
#include "support/Deflate.h"

#include <zlib.h>

namespace tq {

// zlib writes raw DEFLATE when windowBits is negative (-15: the full 32 KiB window).
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the array is cut to the real length afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// The expanded size is not known beforehand, so output is gathered in pieces of 16 KiB. Empty
// input has no end marker and gives nullopt.
std::optional<QByteArray> rawInflate(const QByteArray &data)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // Appended before the status is judged, because the call that reports Z_STREAM_END can
        // also deliver the last bytes.
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace tq
