#include "core/Defaults.h"

#include "support/Format.h"
#include "support/Settings.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <limits>

using tq::SettingsStore;

namespace {

const QDateTime kTimeZero = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
const char *const kChecks[] = {"smart", "ioerror", "raid", "diskspace"};
const char *const kChannels[] = {"alert", "onscreen", "email", "launch"};

class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::resetShared(std::make_unique<SettingsStore>(dir.filePath("com.quorvex.Vigilon.plist")));
        registerDefaults();
    }
    void TearDown() override { SettingsStore::resetShared(); }

    QTemporaryDir dir;
};

TEST_F(DefaultsTest, FirstStartReadsTheRegisteredValues)
{
    EXPECT_EQ(defaultInt("display_option"), 1);
    EXPECT_EQ(defaultInt("smart_interval"), 30);
    EXPECT_EQ(defaultInt(makeString("notification_interval_%@", "email")), 0);
    EXPECT_FLOAT_EQ(defaultFloat("diskspace_threshold"), 0.5f);
    for (const char *check : kChecks) {
        for (const char *channel : kChannels) {
            const QString key = makeString("%@_last_notification_%@", check, channel);
            EXPECT_EQ(defaultDate(key), kTimeZero) << key.toStdString();
        }
    }
    for (int kind = 0; kind <= 6; ++kind) {
        const QVariant names = defaultObject(makeString("%i_names", kind));
        EXPECT_EQ(names.typeId(), QMetaType::QVariantList) << kind;
        EXPECT_TRUE(names.toList().isEmpty());
    }
}

// One row per key of the table with a default; the families follow below.
TEST_F(DefaultsTest, EveryKeyWithADefaultIsRegistered)
{
    const QVariant empty = QVariantList();
    QVariantMap expected {
        {"smart_enabled", 1}, {"ioerror_enabled", 1}, {"raid_enabled", 0}, {"diskspace_enabled", 0},
        {"smart_interval", 30}, {"ioerror_interval", 10}, {"raid_interval", 10}, {"diskspace_interval", 10},
        {"smart_interval_other", 180}, {"smart_selftest_enabled", 1}, {"smart_selftest_interval", 48},
        {"smart_attribute_enabled", 1}, {"smart_attribute_interval", 48}, {"smart_checkonbattery", 0},
        {"smart_growth_alerts", 1}, {"smart_stale_runs", 3}, {"smart_standby_max_skips", 0},
        {"smart_exclude", 0}, {"metrics_textfile_folder", QString("")},
        {"smart_exclude_list", empty}, {"ioerror_exclude", 0}, {"ioerror_exclude_list", empty},
        {"IOErrorCheckLastCheckFilesize", 0}, {"raid_warnforstatus", 0}, {"diskspace_threshold", 0.5},
        {"diskspace_checkanydisk", 0}, {"diskspace_exclude_list", empty},
        {"problems", empty}, {"onscreen_type", 0},
        {"display_option", 1}, {"menu_iconset", 0}, {"dock_iconset", 0}, {"welcome_assistant_finished", 0},
        {"welcome_window_opened", 0},
        {"emailaddress", QString("")}, {"smtp_port", 25}, {"lastPasswordChangeDate", kTimeZero},
        {"lastTestDate", kTimeZero}, {"verify_settings", 1}, {"verify_settings_interval", 3},
        {"canBeOfflineWithoutEmailWarning", 4}, {"status_email", 0}, {"status_email_time", 12},
        {"email_daily_subject", QString("Vigilon Daily Status Report")},
        {"smart_count", 0}, {"smartattribute_count", 0}, {"smartselftest_count", 0}, {"ioerror_count", 0},
        {"raid_count", 0}, {"diskspace_count", 0},
        {"compress_database_entries_olderthan", 25}, {"erase_database_entries_olderthan", 120},
        {"lastDefaultsPruneDate", kTimeZero}, {"plotCheck", 3}, {"plotDuration", 7}, {"plotEnd", 0},
        {"support_email", QString("support@quorvex.com")}, {"feedback_email", QString("")},
        {"vendor_product_page", QString("")}, {"store_page", QString("")}, {"download_page", QString("")},
        {"download_page_alternate", QString("")}, {"update_feed_url", QString("")},
    };
    for (const char *check : kChecks) {
        const QString c = QString::fromLatin1(check);
        expected.insert(c + "_laststatus", 0);
        expected.insert(c + "_notification_alert", 1);
        expected.insert(c + "_notification_icon", 1);
        expected.insert(c + "_notification_onscreen", 0);
        expected.insert(c + "_notification_email", 0);
        expected.insert(c + "_notification_launch", 0);
        for (const char *channel : kChannels)
            expected.insert(makeString("%@_last_notification_%@", c, channel), kTimeZero);
    }
    for (int kind = 0; kind <= 6; ++kind)
        expected.insert(makeString("%i_names", kind), empty);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant actual = defaultObject(it.key());
        switch (it.value().typeId()) {
        case QMetaType::Int:
            EXPECT_EQ(actual.typeId(), QMetaType::LongLong);
            EXPECT_EQ(defaultInt(it.key()), it.value().toInt());
            break;
        default:
            EXPECT_EQ(actual.typeId(), it.value().typeId());
            EXPECT_TRUE(actual == it.value());
        }
    }

    // Besides those, only the seven texts and the font: nothing registered that has no default.
    const QStringList others {"smart_notification_text", "smart_watch_notification_text", "ioerror_notification_text", "raid_notification_text",
                              "diskspace_notification_text", "email_subject", "email_appendix", "smartmontoolsFont"};
    QStringList extra = SettingsStore::shared().registeredDefaults().keys();
    extra.removeIf([&](const QString &key) { return expected.contains(key) || others.contains(key); });
    EXPECT_EQ(extra, QStringList());
    for (const QString &key : others)
        EXPECT_TRUE(defaultObject(key).isValid()) << key.toStdString();
}

TEST_F(DefaultsTest, KeysWithoutDefaultReadAsNone)
{
    const char *const none[] = {
        "diskspacecheck_useabsolute", "debugUnknownDiskSpaceProtocols", "notification_interval_alert",
        "notification_interval_email", "notification_launch_url", "assistant_autostart", "assistant_hidedock",
        "email_settings_new", "email_settings", "emailSettingsUpgraded", "email_source", "smtp_server",
        "use_authentication", "use_encryption", "auth_user", "DontUseTheKeychain", "EmailPassword",
        "lastEmailStatus", "lastEmailDate", "lastEmailDetails", "lastEmailConfig", "lastTestStatus",
        "lastTestConfig", "lastStatusMailDate", "GLOBAL__thresholds", "disk0__thresholds",
        "thresholdNotificationType", "plotValueString", "tamsel_exception_info",
    };
    for (const char *key : none)
        EXPECT_FALSE(defaultObject(key).isValid()) << key;
}

TEST_F(DefaultsTest, WrittenValueReplacesTheDefaultUntilRemoved)
{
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
    const QVariant font = defaultObject("smartmontoolsFont");
    ASSERT_EQ(font.typeId(), QMetaType::QByteArray);
    // QFont::toString(): family, point size, pixel size, style hint, weight, … (16 fields).
    const QList<QByteArray> fields = font.toByteArray().split(',');
    ASSERT_EQ(fields.size(), 16);
    EXPECT_EQ(fields[0], "Monospace");
    EXPECT_EQ(fields[1], "10");
    EXPECT_EQ(fields[3], "7"); // QFont::Monospace: fall back to a fixed-pitch family
}

class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "Vigilon") != 0)
            return {};
        return "[de] " + QString::fromUtf8(source);
    }
};

TEST_F(DefaultsTest, MessageTextsAreRegisteredTranslated)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QVariantMap table = defaultsTable();
    QCoreApplication::removeTranslator(&translator);

    QStringList translated;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString && it.value().toString().startsWith("[de] "))
            translated << it.key();
    }
    EXPECT_EQ(translated, QStringList({"diskspace_notification_text", "email_appendix", "email_subject",
                                       "ioerror_notification_text", "raid_notification_text",
                                       "smart_notification_text", "smart_watch_notification_text"}));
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
        if (c.stored.isValid())
            setDefaultObject(c.key, c.stored);
        else
            removeDefault(c.key);
        LogCapture log;
        EXPECT_DOUBLE_EQ(intervalSeconds(c.key, c.unit), c.seconds);
        if (*c.line) {
            EXPECT_EQ(log.errors(), QStringList{QStringLiteral("Error: ") + c.line});
        } else {
            EXPECT_TRUE(log.errors().isEmpty()) << qPrintable(log.errors().join('\n'));
        }
        removeDefault(c.key);
    }
}

} // namespace
