// Raw DEFLATE (RFC 1951: no zlib or gzip wrapper), as the problem report attaches the settings.
#pragma once

#include <QByteArray>

#include <optional>

namespace tq {

QByteArray rawDeflate(const QByteArray &data);
// None for a damaged or truncated stream.
std::optional<QByteArray> rawInflate(const QByteArray &data);

} // namespace tq
