/*
 * Checks the registered default settings from three sides: the values themselves, the source text
 * that reads them by name, and the check registry whose settings keys must be in the table. Each
 * test gets a shared settings store on a fresh temporary file with the defaults registered on it,
 * so a read falls back to the table until the test writes that key. Tests of the table as a whole
 * take it from registeredDefaults(), except the translation test, which builds a second one with
 * defaultsTable() while a translator is installed. The last test writes extreme intervals and
 * compares both the seconds returned and the error line logged.
 */
#include "core/Defaults.h"

#include "core/CheckRegistry.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <limits>

using tq::SettingsStore;

namespace {

const QDateTime kTimeZero = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
// Endings of the date keys "<check>_last_notification_<channel>". The icon has a switch among the
// checks' settings but is not in this list, so no date is required for it.
const char *const kChannels[] = {"alert", "onscreen", "email", "launch"};

class DefaultsTest : public ::testing::Test {
protected:
    // The store is replaced before registerDefaults() runs, because the defaults go into whichever
    // store is shared at that moment. A failed assertion here makes GoogleTest skip the test body,
    // so no test runs on a store without its folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::resetShared(std::make_unique<SettingsStore>(dir.filePath("com.quorvex.Vigilon.plist")));
        registerDefaults();
    }
    // Lets go of the store while its folder still exists; `dir` is deleted later, together with
    // the fixture.
    void TearDown() override { SettingsStore::resetShared(); }

    QTemporaryDir dir;
};

TEST_F(DefaultsTest, FirstStartReadsTheRegisteredValues)
{
    // Nothing has been written yet, so these reads can only be answered from the table.
    EXPECT_EQ(defaultInt("display_option"), 1);
    EXPECT_EQ(defaultInt("smart_interval"), 30);
    EXPECT_FLOAT_EQ(defaultFloat("diskspace_threshold"), 0.5f);
    EXPECT_EQ(defaultString("email_daily_subject"), QStringLiteral("Vigilon Daily Status Report"));
}

// The keys the program reads by name with no default, on purpose: absent means "never set".
const char *const kReadWithoutDefault[] = {
    "debugUnknownDiskSpaceProtocols", "notification_interval_alert", "notification_interval_onscreen",
    "notification_interval_email", "notification_interval_launch", "notification_launch_url", "assistant_autostart",
    "assistant_hidedock", "email_settings_new", "email_settings", "emailSettingsUpgraded", "email_source", "smtp_server",
    "use_authentication", "use_encryption", "auth_user", "DontUseTheKeychain", "EmailPassword", "lastEmailStatus",
    "lastEmailDate", "lastEmailDetails", "lastEmailConfig", "lastTestStatus", "lastTestConfig", "lastStatusMailDate",
    "GLOBAL__thresholds", "disk0__thresholds", "thresholdNotificationType", "plotValueString", "tamsel_exception_info",
    // Absent: the built-in value the code falls back to.
    "sendmail_path", "mail_relay_url", "mail_relay_token_words", "mail_relay_test_address", "email_ca_certificates",
};

TEST_F(DefaultsTest, KeysWithoutDefaultReadAsNone)
{
    // An invalid QVariant is what tells "absent" from a registered 0 or empty string. It also
    // keeps the list honest: a key that later gets a default fails here until it is taken out.
    for (const char *key : kReadWithoutDefault)
        EXPECT_FALSE(defaultObject(key).isValid()) << key;
}

// Every key the sources read or bind by its literal name has a default or is one of those read
// without one: a setting added to the code and forgotten in the table fails here.
TEST_F(DefaultsTest, EveryKeyTheSourcesReadIsRegisteredOrKnownToHaveNone)
{
    // The path is fixed at build time, so the source tree has to be present where the test runs.
    const QDir src(QStringLiteral(VIGILON_TESTS_DIR "/../src"));
    ASSERT_TRUE(src.exists());
    // Matches a read such as defaultInt(QStringLiteral("key")) and, through the optional first
    // argument, a binding such as bindInt(box, QStringLiteral("key")); the key is capture 1. That
    // first argument may hold no comma or parenthesis. Keys put together at run time or given as
    // plain literals are not matched, and setDefaultInt() is not either, because the pattern wants
    // a lower-case "default" at a word boundary.
    static const QRegularExpression read(
        QStringLiteral(R"re(\b(?:default(?:Int|Float|Double|String|Array|Date|URL|Object|Dict)|bind(?:Int|Float|Switch|Choice|Text|Enabled))\()re"
                       R"re((?:[^,()]*,\s*)?QStringLiteral\("([A-Za-z0-9_]+)"\))re"));
    QSet<QString> keys;
    QDirIterator it(src.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &m : read.globalMatch(text))
            keys.insert(m.captured(1));
    }
    // Without this bound a pattern that stopped matching would leave `keys` empty, and the loop
    // below would pass without checking anything.
    EXPECT_GT(keys.size(), 40) << "the pattern finds the reads";
    QSet<QString> none;
    for (const char *key : kReadWithoutDefault)
        none.insert(QString::fromLatin1(key));
    const QVariantMap table = SettingsStore::shared().registeredDefaults();
    for (const QString &key : std::as_const(keys))
        EXPECT_TRUE(table.contains(key) || none.contains(key)) << key.toStdString() << " is read but has no default";
}

// Integers are registered as 64-bit numbers (as the store reads them back), nothing is invalid,
// and the dates of the channels' last notifications start at the epoch.
TEST_F(DefaultsTest, TheTableHoldsStoredTypesOnly)
{
    // The type is compared, not just the value: QVariant(1) holds an Int and QVariant(0.5f) a
    // Float, and both fail here although they would read back as the right number. An integer
    // default therefore has to be put in as a 64-bit value.
    const QVariantMap table = SettingsStore::shared().registeredDefaults();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const int type = it.value().typeId();
        EXPECT_TRUE(type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::QString ||
                    type == QMetaType::QVariantList || type == QMetaType::QDateTime || type == QMetaType::QByteArray)
            << it.value().typeName();
        // Goes by the middle of the key, so it covers the dates of channels that kChannels does
        // not list as well.
        if (it.key().contains(QLatin1String("_last_notification_"))) {
            EXPECT_EQ(it.value().toDateTime(), kTimeZero);
        }
    }
}

// Each registered check has its switch, its schedule, the channel switches, its counters, its
// texts and its options registered, with values its own controls accept.
TEST_F(DefaultsTest, EveryCheckOfTheRegistryHasItsSettingsWithinTheirRanges)
{
    const QVariantMap table = SettingsStore::shared().registeredDefaults();
    // An empty registry would make the loop below pass without a single check.
    ASSERT_FALSE(checkRegistry().empty());
    for (const CheckDescription &check : checkRegistry()) {
        SCOPED_TRACE(check.name);
        const auto has = [&](const QString &key) { return table.contains(key); };
        EXPECT_TRUE(table.value(check.settingsKey("_enabled")).toLongLong() == (check.enabled ? 1 : 0));
        // A missing interval reads as 0 from value(), so the lower bound also proves that the key
        // is registered.
        EXPECT_GE(table.value(check.settingsKey("_interval")).toLongLong(), 1);
        EXPECT_LE(table.value(check.settingsKey("_interval")).toLongLong(), 10080);
        for (const char *suffix : {"_laststatus", "_notification_alert", "_notification_icon", "_notification_onscreen",
                                   "_notification_email", "_notification_launch"})
            EXPECT_TRUE(has(check.settingsKey(suffix))) << suffix;
        // Builds keys such as "diskspace_last_notification_email" from the check's name and the
        // channel.
        for (const char *channel : kChannels)
            EXPECT_TRUE(has(makeString("%@_last_notification_%@", check.name, channel))) << channel;
        for (const CheckCounter &counter : check.counters)
            EXPECT_EQ(table.value(counter.key).toLongLong(), 0) << counter.key;
        // A missing key gives an empty string, so this one line demands both that the text is
        // registered and that it says something.
        for (const CheckText &text : check.texts)
            EXPECT_FALSE(table.value(text.key).toString().isEmpty()) << text.key;
        for (const char *key : check.scheduleKeys)
            EXPECT_TRUE(has(key)) << key;
        for (const CheckOption &option : check.options) {
            // Left out before the key is looked up, so an option of this kind needs no registered
            // value; its case in the switch below is there but not reached.
            if (option.kind == CheckOption::SystemLog)
                continue;
            SCOPED_TRACE(option.key);
            // Stops the test here, because the range checks below would otherwise judge the 0 that
            // an invalid QVariant converts to.
            ASSERT_TRUE(has(option.key));
            const QVariant value = table.value(option.key);
            switch (option.kind) {
            case CheckOption::Switch: EXPECT_TRUE(value.toLongLong() == 0 || value.toLongLong() == 1); break;
            // Whole and decimal numbers share one test: both are compared as double, and both
            // limits are themselves allowed values.
            case CheckOption::Number:
            case CheckOption::Decimal:
                EXPECT_GE(value.toDouble(), double(option.min));
                EXPECT_LE(value.toDouble(), double(option.max));
                break;
            // The stored value is an index into the choices, so with three choices the highest
            // valid default is 2.
            case CheckOption::Choice: EXPECT_LT(value.toLongLong(), qint64(option.choices.size())); break;
            case CheckOption::Exclusions: EXPECT_EQ(value.typeId(), QMetaType::QVariantList); break;
            case CheckOption::SystemLog: break;
            }
            // Null when the option has no unit of its own. Otherwise the unit is a setting in its
            // own right and, like a choice, an index into its list.
            if (option.unitKey) {
                EXPECT_LT(table.value(option.unitKey).toLongLong(), qint64(option.unitChoices.size()));
            }
            // Names the setting that switches this option on or off; it has to be registered too,
            // though not necessarily by this check.
            if (option.enabledBy) {
                EXPECT_TRUE(has(option.enabledBy));
            }
        }
    }
}

// The history kinds: unique numbers, each with its empty name list.
TEST_F(DefaultsTest, EveryHistoryKindHasItsNameList)
{
    QSet<int> numbers;
    for (const HistoryKindDescription &kind : registeredHistoryKinds()) {
        // Tested before the insert, since a QSet drops a duplicate without a word and the failure
        // could then not name the number.
        EXPECT_FALSE(numbers.contains(kind.number)) << kind.number;
        numbers.insert(kind.number);
        // Kind 3, for example, keeps its names under "3_names".
        const QVariant names = defaultObject(makeString("%i_names", kind.number));
        // The type has to be checked beside the emptiness: an unregistered key gives an invalid
        // QVariant, whose toList() is empty as well.
        EXPECT_EQ(names.typeId(), QMetaType::QVariantList) << kind.number;
        EXPECT_TRUE(names.toList().isEmpty());
    }
    EXPECT_EQ(int(numbers.size()), historyKindCount()) << "the numbers leave no gap";
}

TEST_F(DefaultsTest, WrittenValueReplacesTheDefaultUntilRemoved)
{
    // A written value lies over the default and does not replace it in the table, which is why
    // removing the key brings the default back. smart_interval goes from 30 to 60, stays 60 when
    // the defaults are registered again, and reads 30 once removed.
    setDefaultInt("smart_interval", 60);
    setDefaultString("email_daily_subject", "Report");
    EXPECT_EQ(defaultInt("smart_interval"), 60);
    EXPECT_EQ(defaultString("email_daily_subject"), "Report");
    EXPECT_EQ(defaultInt("raid_interval"), 10); // never written: still the default

    // Registering again at the next start does not touch what was written.
    registerDefaults();
    EXPECT_EQ(defaultInt("smart_interval"), 60);
    removeDefault("smart_interval");
    EXPECT_EQ(defaultInt("smart_interval"), 30);
}

TEST_F(DefaultsTest, ToolOutputFontIsAFixedPitchFontAtTenPoints)
{
    // The font is stored as the bytes of its textual description, so the test can take it apart at
    // the commas without creating a QFont.
    const QVariant font = defaultObject("smartmontoolsFont");
    ASSERT_EQ(font.typeId(), QMetaType::QByteArray);
    // QFont::toString(): family, point size, pixel size, style hint, weight, … (16 fields).
    const QList<QByteArray> fields = font.toByteArray().split(',');
    // Asserted before the fields are indexed, because QList's operator[] requires a valid index.
    ASSERT_EQ(fields.size(), 16);
    EXPECT_EQ(fields[0], "Monospace");
    EXPECT_EQ(fields[1], "10");
    EXPECT_EQ(fields[3], "7"); // QFont::Monospace: fall back to a fixed-pitch family
}

// Marks what passes through translation: a source text in the context "Vigilon" comes back with
// "[de] " in front, so a text that was looked up can be told from one that was taken as it stands.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator without a loaded file counts as empty, and installTranslator() reports failure
    // for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string means "not translated here", so Qt goes on to other translators and in the
        // end to the source text.
        if (qstrcmp(context, "Vigilon") != 0)
            return {};
        return "[de] " + QString::fromUtf8(source);
    }
};

TEST_F(DefaultsTest, MessageTextsAreRegisteredTranslated)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The texts are translated at the moment the table is built, so the translator has to be
    // installed around this call and can go right after it. The table registered by SetUp() was
    // built before that, which is why the defaultString() reads further down still give the plain
    // English texts.
    const QVariantMap table = defaultsTable();
    QCoreApplication::removeTranslator(&translator);

    QStringList translated;
    // A QVariantMap is walked in key order, so `translated` comes out sorted; `expected` is
    // gathered in registry order and has to be sorted before the two can be compared.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString && it.value().toString().startsWith("[de] "))
            translated << it.key();
    }
    // The checks' message templates and the two of every e-mail.
    QStringList expected{"email_appendix", "email_subject"};
    for (const CheckDescription &check : checkRegistry())
        for (const CheckText &text : check.texts)
            expected.append(QString::fromLatin1(text.key));
    expected.sort();
    EXPECT_EQ(translated, expected);
    // Registered as it stands, without a lookup: the marking translator leaves no "[de] " on it.
    EXPECT_EQ(table.value("email_daily_subject"), QVariant("Vigilon Daily Status Report"));

    // Without a translation the English text is the value; placeholders and line breaks intact.
    EXPECT_EQ(defaultString("raid_notification_text"),
              "Vigilon has detected a problem with one of the attached R.A.I.D. sets: %D has status '%S'!\n"
              "Full message from the RAID listing: %F");
    EXPECT_EQ(defaultString("email_subject"), "Vigilon Disk Problem Notification (%C check)");
    EXPECT_EQ(defaultString("email_appendix").count('\n'), 4);
}

// Every interval setting is used within 1 unit .. 1 year; anything else (huge, negative, not
// finite) is clamped with one Error line naming the key and the value used, and a NaN takes
// the registered default. Without the clamp 71583 minutes overflowed Qt's 32-bit timer into a
// 13-second schedule, and 1e300 or 2^63-1 ran without pause.
TEST_F(DefaultsTest, IntervalSettingsAreClampedToASaneRangeWithOneLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An invalid `stored` means the key is not written at all, and `line` leaves out the "Error: "
    // prefix. The limits are one year in the unit of the setting: 365 * 1440 = 525600 minutes, 365
    // * 24 = 8760 hours, 365 days. 71583 minutes is inside and has to come back unchanged: it is
    // 4294980000 ms, 12704 ms more than 2^32, hence the 13 seconds above. 525601 is the first
    // value that is cut.
    const struct Case {
        const char *key;
        IntervalUnit unit;
        QVariant stored;
        double seconds;
        const char *line; // empty: nothing logged
    } cases[] = {
        {"smart_interval", IntervalUnit::Minute, QVariant(), 30 * 60.0, ""},
        {"smart_interval", IntervalUnit::Minute, qlonglong(71583), 71583 * 60.0, ""},
        {"smart_interval", IntervalUnit::Minute, qlonglong(525601), 525600 * 60.0, "smart_interval has the invalid value 525601, using 525600 minutes"},
        {"smart_interval", IntervalUnit::Minute, qlonglong(std::numeric_limits<qint64>::max()), 525600 * 60.0,
         "smart_interval has the invalid value 9223372036854775807, using 525600 minutes"},
        {"ioerror_interval", IntervalUnit::Minute, -1e300, 60.0, "ioerror_interval has the invalid value -1.0000000000000001e+300, using 1 minute"},
        {"raid_interval", IntervalUnit::Minute, 1e300, 525600 * 60.0, "raid_interval has the invalid value 1.0000000000000001e+300, using 525600 minutes"},
        {"diskspace_interval", IntervalUnit::Minute, inf, 525600 * 60.0, "diskspace_interval has the invalid value inf, using 525600 minutes"},
        {"diskspace_interval", IntervalUnit::Minute, nan, 10 * 60.0, "diskspace_interval has the invalid value nan, using 10 minutes"},
        {"smart_interval_other", IntervalUnit::Minute, qlonglong(0), 60.0, "smart_interval_other has the invalid value 0, using 1 minute"},
        {"smart_selftest_interval", IntervalUnit::Hour, qlonglong(-5), 3600.0, "smart_selftest_interval has the invalid value -5, using 1 hour"},
        {"smart_attribute_interval", IntervalUnit::Hour, qlonglong(std::numeric_limits<qint64>::max()), 8760 * 3600.0,
         "smart_attribute_interval has the invalid value 9223372036854775807, using 8760 hours"},
        {"smart_attribute_interval", IntervalUnit::Hour, qlonglong(720), 720 * 3600.0, ""},
        {"verify_settings_interval", IntervalUnit::Day, qlonglong(100000), 365 * 86400.0, "verify_settings_interval has the invalid value 100000, using 365 days"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << qPrintable(c.stored.toString()));
        // Writing and removing are separate steps, because the row without a value is about the
        // registered default and not about a stored invalid one.
        if (c.stored.isValid())
            setDefaultObject(c.key, c.stored);
        else
            removeDefault(c.key);
        // Created after the value is written, so that it holds only what intervalSeconds() logs,
        // and anew for every row, so lines do not add up.
        LogCapture log;
        EXPECT_DOUBLE_EQ(intervalSeconds(c.key, c.unit), c.seconds);
        if (*c.line) {
            // Compares the whole list, so a second line fails just like a wrong one. The unit
            // follows the number: "1 minute" but "525600 minutes".
            EXPECT_EQ(log.errors(), QStringList{QStringLiteral("Error: ") + c.line});
        } else {
            EXPECT_TRUE(log.errors().isEmpty()) << qPrintable(log.errors().join('\n'));
        }
        removeDefault(c.key);
    }
}

} // namespace
