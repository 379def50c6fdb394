// The byte-data half of the text utilities: digests, encodings, the text <-> bytes
// conversions with their encoding detection, and JSON.
#include "support/Text.h"

#include "support/Log.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtEndian>

#include <algorithm>
#include <cctype>

namespace {

// A found value must read as "found", even when it is empty.
QString nonNull(const QString &s)
{
    return s.isNull() ? QString(QStringLiteral("")) : s;
}

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when the bytes are not one; -1 when they are a valid start cut
// off by the end of the data.
int utf8SequenceAt(const uchar *p, qsizetype avail)
{
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    int length;
    uchar low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (k >= avail)
            return -1;
        const uchar lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (p[k] < lo || p[k] > hi)
            return 0;
    }
    return length;
}

struct Utf8Scan {
    bool valid = true;
    qsizetype multibyte = 0; // well-formed sequences of two bytes or more
};

Utf8Scan scanUtf8(const QByteArray &data)
{
    Utf8Scan scan;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype i = 0; i < data.size();) {
        const int n = utf8SequenceAt(p + i, data.size() - i);
        if (n <= 0) {
            scan.valid = false;
            ++i;
            continue;
        }
        if (n > 1)
            ++scan.multibyte;
        i += n;
    }
    return scan;
}

} // namespace

bool isValidUtf8(const QByteArray &data)
{
    return scanUtf8(data).valid;
}

// ---- Digests and encodings ----------------------------------------------------------------

namespace {

QString digest(const QString &s, QCryptographicHash::Algorithm algorithm)
{
    if (s.isNull() || !QStringView(s).isValidUtf16())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), algorithm).toHex());
}

} // namespace

QString SHA1(const QString &s)
{
    return digest(s, QCryptographicHash::Sha1);
}

QString SHA256(const QString &s)
{
    return digest(s, QCryptographicHash::Sha256);
}

QString SHA1(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString SHA256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString hexString(const QByteArray &data)
{
    return nonNull(QString::fromLatin1(data.toHex()));
}

QString base64String(const QByteArray &data)
{
    return nonNull(QString::fromLatin1(data.toBase64()));
}

QByteArray dataFromBase64String(const QString &s)
{
    const auto result = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || s.isNull())
        return {};
    return result.decoded.isNull() ? QByteArray("") : result.decoded;
}

QByteArray dataFromHexString(const QString &s)
{
    QByteArray digits;
    for (QChar c : s) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return {};
        digits.append(char(c.unicode()));
    }
    if (s.isNull() || digits.size() % 2 != 0)
        return {};
    const QByteArray data = QByteArray::fromHex(digits);
    return data.isNull() ? QByteArray("") : data;
}

QByteArray xorWith(const QByteArray &data, const QByteArray &key)
{
    QByteArray out = data;
    if (key.isEmpty())
        return out;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out.at(i) ^ key.at(i % key.size()));
    return out;
}

// ---- Text <-> bytes -----------------------------------------------------------------------

QByteArray dataFromString(const QString &s)
{
    if (s.isNull())
        return {};
    if (QStringView(s).isValidUtf16())
        return s.toUtf8();
    // An unpaired surrogate has no UTF-8 form, and being above U+00FF none in ISO Latin 1 or
    // ASCII either; strict UTF-16 refuses it as well.
    tq_log_level(kLogError, "Error: can not convert string to data!");
    return {};
}

namespace {

struct Decoded {
    QString text;
    qsizetype errors = 0; // units replaced by U+FFFD
};

void appendCodePoint(Decoded &d, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        d.text.append(QChar::ReplacementCharacter);
        ++d.errors;
    } else {
        d.text.append(QChar::fromUcs4(c));
    }
}

// Qt's converters neither flag unpaired surrogates nor a cut-off last unit, so these two
// count what they replace themselves.
Decoded decodeUtf16(const QByteArray &bytes, bool bigEndian)
{
    Decoded d;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype units = bytes.size() / 2;
    auto unit = [&](qsizetype i) { return char16_t(bigEndian ? qFromBigEndian<quint16>(p + 2 * i) : qFromLittleEndian<quint16>(p + 2 * i)); };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
            appendCodePoint(d, QChar::surrogateToUcs4(u, unit(i + 1)));
            ++i;
        } else
            appendCodePoint(d, u);
    }
    if (bytes.size() % 2)
        appendCodePoint(d, 0xFFFFFFFF);
    return d;
}

Decoded decodeUtf32(const QByteArray &bytes, bool bigEndian)
{
    Decoded d;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        appendCodePoint(d, bigEndian ? qFromBigEndian<quint32>(p + i) : qFromLittleEndian<quint32>(p + i));
    if (bytes.size() % 4)
        appendCodePoint(d, 0xFFFFFFFF);
    return d;
}

struct Detected {
    TextEncoding encoding;
    Decoded decoded;
};

std::optional<Detected> decodeWithByteOrderMark(const QByteArray &data)
{
    // UTF-32 LE first: its mark FF FE 00 00 begins with the UTF-16 LE one.
    if (data.startsWith(QByteArray("\xFF\xFE\0\0", 4)))
        return Detected{TextEncoding::UTF32LE, decodeUtf32(data.mid(4), false)};
    if (data.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return Detected{TextEncoding::UTF32BE, decodeUtf32(data.mid(4), true)};
    // Also an XML file saved as UTF-16 LE (FF FE 3C 00 3F 00 78 00, "<?x").
    if (data.startsWith("\xFF\xFE"))
        return Detected{TextEncoding::UTF16LE, decodeUtf16(data.mid(2), false)};
    if (data.startsWith("\xFE\xFF"))
        return Detected{TextEncoding::UTF16BE, decodeUtf16(data.mid(2), true)};
    return std::nullopt;
}

// Detection, in this order:
//  1. valid UTF-8 (so also plain ASCII, NUL bytes included): UTF-8;
//  2. a byte-order mark: UTF-32 or UTF-16 in its byte order (replaced units are logged);
//  3. at least one well-formed UTF-8 multi-byte sequence: UTF-8 text with a few bad bytes
//     (a cut-off or damaged stream), decoded with U+FFFD for them, logged as lossy;
//  4. no bytes 0x80-0x9F: ISO Latin 1, a legacy 8-bit text ("Caf\xE9").
// Otherwise there is no encoding this data is plausibly written in: C1 control bytes are not
// text in ISO Latin 1 and the data is not UTF-8. Any byte string decodes as ISO Latin 1, so
// on Linux that is always possible; detection is deliberately narrower so that such data is
// visible in the log.
std::optional<Detected> detect(const QByteArray &data)
{
    const Utf8Scan scan = scanUtf8(data);
    if (scan.valid)
        return Detected{TextEncoding::UTF8, {QString::fromUtf8(data), 0}};
    if (auto withMark = decodeWithByteOrderMark(data))
        return withMark;
    if (scan.multibyte > 0) {
        const QString text = QString::fromUtf8(data);
        return Detected{TextEncoding::UTF8, {text, 1}};
    }
    const bool c1 = std::any_of(data.cbegin(), data.cend(), [](char b) { return uchar(b) >= 0x80 && uchar(b) <= 0x9F; });
    if (!c1)
        return Detected{TextEncoding::ISOLatin1, {QString::fromLatin1(data), 0}};
    return std::nullopt;
}

// The fallbacks in their fixed order. UTF-32 and UTF-16 take the data only with a byte-order
// mark (without one, almost any even-sized block passes as UTF-16); ISO Latin 1 takes any byte.
std::optional<QString> decodeStrict(const QByteArray &data, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::UTF32:
    case TextEncoding::UTF16: {
        const auto withMark = decodeWithByteOrderMark(data);
        const bool wide = withMark && (withMark->encoding == TextEncoding::UTF32LE || withMark->encoding == TextEncoding::UTF32BE);
        if (!withMark || withMark->decoded.errors > 0 || wide != (encoding == TextEncoding::UTF32))
            return std::nullopt;
        return withMark->decoded.text;
    }
    case TextEncoding::UTF8:
        return scanUtf8(data).valid ? std::optional<QString>(QString::fromUtf8(data)) : std::nullopt;
    case TextEncoding::ISOLatin1:
        return QString::fromLatin1(data);
    case TextEncoding::ASCII:
        if (std::any_of(data.cbegin(), data.cend(), [](char b) { return uchar(b) >= 0x80; }))
            return std::nullopt;
        return QString::fromLatin1(data);
    default:
        return std::nullopt;
    }
}

} // namespace

QString stringFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    if (const auto found = detect(data)) {
        const QString &text = found->decoded.text;
        if (found->decoded.errors > 0)
            tq_log_level(kLogError, "Error: used lossy conversion %li data %@ => %lu / %@",
                         qint64(found->encoding), data, quint64(text.size()), text.left(20));
        return nonNull(text);
    }
    for (TextEncoding encoding : {TextEncoding::UTF32, TextEncoding::UTF16, TextEncoding::UTF8,
                                  TextEncoding::ISOLatin1, TextEncoding::ASCII}) {
        if (const auto text = decodeStrict(data, encoding)) {
            tq_log_level(kLogError, "Error: used fallback conversion %li data %@ => %lu / %@",
                         qint64(encoding), data, quint64(text->size()), text->left(20));
            return nonNull(*text);
        }
    }
    tq_log_level(kLogError, "Error: could not create string from data %@", data.size() >= 200 ? data.left(150) : data);
    return {};
}

QString stringUTF8(const QByteArray &data)
{
    if (!scanUtf8(data).valid) {
        tq_log_level(kLogError, "Error: could not create UTF8 string from data %@", data.size() > 100 ? data.left(100) : data);
        return {};
    }
    return nonNull(QString::fromUtf8(data));
}

// ---- JSON ---------------------------------------------------------------------------------

namespace {

std::optional<QJsonDocument> parseJSON(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        tq_log_level(kLogError, "Error: could not parse JSON: %@ at offset %i", error.errorString(), int(error.offset));
        return std::nullopt;
    }
    return document;
}

} // namespace

QVariant JSONObject(const QByteArray &data)
{
    const auto document = parseJSON(data);
    return document ? document->toVariant() : QVariant();
}

std::optional<QVariantList> JSONArray(const QByteArray &data)
{
    const auto document = parseJSON(data);
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        tq_log_level(kLogError, "Error: JSON is not an array: %@", QString::fromUtf8(data.left(100)));
        return std::nullopt;
    }
    return document->array().toVariantList();
}

std::optional<QVariantMap> JSONDictionary(const QByteArray &data)
{
    const auto document = parseJSON(data);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        tq_log_level(kLogError, "Error: JSON is not a dictionary: %@", QString::fromUtf8(data.left(100)));
        return std::nullopt;
    }
    return document->object().toVariantMap();
}
