/*
 * Compares what makeString builds from a printf-like format with the text expected, one table row
 * per case. Besides the C conversions it knows %@, which writes strings, numbers, dates, URLs,
 * lists and maps.
 */
#include "support/Format.h"

#include <gtest/gtest.h>

namespace {

// Both texts are ready once the table is built, so the loop only compares.
struct Row {
    QString expected;
    QString actual;
};

TEST(MakeString, ConversionsAsTheSystemUsesThem)
{
    const QVariantList list{QStringLiteral("disk0"), 3};
    QVariantMap dict;
    dict.insert(QStringLiteral("%D"), QStringLiteral("Macintosh HD"));
    int local = 0;
    // The edge cases: a %@ without an argument or with an invalid QVariant gives "(null)", a lone
    // % at the end stays, and %.2f takes the integer 50.
    const Row rows[] = {
        {"plain text", makeString("plain text")},
        {"Status: disk0", makeString("Status: %@", QStringLiteral("disk0"))},
        {"Status: disk0", makeString("Status: %@", "disk0")},
        {"42 -7 42 -7", makeString("%i %d %li %ld", 42, -7, 42L, qint64(-7))},
        {"4294967295 18446744073709551615", makeString("%u %lu", 4294967295u, quint64(18446744073709551615ull))},
        {"ff 000000ff FF", makeString("%x %08x %X", 255, 255, 255)},
        {"3.141593 3.14 3.1 3.1416", makeString("%f %.2f %.1f %.4f", 3.14159265, 3.14159265, 3.14159265, 3.14159265)},
        {"100% done", makeString("%i%% done", 100)},
        {"5 0.5 0.1", makeString("%@ %@ %@", 5, 0.5, 0.1)},
        {"0.1", makeString("%@", 0.1f)},
        {"2026-01-15 10:00:00 +0000", makeString("%@", QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC))},
        {"file:///usr/bin/app", makeString("%@", QUrl(QStringLiteral("file:///usr/bin/app")))},
        {"(\n    disk0,\n    3\n)", makeString("%@", list)},
        {"{\n    \"%D\" = \"Macintosh HD\";\n}", makeString("%@", dict)},
        {"(null)", makeString("%@", QVariant())},
        {"(null) and nothing", makeString("%@ and nothing")},
        {"  7|7  ", makeString("%3i|%-3i", 7, 7)},
        {"x", makeString("%c", 'x')},
        {"1 0", makeString("%i %i", true, false)},
        {"50.00 percent", makeString("%.2f percent", 50)},
        {"12.5", makeString("%@", QVariant(12.5f))},
        {"abc%", makeString("abc%")},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.actual, r.expected);
    // The address changes from run to run, so only its prefix is checked.
    EXPECT_TRUE(makeString("%p", static_cast<const void *>(&local)).startsWith(QStringLiteral("0x")));
}

TEST(MakeString, TextArgumentsAreNeverReinterpretedAsFormats)
{
    // Inserted text must not be scanned again, or its %i would ask for an argument that was never
    // passed.
    EXPECT_EQ(makeString("<%@>", QStringLiteral("%i %@ %n")), QStringLiteral("<%i %@ %n>"));
}

} // namespace
