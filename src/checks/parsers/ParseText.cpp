/*
 * Splits text into lines and words, and reads leading numbers with defined results for missing or
 * oversized digits. Both number readers share leadingNumber and differ in how they convert and
 * limit its digits. The splitters return views into the given text, so that text must outlive the
 * lists.
 */
#include "checks/parsers/ParseText.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <string>

namespace parsers {

QList<QStringView> outputLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            lines.append(text.sliced(start, i - start));
            // Skipping the LF makes "a\r\nb" two lines; otherwise an empty one would appear
            // between them.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // "a\n" gives one line, while "a\n\n" gives "a" and an empty line.
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

QList<QStringView> blankWords(QStringView line)
{
    QList<QStringView> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != u' ' && line[i] != u'\t')
            ++i;
        // Trailing blanks leave i equal to start, which would otherwise add an empty word.
        if (i > start)
            words.append(line.sliced(start, i - start));
    }
    return words;
}

namespace {

// Sign and digit run at the start of a text, after leading blanks: the ASCII form the number
// parsers take. Empty digits when there are none.
struct LeadingNumber {
    bool negative = false;
    std::string digits;
};

LeadingNumber leadingNumber(QStringView text)
{
    LeadingNumber number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        number.negative = text[i] == u'-';
        ++i;
    }
    // A text of zeros thus ends with no digits, which both callers return as 0.
    while (i < n && text[i] == u'0') // leading zeros change nothing and would only cost
        ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        number.digits.push_back(char(text[i].unicode()));
        ++i;
    }
    return number;
}

} // namespace

float integerValue(QStringView text)
{
    const LeadingNumber number = leadingNumber(text);
    if (number.digits.empty())
        return 0.0f;
    float value = 0;
    const char *first = number.digits.data();
    const char *last = first + number.digits.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars leaves value untouched when out of range, so without this a huge number would
    // read as 0.
    if (error == std::errc::result_out_of_range || end != last)
        value = FLT_MAX;
    return number.negative ? -value : value;
}

int integerValueInt(QStringView text)
{
    const LeadingNumber number = leadingNumber(text);
    if (number.digits.empty())
        return 0;
    // With leading zeros gone, 11 digits are beyond the int range anyway. The limit also keeps
    // stoll from throwing; 3000000000 has 10 digits and is clamped below.
    if (number.digits.size() > 10)
        return number.negative ? INT_MIN : INT_MAX;
    const long long magnitude = std::stoll(number.digits);
    const long long value = number.negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

QString driveToolText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    // The cast matters where char is signed: 0xC3 would be negative and pass for ASCII. A two-byte
    // UTF-8 character becomes two replacement characters.
    for (const char byte : bytes)
        text.append(quint8(byte) < 0x80 ? QChar(quint8(byte)) : QChar(QChar::ReplacementCharacter));
    return text;
}

} // namespace parsers
