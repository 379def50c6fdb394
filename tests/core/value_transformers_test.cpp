/*
 * Runs tables of inputs through the e-mail address checks and through the functions that turn a
 * setting's value into 0 or 1. The address checks build up: one works on a single address, one on
 * every line of a text, and the transformer tidies the text before it judges it. The last test
 * looks the transformers up by name. Failures print the input or the row's label.
 */
#include "core/ValueTransformers.h"

#include "mail/EmailAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(EmailAddress, SingleAddressCheck)
{
    // The limit is 254 characters for the whole address. "@example.com" takes 12, which leaves 242
    // for the local part; the row with one more "a" has to fail.
    const QString longLocal(254 - QString("@example.com").size(), u'a');
    const struct {
        QString address;
        // Nothing is trimmed here: a space or carriage return at the end makes the address
        // invalid, so callers have to clean their text first.
        bool valid;
    } rows[] = {
        {"user@example.com", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"!#$%&'*+-/=?^_`{|}~.@example.org", true},
        {"@example.com", true}, // an empty local part is not refused
        {longLocal + "@example.com", true},
        {longLocal + "a@example.com", false}, // 255 characters
        {"", false},
        {"user@localhost", false},
        {"userexample.com", false},
        {"user@@example.com", false},
        {"a@b@example.com", false},
        {"two words@example.com", false},
        {"user@exa_mple.com", false},
        {"jörg@example.com", false},
        {"user@example.com ", false},
        {"user@example.com\r", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(isValidEmail(row.address), row.valid) << row.address.toStdString();
}

TEST(EmailAddress, EveryLineMustBeAnAddress)
{
    // Lines are split at the line feed and each must pass. An empty text is one empty line and so
    // fails too.
    const struct {
        QString text;
        bool valid;
    } rows[] = {
        {"a@example.com", true},
        {"a@example.com\nb@example.org", true},
        {"", false},
        {"a@example.com\n", false}, // the empty last line fails
        {"a@example.com\n\nb@example.org", false},
        {"a@example.com\nnobody", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(isValidEmails(row.text), row.valid) << row.text.toStdString();
}

TEST(ValueTransformers, ValidEmail)
{
    // Only text counts: the same address as a byte array gives 0. Trimming covers the ends of the
    // whole text, not of each line, so a space before an inner line break still fails.
    const struct {
        const char *what;
        QVariant value;
        int result;
    } rows[] = {
        {"none", QVariant(), 0},
        {"number", 5, 0},
        {"data", QByteArray("a@example.com"), 0},
        {"empty text", QString(""), 0},
        {"one address", QString("a@example.com"), 1},
        {"ends trimmed, blank lines skipped", QString("  a@example.com\n\nb@example.org \n"), 1},
        {"one line not an address", QString("a@example.com\nnobody"), 0},
        {"spaces inside a line", QString("a@example.com \nb@example.org"), 0},
    };
    for (const auto &row : rows)
        EXPECT_EQ(validEmailValueTransformer(row.value), row.result) << row.what;
}

TEST(ValueTransformers, IntegerTests)
{
    // Odd and even are separate tests and not opposites: for -1 both give 0. A missing value or
    // text that is no number counts as 0, so it is even and not one. QVariant's own conversion
    // would round 1.9 to 2, which would change four of the five results.
    const struct {
        const char *what;
        QVariant value;
        int odd, even, largerThanOne, isOne, isNotOne;
    } rows[] = {
        {"none", QVariant(), 0, 1, 0, 0, 1},
        {"0", 0, 0, 1, 0, 0, 1},
        {"1", 1, 1, 0, 0, 1, 0},
        {"2", qlonglong(2), 0, 1, 1, 0, 1},
        {"3", 3, 1, 0, 1, 0, 1},
        {"-1", -1, 0, 0, 0, 0, 1}, // remainder -1, lowest bit 1
        {"-2", -2, 0, 1, 0, 0, 1},
        {"true", true, 1, 0, 0, 1, 0},
        {"1.9 truncated", 1.9, 1, 0, 0, 1, 0},
        {"text \"5\"", QString("5"), 1, 0, 1, 0, 1},
        {"text \"five\"", QString("five"), 0, 1, 0, 0, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(oddValueTransformer(row.value), row.odd);
        EXPECT_EQ(evenValueTransformer(row.value), row.even);
        EXPECT_EQ(largerthanOneValueTransformer(row.value), row.largerThanOne);
        EXPECT_EQ(isOneValueTransformer(row.value), row.isOne);
        EXPECT_EQ(isNotOneValueTransformer(row.value), row.isNotOne);
    }
}

// Compares function addresses, so a name tied to the wrong transformer is noticed. Names must
// match exactly, including the small "t" in "Largerthan".
TEST(ValueTransformers, FoundByTheirRegisteredNames)
{
    EXPECT_EQ(valueTransformerForName("ValidEmailValueTransformer"), &validEmailValueTransformer);
    EXPECT_EQ(valueTransformerForName("OddValueTransformer"), &oddValueTransformer);
    EXPECT_EQ(valueTransformerForName("EvenValueTransformer"), &evenValueTransformer);
    EXPECT_EQ(valueTransformerForName("LargerthanOneValueTransformer"), &largerthanOneValueTransformer);
    EXPECT_EQ(valueTransformerForName("IsOneValueTransformer"), &isOneValueTransformer);
    EXPECT_EQ(valueTransformerForName("IsNotOneValueTransformer"), &isNotOneValueTransformer);
    // An unknown name gives a null pointer, which the caller has to test before calling it.
    EXPECT_EQ(valueTransformerForName("DarkModeValueTransformer"), nullptr);
}

} // namespace
