/*
 * Checks the date and time text of tq::formatDate in two ways. One test sweeps a grid of locales,
 * styles and times and compares each result with tq::formatDateWithIcu, so the installed ICU sets
 * the expected text. The other compares one moment with literal strings, then covers other
 * locales, a long style and an invalid date. The tests share no state and can run in either order.
 */
#include "support/DateFormat.h"

#include <gtest/gtest.h>

namespace {

using tq::DateStyle;

// The locales formatted without ICU must read exactly as ICU writes them, in every month, at
// every hour that changes the text (midnight, noon, one digit and two), and in years of one and
// two significant digits.
TEST(DateFormat, OwnLanguagesReadAsIcuWritesThem)
{
    const char *locales[] = {"C", "en", "en_US", "en_US_POSIX", "de", "de_DE", "de_AT", "de_CH"};
    // Each pairing of None, Short and Medium except None with None, which would ask for no text.
    const std::pair<DateStyle, DateStyle> styles[] = {
        {DateStyle::None, DateStyle::Short},   {DateStyle::None, DateStyle::Medium},
        {DateStyle::Short, DateStyle::None},   {DateStyle::Short, DateStyle::Short},
        {DateStyle::Medium, DateStyle::None},  {DateStyle::Medium, DateStyle::Short},
        {DateStyle::Short, DateStyle::Medium}, {DateStyle::Medium, DateStyle::Medium},
    };
    const int years[] = {2005, 2026, 1999, 2100};
    const int hours[] = {0, 1, 9, 11, 12, 13, 23};
    int compared = 0;
    for (const char *locale : locales) {
        for (const auto &[dateStyle, timeStyle] : styles) {
            for (int month = 1; month <= 12; ++month) {
                for (int hour : hours) {
                    // The remainder keeps the day within 1 to 28, valid even in February: month 12
                    // at hour 23 gives 59 % 28 = 3, so day 4. Years rotate with the month, so
                    // month 1 uses 2026 and month 4 uses 2005.
                    const QDateTime when(QDate(years[month % 4], month, 1 + (month * 3 + hour) % 28),
                                         QTime(hour, (hour * 7) % 60, (month * 5) % 60));
                    const QString name = QString::fromLatin1(locale);
                    ASSERT_EQ(tq::formatDate(when, dateStyle, timeStyle, name).toStdString(),
                              tq::formatDateWithIcu(when, dateStyle, timeStyle, name).toStdString())
                        << locale << " " << int(dateStyle) << "/" << int(timeStyle) << " "
                        << when.toString(Qt::ISODate).toStdString();
                    ++compared;
                }
            }
        }
    }
    // An emptied table would skip the loops and pass without comparing anything.
    EXPECT_GT(compared, 0);
}

TEST(DateFormat, TextOfTheCommonStyles)
{
    // Day, minute and second have one digit, so padding shows: 4 in English but 04 in German. Hour
    // 15 tells 3 PM from 15:07.
    const QDateTime when(QDate(2026, 12, 4), QTime(15, 7, 9));
    struct Case {
        const char *locale;
        DateStyle date, time;
        QString expected;
    };
    // U+202F is a narrow no-break space; an ordinary space before PM would fail the comparison.
    const Case cases[] = {
        {"en_US", DateStyle::Medium, DateStyle::Short, QString::fromUtf8("Dec 4, 2026, 3:07\u202FPM")},
        {"en_US", DateStyle::Short, DateStyle::Short, QString::fromUtf8("12/4/26, 3:07\u202FPM")},
        {"de_DE", DateStyle::Medium, DateStyle::Short, QStringLiteral("04.12.2026, 15:07")},
        {"de_DE", DateStyle::None, DateStyle::Short, QStringLiteral("15:07")},
        {"C", DateStyle::Medium, DateStyle::None, QStringLiteral("Dec 4, 2026")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tq::formatDate(when, c.date, c.time, QString::fromLatin1(c.locale)), c.expected) << c.locale;
    // Other locales and the long styles are ICU's.
    for (const char *locale : {"fr_FR", "en_GB", "ja_JP"})
        EXPECT_EQ(tq::formatDate(when, DateStyle::Medium, DateStyle::Short, QString::fromLatin1(locale)),
                  tq::formatDateWithIcu(when, DateStyle::Medium, DateStyle::Short, QString::fromLatin1(locale)));
    EXPECT_EQ(tq::formatDate(when, DateStyle::Long, DateStyle::Short, QStringLiteral("en_US")),
              tq::formatDateWithIcu(when, DateStyle::Long, DateStyle::Short, QStringLiteral("en_US")));
    // An invalid date gives empty text.
    EXPECT_TRUE(tq::formatDate(QDateTime(), DateStyle::Medium, DateStyle::Short).isEmpty());
}

} // namespace
