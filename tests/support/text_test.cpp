/*
 * Checks the text helpers with tables and single examples: splitting, shortening, replacing,
 * escaping, number tests, delimited rows, digests, conversion between bytes and text, and JSON.
 * Table tests loop over rows that pair an input with its expected result. Many helpers answer bad
 * input with a null value, and Qt compares a null string equal to an empty one, so isNull is
 * checked apart from the content. Where error messages matter, a LogCapture is made before the
 * calls and its collected lines are compared afterwards.
 */
#include "support/Text.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Reads up to the first zero unit, so a text with a NUL inside cannot be built with it.
QString u(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The size is passed because the data holds zero bytes. A QByteArray made from the pointer alone
// ends at the first one, so "a\0b" would be one byte long instead of three.
QByteArray bytes(const char *s, qsizetype size)
{
    return QByteArray(s, size);
}

// Holding the function in the row lets lines and words share one table; both have to keep exactly
// this signature.
struct SplitCase {
    const char *name;
    QStringList (*fn)(const QString &);
    QString text;
    QStringList parts;
};

TEST(TextSplit, LinesAndWordsSplitAtEverySeparatorOnItsOwn)
{
    // Each separator character ends a part by itself. In "x\r\ny" the CR ends "x" and the LF ends
    // an empty part, which gives three parts instead of two.
    const SplitCase cases[] = {
        {"CR LF gives an empty part", lines, "x\r\ny", {"x", "", "y"}},
        {"final break gives a last empty part", lines, "a\nb\n", {"a", "b", ""}},
        {"VT FF NEL LS PS", lines, u(u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f"), {"a", "b", "c", "d", "e", "f"}},
        {"no break", lines, "one line", {"one line"}},
        {"tabs and spaces keep empty parts", words, "a b\t\tc", {"a", "b", "", "c"}},
        {"no-break space is a space separator", words, u(u"a\u00A0b\u2003c"), {"a", "b", "c"}},
        {"line breaks are not horizontal", words, "a\nb c", {"a\nb", "c"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.fn(c.text), c.parts) << c.name;
}

TEST(TextSplit, SplitAndCountAgree)
{
    struct Case {
        QString text, sep;
        QStringList parts;
        qsizetype count;
    };
    // Each row has one part more than its count. For "aaa" and "aa" the search goes on behind the
    // match, at index 2, which leaves "a" and a count of 1. An empty separator matches nothing, so
    // the text stays whole.
    const Case cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}, 2},
        {";;", ";", {"", "", ""}, 2},
        {"aaa", "aa", {"", "a"}, 1}, // non-overlapping, unlike QString::count
        {"abc", "x", {"abc"}, 0},
        {"abc", "", {"abc"}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(split(c.text, c.sep), c.parts) << c.text.toStdString();
        EXPECT_EQ(countOccurrences(c.text, c.sep), c.count) << c.text.toStdString();
    }
}

TEST(TextShorten, ClampTailAndSlices)
{
    struct Case {
        QString got, expected;
    };
    const QString s = "abcdef";
    // The byte limit counts UTF-8 bytes but never leaves part of a character: 4 bytes hold two
    // umlauts, and a fifth byte is not enough for the third. The emoji needs 4 bytes after the
    // "a", 5 together, so a limit of 4 keeps just "a". Negative slice indexes count from the end:
    // -2 in six characters is index 4. Limits beyond the length give the whole text.
    const Case cases[] = {
        {clamp(s, 3), "abc"},
        {clamp(s, 10), s},
        {tail(s, 2), "ef"},
        {tail("ab", 5), "ab"},
        {clampByteLength(u(u"äöü"), 4), u(u"äö")},       // three 2-byte characters
        {clampByteLength(u(u"äöü"), 5), u(u"äö")},
        {clampByteLength("abc", 10), "abc"},
        {clampByteLength(u(u"a\U0001F600b"), 4), "a"}, // no half surrogate pair
        {clampByteLength(u(u"a\U0001F600b"), 2), "a"},  // clamp to 2 units cuts the pair
        {slicingSubstringFromIndex(s, 4), "ef"},
        {slicingSubstringFromIndex(s, -2), "ef"},
        {slicingSubstringToIndex(s, -2), "abcd"},
        {slicingSubstringToIndex(s, 99), s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected);
    // The second argument needs its own parentheses, or the macro would take the comma inside the
    // braces as the start of another argument.
    EXPECT_EQ(clamp(QList<int>{1, 2, 3}, 2), (QList<int>{1, 2}));
}

TEST(TextParts, BeforeAfterAndBetween)
{
    const QString s = "key=value=more";
    // Splits at the first separator, so the second "=" stays in the part after it. Without a match
    // the Full functions return the whole text and the Null functions return null.
    EXPECT_EQ(splitBeforeFull(s, "="), "key");
    EXPECT_EQ(splitAfterFull(s, "="), "value=more");
    EXPECT_EQ(splitBeforeFull(s, "#"), s);
    EXPECT_EQ(splitAfterFull(s, "#"), s);
    EXPECT_TRUE(splitBeforeNull(s, "#").isNull());
    EXPECT_TRUE(splitAfterNull(s, "#").isNull());
    // Found but empty is not "not found".
    EXPECT_FALSE(splitBeforeNull(s, "key").isNull());
    EXPECT_TRUE(splitBeforeNull(s, "key").isEmpty());

    // The end mark is searched behind the start mark; otherwise the quote inside build=" would end
    // the value at once. If one of the marks is missing the result is null.
    EXPECT_EQ(between("<build=\"123\"/>", "build=\"", "\""), "123");
    EXPECT_TRUE(between("abc", "x", "c").isNull());
    EXPECT_TRUE(between("abc", "a", "x").isNull());
}

TEST(TextWhitespace, StrippedAnywhereTrimmedAtTheEnds)
{
    // The no-break space counts as whitespace and U+2028 as a newline. Trimming whitespace alone
    // therefore removes the last space and stops at U+2028, which shields the no-break space
    // before it; trimming both sets reaches back to "c".
    const QString s = u(u" \ta b\r\nc\u00A0\u2028 ");
    EXPECT_EQ(strippedOfNewlines(s), u(u" \ta bc\u00A0 "));
    EXPECT_EQ(strippedOfWhitespace(s), u(u"ab\r\nc\u2028"));
    EXPECT_EQ(strippedOfWhitespaceAndNewlines(s), "abc");
    EXPECT_EQ(trimmedOfWhitespace(s), u(u"a b\r\nc\u00A0\u2028"));
    EXPECT_EQ(trimmedOfWhitespaceAndNewlines(s), "a b\r\nc");
}

TEST(TextReplace, SimultaneousReplacementNeverRescansAReplacement)
{
    const QString text = "%C and %D";
    // Replacing one pair after the other would turn %C into %D and then into "disk", giving "disk
    // and disk". The order of the pairs makes no difference here.
    EXPECT_EQ(stringByReplacingMultipleStrings(text, {{"%C", "%D"}, {"%D", "disk"}}), "%D and disk");
    EXPECT_EQ(stringByReplacingMultipleStrings(text, {{"%D", "disk"}, {"%C", "%D"}}), "%D and disk");

    // %S becomes %C and stays so, although the map has an entry for %C as well.
    QVariantMap map{{QStringLiteral("%C"), QStringLiteral("S.M.A.R.T.")}, {QStringLiteral("%D"), QVariant()}, {QStringLiteral("%S"), QStringLiteral("%C")}};
    EXPECT_EQ(stringByReplacingMultipleStrings("%C %D %S", map), "S.M.A.R.T. %D %C") << "a none value is skipped";

    // The ampersands of the inserted entities must not be escaped again, or "&lt;" would end up as
    // "&amp;lt;".
    EXPECT_EQ(escapedForXML("a<b&c"), "a&lt;b&amp;c");
    EXPECT_EQ(escapedForXML("\"x\" & 'y' > z"), "&quot;x&quot; &amp; &#39;y&#39; &gt; z");
}

TEST(TextEscape, PercentEncodingBothWays)
{
    // The characters that structure an address, such as : @ ? = and &, stay as they are. A percent
    // sign is encoded, or unescaping would read it as the start of an escape, and é becomes its
    // two UTF-8 bytes.
    EXPECT_EQ(escaped(u(u"mailto:a@b.c?subject=Hi there&body=100% é\n")),
              "mailto:a@b.c?subject=Hi%20there&body=100%25%20%C3%A9%0A");
    // Stricter than escaped: the hyphen and the slash are encoded too.
    EXPECT_EQ(encoded(u(u"a-b c/é")), "a%2Db%20c%2F%C3%A9");
    EXPECT_EQ(unescaped("Hi%20there%C3%A9"), u(u"Hi thereé"));
    EXPECT_EQ(unescaped(escaped(u(u"x y&é"))), u(u"x y&é"));
    // A cut escape, digits that are not hexadecimal and bytes that are not UTF-8 each make the
    // whole result null, not a partly decoded text.
    EXPECT_TRUE(unescaped("100%").isNull());
    EXPECT_TRUE(unescaped("%zz").isNull());
    EXPECT_TRUE(unescaped("%FF").isNull()) << "not UTF-8";
    EXPECT_EQ(rot13("Hello, World"), "Uryyb, Jbeyq");
}

TEST(TextTests, NumberTests)
{
    struct Case {
        QString text;
        bool integer, integerOnly, floating, number;
    };
    // The integer column holds once the text has a decimal digit somewhere, so "12a" and "-1"
    // pass. The integerOnly column fails on a character that is not a digit, which is why the
    // empty text passes. The number column accepts digits with a point or comma but no sign.
    const Case cases[] = {
        {"12a", true, false, false, false},
        {"", false, true, false, false},
        {"123", true, true, false, true},
        {"1.5", true, false, true, true},
        {"1,000", true, false, true, true},
        {"a.b", false, false, false, false},
        {"-1", true, false, false, false},
        {u(u"\u0663\u0664"), true, true, false, true}, // Arabic-Indic digits are decimal digits
    };
    for (const auto &c : cases) {
        const std::string name = c.text.toStdString();
        EXPECT_EQ(isIntegerNumber(c.text), c.integer) << name;
        EXPECT_EQ(isIntegerNumberOnly(c.text), c.integerOnly) << name;
        EXPECT_EQ(isFloatNumber(c.text), c.floating) << name;
        EXPECT_EQ(isNumber(c.text), c.number) << name;
    }
}

TEST(TextTests, PrefixesAndContainment)
{
    EXPECT_TRUE(hasAnyPrefix("/dev/sda", {"/dev/nvme", "/dev/sd"}));
    // With an empty list there is nothing to match, so the answer is false.
    EXPECT_FALSE(hasAnyPrefix("/dev/sda", {}));
    EXPECT_TRUE(hasAnySuffix("icon.png", {".jpg", ".png"}));
    EXPECT_TRUE(containsAny("I/O Error", {"i/o error"}, true));
    EXPECT_FALSE(containsAny("I/O Error", {"i/o error"}));
    EXPECT_TRUE(containsAll("abc", {"a", "c"}));
    EXPECT_FALSE(containsAll("abc", {"a", "x"}));
}

TEST(TextDSV, QuotedFieldsDoubledQuotesAndLineBreaks)
{
    // CR LF ends one row here, without the empty part that lines gives. Inside quotes a delimiter
    // or line break belongs to the field, and a doubled quote stands for one. The last line break
    // adds no empty row.
    const auto rows = parsedDSVWithDelimiter("a,\"b,c\",\"say \"\"hi\"\"\"\r\n1,,3\n\"two\nlines\",x\n", u',');
    const QList<QStringList> expected{{"a", "b,c", "say \"hi\""}, {"1", "", "3"}, {"two\nlines", "x"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(parsedDSVWithDelimiter("a;b", u';'), (QList<QStringList>{{"a", "b"}}));
    EXPECT_TRUE(parsedDSVWithDelimiter("", u',').isEmpty());
}

TEST(TextDigest, KnownVectorsAndForm)
{
    EXPECT_EQ(SHA1(QString("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d"); // FIPS 180 example
    EXPECT_EQ(SHA1(QString("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(SHA256(QString("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(SHA1(u(u"é")), SHA1(QByteArray("\xC3\xA9"))) << "digest of the UTF-8 bytes";
    const QString digest = SHA1(u(u"any text, ü"));
    // Two hexadecimal digits for each byte: 20 bytes of SHA-1 give 40, and 32 bytes of SHA-256
    // give 64.
    EXPECT_EQ(digest.size(), 40);
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(SHA256(QByteArray("abc")).size(), 64);
    EXPECT_TRUE(SHA1(QString(QChar(0xD800))).isNull()) << "no UTF-8 form";
}

TEST(TextData, HexBase64AndXor)
{
    const QByteArray data = bytes("\x00\xAB\xFF", 3);
    EXPECT_EQ(hexString(data), "00abff");
    EXPECT_FALSE(hexString(QByteArray()).isNull());
    // White space between the digits is skipped and both letter cases are read. An odd number of
    // digits gives null.
    EXPECT_EQ(dataFromHexString("00 ab\nFF"), data);
    EXPECT_TRUE(dataFromHexString("abc").isNull());
    EXPECT_TRUE(dataFromHexString("zz").isNull());
    EXPECT_EQ(base64String(QByteArray("any carnal pleasure")), "YW55IGNhcm5hbCBwbGVhc3VyZQ==");
    EXPECT_EQ(dataFromBase64String(base64String(data)), data);
    EXPECT_TRUE(dataFromBase64String("!!!").isNull());
    // A key shorter than the data is repeated: 1^1=0, 2^1=3, 3^1=2. Applying the same key twice
    // gives the data back.
    EXPECT_EQ(xorWith(QByteArray("\x01\x02\x03", 3), QByteArray("\x01", 1)), QByteArray("\x00\x03\x02", 3));
    EXPECT_EQ(xorWith(xorWith(QByteArray("secret"), QByteArray("key")), QByteArray("key")), QByteArray("secret"));
}

TEST(TextData, StringToDataAndItsError)
{
    LogCapture log;
    EXPECT_EQ(dataFromString(u(u"é")), QByteArray("\xC3\xA9"));
    // A null string gives null data without an error. The log is checked before the next call
    // because its lines add up.
    EXPECT_TRUE(dataFromString(QString()).isNull());
    EXPECT_TRUE(log.errors().isEmpty());
    EXPECT_TRUE(dataFromString("a" + QString(QChar(0xDC00))).isNull());
    EXPECT_EQ(log.errors(), QStringList{QStringLiteral("Error: can not convert string to data!")});
}

TEST(TextData, StringDetection)
{
    struct Case {
        const char *name;
        QByteArray data;
        QString text;     // null: none
        QString logLine;  // the one Error line expected, or empty
    };
    // The UTF-32 LE mark begins with the two bytes of the UTF-16 LE mark, so the longer one has to
    // be recognised first. A lone E9 is read as Latin 1 without a log line, while FF after a valid
    // UTF-8 pair is replaced by U+FFFD. The number after the arrow is the length of the resulting
    // text, and the data is printed in groups of four bytes.
    const Case cases[] = {
        {"empty gives none", QByteArray(""), QString(), {}},
        {"ASCII", QByteArray("plain"), "plain", {}},
        {"UTF-8", QByteArray("caf\xC3\xA9"), u(u"café"), {}},
        {"NUL bytes are text", bytes("a\0b", 3), QString::fromLatin1("a\0b", 3), {}},
        {"UTF-8 mark dropped", QByteArray("\xEF\xBB\xBFhi"), "hi", {}},
        {"UTF-16 LE XML declaration", bytes("\xFF\xFE<\0?\0x\0", 8), "<?x", {}},
        {"UTF-16 BE", bytes("\xFE\xFF\0h\0i", 6), "hi", {}},
        {"UTF-32 LE", bytes("\xFF\xFE\0\0h\0\0\0", 8), "h", {}},
        {"ISO Latin 1", QByteArray("caf\xE9"), u(u"café"), {}},
        {"UTF-8 with a bad byte is lossy", QByteArray("\xC3\xA9 \xFF"), u(u"é \uFFFD"),
         u(u"Error: used lossy conversion 4 data <c3a920ff> => 3 / é \uFFFD")},
        {"cut UTF-16 is lossy", bytes("\xFF\xFEh\0i\0j", 7), u(u"hi\uFFFD"),
         u(u"Error: used lossy conversion 2483028224 data <fffe6800 69006a> => 3 / hi\uFFFD")},
        {"C1 bytes fall back to ISO Latin 1", QByteArray("a\x80z"), u(u"a\u0080z"),
         u(u"Error: used fallback conversion 5 data <61807a> => 3 / a\\x80z")}, // as the log shows it
    };
    for (const auto &c : cases) {
        // A new capture for each row, so that an error of one row is not counted in the next.
        LogCapture log;
        const QString text = stringFromData(c.data);
        EXPECT_EQ(text.isNull(), c.text.isNull()) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(log.errors(), c.logLine.isEmpty() ? QStringList() : QStringList{c.logLine}) << c.name;
    }
}

TEST(TextData, StringUTF8OnlyAcceptsUTF8)
{
    LogCapture log;
    EXPECT_EQ(stringUTF8(QByteArray("caf\xC3\xA9")), u(u"café"));
    EXPECT_FALSE(stringUTF8(QByteArray()).isNull());
    EXPECT_TRUE(stringUTF8(QByteArray("caf\xE9")).isNull());
    EXPECT_TRUE(stringUTF8(QByteArray(150, '\xFF')).isNull());
    // The message prints just the first 100 of the 150 bytes: 25 groups of four bytes each.
    const QString first100 = QStringLiteral("<") + QStringList(25, QStringLiteral("ffffffff")).join(u' ') + u'>';
    EXPECT_EQ(log.errors(), (QStringList{QStringLiteral("Error: could not create UTF8 string from data <636166e9>"),
                                         QStringLiteral("Error: could not create UTF8 string from data ") + first100}));
}

TEST(TextJSON, KindsAndErrors)
{
    LogCapture log;
    const auto dict = JSONDictionary(R"({"a": 1, "b": [true, "x"]})");
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(dict->value(QStringLiteral("b")).toList().size(), 2);
    const auto list = JSONArray("[1, 2]");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2);
    EXPECT_TRUE(JSONObject("[1]").isValid());
    EXPECT_TRUE(log.errors().isEmpty());

    // Valid JSON of the wrong kind counts as a failure like broken JSON does, hence three errors
    // for these three calls.
    EXPECT_FALSE(JSONArray(R"({"a": 1})"));
    EXPECT_FALSE(JSONDictionary("[1]"));
    EXPECT_FALSE(JSONObject("{broken").isValid());
    EXPECT_EQ(log.errors().size(), 3);
}

} // namespace

// A name such as "<img src=x> <a href=y>Data</a> & more" is shown as text by a server that reads
// markup; a server that does not gets the text as it is.
TEST(NotificationBody, MarkupOfTheTextIsEscapedForAServerThatReadsMarkup)
{
    const QString name = QStringLiteral("Disk <img src=\"file:///x.png\"/> <a href=\"http://x\">Data</a> & <b>more</b>");
    // Only the angle brackets and the ampersand are replaced; the double quotes stay, unlike with
    // escapedForXML.
    EXPECT_EQ(notificationBody(name, true),
              QStringLiteral("Disk &lt;img src=\"file:///x.png\"/&gt; &lt;a href=\"http://x\"&gt;Data&lt;/a&gt; &amp; &lt;b&gt;more&lt;/b&gt;"));
    EXPECT_EQ(notificationBody(name, false), name);
}
