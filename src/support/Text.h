// Small operations on texts and byte data, as free functions. Each returns a new value and
// leaves its argument alone. "None" is a null QString / null QByteArray / std::nullopt.
// Lengths and indexes count UTF-16 units, as QString does. Safe on any thread.
//
// Left out on purpose, because Qt says it in one call: replaced/removed (QString::replace,
// remove), contains with or without case (QString::contains), safeCharacterAtIndex,
// firstCharacter, lastCharacter (QString::value), equalsAny (QStringList::contains),
// appended (operator+), lengthFixed (size), localized (Format.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <optional>
#include <utility>

// ---- Splitting and counting -------------------------------------------------------------

// Split at each of LF, VT, FF, CR, NEL, U+2028 and U+2029 on its own: CR LF yields an empty
// part, a final line break a last empty part. Separators are dropped.
QStringList lines(const QString &s);
// Split at each horizontal white-space character (tab and the Unicode space separators);
// empty parts remain.
QStringList words(const QString &s);
// Split at every occurrence of sep; empty parts remain. An empty sep gives the whole text.
QStringList split(const QString &s, const QString &sep);
// Non-overlapping occurrences, i.e. split(s, sub).size() - 1 ("aaa" holds "aa" once).
qsizetype countOccurrences(const QString &s, const QString &sub);

// ---- Shortening --------------------------------------------------------------------------

// The first n characters if longer, else the text itself.
QString clamp(const QString &s, qsizetype n);
template <typename T>
QList<T> clamp(const QList<T> &list, qsizetype n)
{
    return list.size() > n ? list.first(qMax<qsizetype>(n, 0)) : list;
}
// clamp to n characters, then drop whole characters from the end until the UTF-8 form is at
// most n bytes. Never leaves half a surrogate pair behind.
QString clampByteLength(const QString &s, qsizetype n);
// The last n characters, or the whole text if it is not longer.
QString tail(const QString &s, qsizetype n);
// Negative indexes count from the end; out-of-range indexes are pinned to the text.
QString slicingSubstringFromIndex(const QString &s, qsizetype index);
QString slicingSubstringToIndex(const QString &s, qsizetype index);

// ---- Parts around a marker --------------------------------------------------------------

// Before / after the first occurrence of sep; the whole text when sep does not occur.
QString splitBeforeFull(const QString &s, const QString &sep);
QString splitAfterFull(const QString &s, const QString &sep);
// The same, but none (null) when sep does not occur. A found part is never null, even empty.
QString splitBeforeNull(const QString &s, const QString &sep);
QString splitAfterNull(const QString &s, const QString &sep);
// splitAfterNull(s, start), then splitBeforeNull(.., end).
QString between(const QString &s, const QString &start, const QString &end);

// ---- White space --------------------------------------------------------------------------

// Newlines: LF VT FF CR NEL U+2028 U+2029. White space: tab and the Unicode space separators.
QString strippedOfNewlines(const QString &s);
QString strippedOfWhitespace(const QString &s);
QString strippedOfWhitespaceAndNewlines(const QString &s);
QString trimmedOfWhitespace(const QString &s);
QString trimmedOfWhitespaceAndNewlines(const QString &s);

// ---- Escaping -----------------------------------------------------------------------------

// Percent-encodes (UTF-8, upper-case hex) every character outside the URL query set:
// ASCII letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ / ? stay.
QString escaped(const QString &s);
// Percent-encodes everything but ASCII letters and digits. ASCII only, not Unicode letters:
// the result is meant to go into a URL or a form body, where raw non-ASCII has no place.
QString encoded(const QString &s);
// Decodes percent-encoding. None when a '%' is not followed by two hex digits or the decoded
// bytes are not UTF-8.
QString unescaped(const QString &s);
// & " ' > < to &amp; &quot; &#39; &gt; &lt; in one simultaneous pass.
QString escapedForXML(const QString &s);

// Replaces all keys at once: a replacement is never searched again for other keys. Entries
// with an empty key or a null value are skipped. Keys that are prefixes of other keys are
// marked in the order given. Each key is tagged with a 16-character marker of letters and
// digits first, so a key must not itself be a piece of that marker (a single letter may be).
QString stringByReplacingMultipleStrings(const QString &s, const QList<std::pair<QString, QString>> &replacements);
QString stringByReplacingMultipleStrings(const QString &s, std::initializer_list<std::pair<QString, QString>> replacements);
// The same for a dictionary (key order); values that are not texts are skipped.
QString stringByReplacingMultipleStrings(const QString &s, const QVariantMap &replacements);

QString rot13(const QString &s);

// ---- Tests on texts -----------------------------------------------------------------------

bool hasAnyPrefix(const QString &s, const QStringList &prefixes);
bool hasAnySuffix(const QString &s, const QStringList &suffixes);
bool containsAny(const QString &s, const QStringList &parts, bool caseInsensitive = false);
bool containsAll(const QString &s, const QStringList &parts);

// At least one decimal digit anywhere ("12a" is one).
bool isIntegerNumber(const QString &s);
// Nothing but decimal digits; true for the empty text.
bool isIntegerNumberOnly(const QString &s);
// A digit and at least one of ',' '.' or the current locale's group or decimal separator.
bool isFloatNumber(const QString &s);
// Not empty, and isIntegerNumberOnly or isFloatNumber.
bool isNumber(const QString &s);

// Rows of fields of delimiter-separated text. A field in double quotes may hold delimiters,
// line breaks and doubled quotes (""). Rows end at LF, CR or CR LF; a final line break does
// not start another row.
QList<QStringList> parsedDSVWithDelimiter(const QString &s, QChar delimiter);

// ---- Digests and encodings ----------------------------------------------------------------

// Lowercase hex of the digest of the UTF-8 bytes (40 / 64 characters); none for a null text
// or one with an unpaired surrogate (it has no UTF-8 form).
QString SHA1(const QString &s);
QString SHA256(const QString &s);
QString SHA1(const QByteArray &data);
QString SHA256(const QByteArray &data);

QString hexString(const QByteArray &data);    // two lowercase hex digits per byte
QString base64String(const QByteArray &data); // standard alphabet, no line breaks
// None when the text is not valid Base64 / not an even number of hex digits (white space
// between the digits is allowed).
QByteArray dataFromBase64String(const QString &s);
QByteArray dataFromHexString(const QString &s);
// Byte-wise exclusive or. The result is as long as data; a shorter key repeats, an empty key
// leaves data as it is.
QByteArray xorWith(const QByteArray &data, const QByteArray &key);

// ---- Text <-> bytes -----------------------------------------------------------------------

// Encoding numbers in log lines follow Foundation's NSStringEncoding values, the numbering
// that readers of this field's logs know.
enum class TextEncoding : qint64 {
    ASCII = 1,
    UTF8 = 4,
    ISOLatin1 = 5,
    UTF16 = 10, // with byte-order mark
    UTF16BE = 0x90000100,
    UTF16LE = 0x94000100,
    UTF32 = 0x8c000100,
    UTF32BE = 0x98000100,
    UTF32LE = 0x9c000100,
};

// The text as bytes in the first of UTF-8, ISO Latin 1, ASCII, UTF-16 (host order with BOM)
// that can hold it. A text with an unpaired surrogate fits none: logs
// "Error: can not convert string to data!" and returns none. A null text gives none.
QByteArray dataFromString(const QString &s);

// Text from bytes of unknown encoding. The detection rule is spelled out in TextData.cpp:
// UTF-8 when valid, a byte-order mark decides UTF-16/UTF-32, mostly-UTF-8 is decoded lossily
// (logged), other 8-bit text is ISO Latin 1. Empty data gives none.
QString stringFromData(const QByteArray &data);
// UTF-8 only; otherwise logs "Error: could not create UTF8 string from data %@" and returns
// none. Empty data gives an empty (not null) text.
QString stringUTF8(const QByteArray &data);

// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const QByteArray &data);

// ---- JSON ---------------------------------------------------------------------------------

// Parsed JSON as QVariant (map, list). Parse failures and results of the wrong kind are logged
// at level Error and give none.
QVariant JSONObject(const QByteArray &data);
std::optional<QVariantList> JSONArray(const QByteArray &data);
std::optional<QVariantMap> JSONDictionary(const QByteArray &data);

// The body of a desktop notification (org.freedesktop.Notifications): a server that announces
// "body-markup" reads it as markup, so '&', '<' and '>' of the text (a disk's or volume's name,
// a log line) are written as entities there and never become a link or an image; to any other
// server it goes as it is.
QString notificationBody(const QString &text, bool serverReadsMarkup);

