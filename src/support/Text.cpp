/*
 * Splits, shortens, strips, escapes and tests QStrings without changing the argument. The
 * splitting, removing and trimming functions hand a character predicate to a few shared templates,
 * so lines and words differ only in what they treat as a separator. A null QString means "nothing
 * found" while an empty one is a real result, and nonNull keeps the two apart; the Full variants
 * and between build on the Null variants through that difference. All overloads for multiple
 * replacement end in the one that takes a QList. Nothing is kept between calls but constants and
 * the locale's separators, so calls may come in any order.
 */
#include "support/Text.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

// A found part must read as "found", even when it is empty.
QString nonNull(const QString &s)
{
    // The literal is empty but not null, so a caller's isNull() test still sees a result.
    return s.isNull() ? QString(QStringLiteral("")) : s;
}

bool isNewline(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(QChar c)
{
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    // U+2028 and U+2029 have categories of their own and do not match here.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

template <typename Pred>
QStringList splitWhere(const QString &s, Pred isSeparator)
{
    // The result has one part more than there are separators, so an empty text gives one empty
    // part and words("a  b") gives "a", "", "b". countOccurrences relies on the same rule in
    // split.
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isSeparator(s.at(i))) {
            parts.append(s.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(s.mid(start));
    return parts;
}

template <typename Pred>
QString removedWhere(const QString &s, Pred drop)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!drop(c))
            out.append(c);
    // Null stays null, but a text that loses all its characters comes back empty and not null.
    return s.isNull() ? QString() : nonNull(out);
}

template <typename Pred>
QString trimmedWhere(const QString &s, Pred drop)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && drop(s.at(begin)))
        ++begin;
    // Testing end against begin stops this loop when the first one has already consumed the whole
    // text; the result is then empty.
    while (end > begin && drop(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

// Calls f with every code point; an unpaired surrogate is passed as it is.
template <typename F>
void forEachCodePoint(const QString &s, F f)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s.at(i).unicode();
        // The bounds test must come before at(i + 1), since a high surrogate may be the last unit.
        // The extra step below keeps the low half from being passed to f a second time.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        }
        f(c);
    }
}

} // namespace

// ---- Splitting and counting -------------------------------------------------------------

QStringList lines(const QString &s)
{
    return splitWhere(s, [](QChar c) { return isNewline(c.unicode()); });
}

QStringList words(const QString &s)
{
    return splitWhere(s, isHorizontalSpace);
}

QStringList split(const QString &s, const QString &sep)
{
    // QString::split would cut at every position for an empty separator. Returning one part also
    // makes countOccurrences give 0 for an empty sub.
    if (sep.isEmpty())
        return {s};
    return s.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

qsizetype countOccurrences(const QString &s, const QString &sub)
{
    return split(s, sub).size() - 1;
}

// ---- Shortening --------------------------------------------------------------------------

QString clamp(const QString &s, qsizetype n)
{
    // A negative n is below any size, so it takes the first branch and is raised to 0, giving an
    // empty text.
    return s.size() > n ? s.left(qMax<qsizetype>(n, 0)) : s;
}

QString clampByteLength(const QString &s, qsizetype n)
{
    // Each UTF-16 unit takes at least one byte in UTF-8, so nothing beyond n units could fit.
    // Cutting here first spares encoding a long text in full.
    QString out = clamp(s, n);
    // The cut may have fallen inside a surrogate pair and left its first half at the end.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    qsizetype bytes = out.toUtf8().size();
    // The byte count is lowered by the size of each dropped character instead of encoding the
    // whole text again. With "aé€" and n = 4 the count starts at 1 + 2 + 3 = 6; dropping "€"
    // leaves 3, and "aé" is returned. The isEmpty test ends the loop for a negative n.
    while (bytes > n && !out.isEmpty()) {
        const bool pair = out.size() >= 2 && out.back().isLowSurrogate() && out.at(out.size() - 2).isHighSurrogate();
        const qsizetype units = pair ? 2 : 1;
        bytes -= QStringView(out).right(units).toUtf8().size();
        out.chop(units);
    }
    return out;
}

QString tail(const QString &s, qsizetype n)
{
    return s.size() > n ? s.right(qMax<qsizetype>(n, 0)) : s;
}

QString slicingSubstringFromIndex(const QString &s, qsizetype index)
{
    // With "hello", -2 becomes 3 and yields "lo". An index of -9 becomes -4 and is pinned to 0,
    // which yields the whole text.
    if (index < 0)
        index += s.size();
    return s.mid(qBound<qsizetype>(0, index, s.size()));
}

QString slicingSubstringToIndex(const QString &s, qsizetype index)
{
    // With "hello", -2 becomes 3 and yields "hel"; -9 is pinned to 0 and yields an empty text.
    if (index < 0)
        index += s.size();
    return s.left(qBound<qsizetype>(0, index, s.size()));
}

// ---- Parts around a marker --------------------------------------------------------------

QString splitBeforeNull(const QString &s, const QString &sep)
{
    const qsizetype at = s.indexOf(sep);
    // For "=x" and "=" the part before is empty, yet it must not be null, or splitBeforeFull would
    // return the whole text instead.
    return at < 0 ? QString() : nonNull(s.left(at));
}

QString splitAfterNull(const QString &s, const QString &sep)
{
    const qsizetype at = s.indexOf(sep);
    return at < 0 ? QString() : nonNull(s.mid(at + sep.size()));
}

QString splitBeforeFull(const QString &s, const QString &sep)
{
    const QString part = splitBeforeNull(s, sep);
    return part.isNull() ? s : part;
}

QString splitAfterFull(const QString &s, const QString &sep)
{
    const QString part = splitAfterNull(s, sep);
    return part.isNull() ? s : part;
}

QString between(const QString &s, const QString &start, const QString &end)
{
    // The end marker is looked for only behind the start marker, so "]x[y]" with "[" and "]" gives
    // "y".
    const QString after = splitAfterNull(s, start);
    return after.isNull() ? QString() : splitBeforeNull(after, end);
}

// ---- White space --------------------------------------------------------------------------

QString strippedOfNewlines(const QString &s)
{
    return removedWhere(s, [](QChar c) { return isNewline(c.unicode()); });
}

QString strippedOfWhitespace(const QString &s)
{
    return removedWhere(s, isHorizontalSpace);
}

QString strippedOfWhitespaceAndNewlines(const QString &s)
{
    return removedWhere(s, [](QChar c) { return isNewline(c.unicode()) || isHorizontalSpace(c); });
}

QString trimmedOfWhitespace(const QString &s)
{
    return trimmedWhere(s, isHorizontalSpace);
}

QString trimmedOfWhitespaceAndNewlines(const QString &s)
{
    return trimmedWhere(s, [](QChar c) { return isNewline(c.unicode()) || isHorizontalSpace(c); });
}

// ---- Escaping -----------------------------------------------------------------------------

QString escaped(const QString &s)
{
    // QUrl leaves the unreserved characters (letters, digits, - . _ ~) alone already.
    return QString::fromLatin1(QUrl::toPercentEncoding(s, "!$&'()*+,;=:@/?"));
}

QString encoded(const QString &s)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (char byte : s.toUtf8()) {
        // char may be signed; without the cast a byte from 0x80 up could give a negative index
        // into hex. "é" is the bytes C3 A9 and becomes "%C3%A9".
        const auto b = static_cast<uchar>(byte);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out.append(QChar(b));
        } else {
            out.append(u'%');
            out.append(QChar(hex[b >> 4]));
            out.append(QChar(hex[b & 0xF]));
        }
    }
    return s.isNull() ? QString() : nonNull(out);
}

QString unescaped(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    // fromPercentEncoding does not report malformed input, so every '%' is checked before
    // decoding. Skipping the two digits matches its single round of decoding: "%2541" becomes
    // "%41", not "A".
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%')
            continue;
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8.at(i + 1))) || !isxdigit(uchar(utf8.at(i + 2))))
            return {};
        i += 2;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(utf8);
    // Well-formed escapes can still spell bytes that are no text, such as "%FF"; fromUtf8 would
    // quietly put replacement characters there.
    if (s.isNull() || !isValidUtf8(bytes))
        return {};
    return nonNull(QString::fromUtf8(bytes));
}

QString escapedForXML(const QString &s)
{
    // The '&' in a written entity is not escaped again, because only characters of the original
    // text were tagged: "a<b&c" becomes "a&lt;b&amp;c".
    return stringByReplacingMultipleStrings(s, {{QStringLiteral("&"), QStringLiteral("&amp;")},
                                                {QStringLiteral("\""), QStringLiteral("&quot;")},
                                                {QStringLiteral("'"), QStringLiteral("&#39;")},
                                                {QStringLiteral(">"), QStringLiteral("&gt;")},
                                                {QStringLiteral("<"), QStringLiteral("&lt;")}});
}

QString stringByReplacingMultipleStrings(const QString &s, const QList<std::pair<QString, QString>> &replacements)
{
    // Every key is first tagged in place with a marker that ordinary text never holds; then
    // only tagged keys are replaced, so a replacement's own text is never taken for a key.
    static const QString marker = QStringLiteral("Xq7Zr2Vk9Tw4Lm8J");
    // An empty key would match at every position, so it must be dropped before tagging.
    QList<std::pair<QString, QString>> entries;
    for (const auto &entry : replacements)
        if (!entry.first.isEmpty() && !entry.second.isNull())
            entries.append(entry);

    // Swapping a and b in "ab", with M for the marker: tagging gives "aMbM", replacing "aM" by "b"
    // gives "bbM", and replacing "bM" by "a" gives "ba". The new "b" carries no marker and so is
    // left alone.
    QString out = s;
    for (const auto &[key, value] : entries)
        out.replace(key, key + marker);

    // Passes repeat until nothing changes. A pass that changes something removes markers,
    // unless a replacement brings some back; stopping when the count stays keeps even such
    // a replacement from looping forever.
    qsizetype markers = out.count(marker);
    for (;;) {
        const QString before = out;
        for (const auto &[key, value] : entries)
            out.replace(key + marker, value);
        const qsizetype left = out.count(marker);
        if (out == before || left >= markers)
            break;
        markers = left;
    }
    return out;
}

QString stringByReplacingMultipleStrings(const QString &s, std::initializer_list<std::pair<QString, QString>> replacements)
{
    // The explicit QList selects the overload above; passing the initializer_list on would make
    // this function call itself without end.
    return stringByReplacingMultipleStrings(s, QList<std::pair<QString, QString>>(replacements));
}

QString stringByReplacingMultipleStrings(const QString &s, const QVariantMap &replacements)
{
    QList<std::pair<QString, QString>> entries;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            entries.append({it.key(), it.value().toString()});
    return stringByReplacingMultipleStrings(s, entries);
}

QString rot13(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Only ASCII letters move. The remainder wraps the second half of the alphabet: 'n' is 13,
        // 13 + 13 = 26 gives 0, so 'a'. Applying the function twice restores the text.
        if (u >= 'a' && u <= 'z')
            c = QChar(u'a' + (u - u'a' + 13) % 26);
        else if (u >= 'A' && u <= 'Z')
            c = QChar(u'A' + (u - u'A' + 13) % 26);
    }
    return out;
}

// ---- Tests on texts -----------------------------------------------------------------------

bool hasAnyPrefix(const QString &s, const QStringList &prefixes)
{
    // An empty list gives false, while an empty prefix in the list matches every text.
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return s.startsWith(p); });
}

bool hasAnySuffix(const QString &s, const QStringList &suffixes)
{
    return std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString &p) { return s.endsWith(p); });
}

bool containsAny(const QString &s, const QStringList &parts, bool caseInsensitive)
{
    const auto cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return std::any_of(parts.cbegin(), parts.cend(), [&](const QString &p) { return s.contains(p, cs); });
}

bool containsAll(const QString &s, const QStringList &parts)
{
    // An empty list gives true here, unlike in containsAny.
    return std::all_of(parts.cbegin(), parts.cend(), [&](const QString &p) { return s.contains(p); });
}

bool isIntegerNumber(const QString &s)
{
    bool digit = false;
    // isDigit accepts the decimal digits of all scripts, not just 0-9. Some lie above U+FFFF,
    // which is why whole code points are tested and not single QChars.
    forEachCodePoint(s, [&](char32_t c) { digit = digit || QChar::isDigit(c); });
    return digit;
}

bool isIntegerNumberOnly(const QString &s)
{
    // Starting from true makes the empty text pass, so isNumber has to rule it out itself. A sign
    // is not a digit, so "-5" fails.
    bool only = true;
    forEachCodePoint(s, [&](char32_t c) { only = only && QChar::isDigit(c); });
    return only;
}

bool isFloatNumber(const QString &s)
{
    // The separators of the locale in use when first asked; computed once per process.
    static const QString separators = [] {
        const QLocale locale;
        return QStringLiteral(",.") + locale.groupSeparator() + locale.decimalPoint();
    }();
    if (!isIntegerNumber(s))
        return false;
    // One separator anywhere is enough, whatever its position or number: "1.2.3" passes as well as
    // "1,5".
    for (QChar c : separators)
        if (s.contains(c))
            return true;
    return false;
}

bool isNumber(const QString &s)
{
    return !s.isEmpty() && (isIntegerNumberOnly(s) || isFloatNumber(s));
}

QList<QStringList> parsedDSVWithDelimiter(const QString &s, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // Quotes switch this state on and off anywhere in a field and are not kept: a"b,c"d with a
    // comma as delimiter is the single field ab,cd. An empty field, quoted or not, comes out as a
    // null QString.
    bool quoted = false;
    bool rowOpen = false; // something of the current row has been read
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (quoted) {
            if (c != u'"')
                field.append(c);
            else if (i + 1 < s.size() && s.at(i + 1) == u'"')
                field.append(s.at(++i));
            else
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
            // Set for the quote itself, so that a last row holding just "" still counts as a row
            // with one empty field.
            rowOpen = true;
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
            rowOpen = true;
        } else if (c == u'\n' || c == u'\r') {
            // CR LF must be taken as one break, or the LF would add a row of its own. A blank line
            // does give a row, with one empty field.
            if (c == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            rowOpen = false;
        } else {
            field.append(c);
            rowOpen = true;
        }
    }
    // Emits a last row that has no line break. An unclosed quote also ends here, with everything
    // after it, line breaks included, in the last field.
    if (rowOpen) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QString notificationBody(const QString &text, bool serverReadsMarkup)
{
    if (!serverReadsMarkup)
        return text;
    QString out;
    // The spare 16 units leave room for a few entities; the text grows by itself if more are
    // needed.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Each input character is looked at once, so the '&' of a written entity is not escaped
        // again: "<b>" becomes "&lt;b&gt;". Quotes stay as they are, unlike in escapedForXML.
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        default: out += c; break;
        }
    }
    return out;
}
