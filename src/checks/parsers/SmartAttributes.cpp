#include "checks/parsers/SmartAttributes.h"

#include "checks/parsers/ParseText.h"
#include "support/Format.h"

#include <optional>

namespace parsers {

namespace {

const QString kNvmeMarker = QStringLiteral("NVMe Log");
const QString kAtaMarker = QStringLiteral("ATTRIBUTE_NAME");

// The text after the first marker up to its next occurrence or the end; none without one.
std::optional<QStringView> sectionAfter(QStringView output, const QString &marker)
{
    const qsizetype at = output.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringView rest = output.sliced(at + marker.size());
    const qsizetype next = rest.indexOf(marker);
    return next < 0 ? rest : rest.first(next);
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A separator between digit groups in a locale-formatted count: '.' (German), '\'' (Swiss),
// a space or no-break space (French, Windows), and U+FFFD, which is what the drive tool's
// ASCII reading makes of each byte of a non-ASCII separator (U+202F is three of them).
bool isGroupSeparator(QChar c)
{
    return c == u'.' || c == u'\'' || c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F)
        || c == QChar(0x2009) || c == QChar(QChar::ReplacementCharacter);
}

// "29.426.647" is 29426647 to anyone who reads it, not 29: the health log holds counts only,
// never fractions, so digit groups of three behind a short separator run are one number.
// The leading group has 1 to 3 digits. Returns the plain digits, or none when the text does
// not start with such a grouped number.
std::optional<QString> ungrouped(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    QString digits;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        digits.append(text[i++]);
    const qsizetype firstStart = i;
    while (i < n && isDigit(text[i]))
        digits.append(text[i++]);
    if (i - firstStart < 1 || i - firstStart > 3)
        return std::nullopt;
    int groups = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && j - i < 3 && isGroupSeparator(text[j]))
            ++j;
        if (j == i || j + 3 > n)
            break;
        if (!isDigit(text[j]) || !isDigit(text[j + 1]) || !isDigit(text[j + 2]))
            break;
        if (j + 3 < n && isDigit(text[j + 3]))
            break;
        digits.append(text.sliced(j, 3));
        i = j + 3;
        ++groups;
    }
    if (groups == 0)
        return std::nullopt;
    return digits;
}

int hexDigitValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// "0x..." read as a 32-bit unsigned number: hex digits up to the first other character,
// saturating at 0xFFFFFFFF.
quint32 hexValue(QStringView text)
{
    quint64 value = 0;
    for (qsizetype i = 2; i < text.size() && hexDigitValue(text[i]) >= 0; ++i) {
        value = value * 16 + quint64(hexDigitValue(text[i]));
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return quint32(value);
}

// "0x0033", or the letters of "-f brief" and of smartctl 5.3x ("PO--CK", "-O---M").
bool isFlagsWord(QStringView word)
{
    if (word.size() != 6)
        return false;
    if (word.startsWith(u"0x"))
        return true;
    for (const QChar c : word)
        if (c != u'-' && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

} // namespace

float nvmeFieldValue(QStringView valueText)
{
    QString text = valueText.toString();
    const qsizetype bracket = text.indexOf(u'[');
    if (bracket >= 0)
        text.truncate(bracket);
    text.remove(u',');
    text.remove(u'%');
    text.remove(QStringLiteral("Celsius"));
    const QStringView value = QStringView(text).trimmed();
    if (value.startsWith(u"0x"))
        return float(hexValue(value));
    if (const auto digits = ungrouped(value))
        return integerValue(*digits);
    return integerValue(value);
}

QList<AttributeValue> parseNvmeHealthLog(QStringView output)
{
    QList<AttributeValue> values;
    const auto section = sectionAfter(output, kNvmeMarker);
    if (!section)
        return values;
    // A field is its name, a colon, blanks and its value. smartctl aligns the values with at
    // least three blanks, but 6.x and some builds print one ("Temperature: 34 Celsius"): any
    // run of blanks after the colon separates.
    for (const QStringView line : outputLines(*section)) {
        const qsizetype at = line.indexOf(u':');
        if (at <= 0 || at + 1 >= line.size() || (line[at + 1] != u' ' && line[at + 1] != u'\t'))
            continue;
        const QStringView rest = line.sliced(at + 1);
        if (rest.contains(u": ") || rest.trimmed().isEmpty())
            continue; // not exactly two parts
        const float value = nvmeFieldValue(rest);
        values.append({line.first(at).toString(), value, value});
    }
    return values;
}

QList<AttributeValue> parseAtaAttributeTable(QStringView output, const QString &diskName)
{
    QList<AttributeValue> values;
    const auto section = sectionAfter(output, kAtaMarker);
    if (!section)
        return values;
    for (const QStringView line : outputLines(*section)) {
        if (line.trimmed().startsWith(u"FLAG"))
            continue; // the rest of the header line
        const QList<QStringView> words = blankWords(line);
        if (words.isEmpty() || integerValue(words.first()) == 0)
            break; // the blank line or the flag legend after the table
        if (words.size() < 4)
            continue; // output cut short in the middle of a line: nothing to read

        // smartctl 5.x printed some names with blanks ("240 Head flying hours 0x0001 100 ..."):
        // the name runs up to the flags word, and the columns after it shift with it.
        qsizetype flags = 2;
        if (!isFlagsWord(words[2]))
            for (qsizetype i = 3; i + 1 < words.size(); ++i)
                if (isFlagsWord(words[i])) {
                    flags = i;
                    break;
                }
        QStringList name;
        for (qsizetype i = 1; i < flags; ++i)
            name.append(words[i].toString());

        float raw = 0;
        if (words.last().contains(u')')) {
            // "35 (Min/Max 18/46)", "38 (0 16 0 0 0)": the number before the parenthesis.
            qsizetype open = -1;
            for (qsizetype i = words.size() - 1; i >= 0; --i) {
                if (words[i].contains(u'(')) {
                    open = i;
                    break;
                }
            }
            if (open <= 0)
                continue;
            raw = integerValue(words[open - 1]);
        } else {
            raw = integerValue(words.last());
        }
        values.append({diskName + QStringLiteral(": ") + name.join(u' '), integerValue(words[flags + 1]), raw});
    }
    return values;
}

AttributeReading parseSmartAttributes(QStringView output, const QString &diskName)
{
    AttributeReading reading;
    if (output.contains(kNvmeMarker)) {
        reading.source = AttributeSource::NvmeHealthLog;
        reading.values = parseNvmeHealthLog(output);
    } else if (output.contains(kAtaMarker)) {
        reading.source = AttributeSource::AtaTable;
        reading.values = parseAtaAttributeTable(output, diskName);
    }
    return reading;
}

QString attributeReportText(const QString &commandLine, const QString &output, const AttributeReading &reading)
{
    if (reading.found())
        return makeString("%@\n\n%@", commandLine, output);
    return makeString("%@\n\n\n%@",
                      tq::localized(QStringLiteral("An error occured or this disk does not support S.M.A.R.T. - full output follows:")),
                      output);
}

} // namespace parsers
