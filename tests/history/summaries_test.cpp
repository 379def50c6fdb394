// The tooltip's temperature and wear lines and the daily report's digest, from history written
// in virtual time. Lines are compared around the time of day, which depends on the locale.
#include "HistoryTestSupport.h"

#include "history/Summaries.h"

#include <QRegularExpression>

#include <atomic>

namespace {

// "<prefix> (<anything but a line break>)<suffix>" as one whole line.
testing::AssertionResult isLine(const QString &line, const QString &prefix, const QString &suffix)
{
    const QRegularExpression re("^" + QRegularExpression::escape(prefix) + R"( \([^\n]+\))" + QRegularExpression::escape(suffix) + "\n$");
    if (re.match(line).hasMatch())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "line: " << line.toStdString();
}

QStringList linesOf(const QString &text)
{
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        l += '\n';
    return lines;
}

} // namespace

class SummaryTest : public HistoryTest {
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        store = openStore();
        ASSERT_TRUE(store->isOpen());
    }
    void TearDown() override
    {
        store.reset();
        QLocale::setDefault(QLocale::c());
        HistoryTest::TearDown();
    }
    std::unique_ptr<HistoryStore> store;
};

TEST_F(SummaryTest, TemperatureLines)
{
    struct {
        const char *name;
        float value;
        double ageHours;
        const char *suffix; // nullptr: no line
    } const cases[] = {
        {"disk0: Temperature_Celsius", 38, 2, ": 38.0 °C [100.4 °F]"},
        {"disk1: Airflow_Temperature_Cel", 30, 1, ": 30.0 °C [86.0 °F]"},
        {"disk2: Drive_Temperature", 41.5f, 1, ": 41.5 °C [106.7 °F]"},
        {"disk0: Power_On_Time_Temperature", 40, 1, nullptr}, // "Temperature" with "Time"
        {"disk3: Temperature_Celsius", 0, 1, nullptr},        // a sensor not set
        {"disk4: Temperature_Celsius", 45, 25, nullptr},      // older than a day
        {"disk0: Power_On_Hours", 4000, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        store = openStore();
        setDefaultArray("6_names", {});
        store->addEntry(kCheckSMARTAttributeRaw, c.name, c.value, "disk0");
        loop->advance(c.ageHours * 3600);
        const QString text = recentTemperatureAttributes(store.get());
        if (c.suffix)
            EXPECT_TRUE(isLine(text, c.name, QString::fromUtf8(c.suffix)));
        else
            EXPECT_EQ(text, "");
    }
    EXPECT_EQ(recentTemperatureAttributes(nullptr), "");
}

TEST_F(SummaryTest, SolidStateWearLinesInTheirOrder)
{
    // NVMe names carry no disk name; ATA names do.
    store->addEntry(kCheckSMARTAttribute, "Percentage Used", 3);
    store->addEntry(kCheckSMARTAttribute, "disk0: SSD_Life_Left", 88, "disk0");
    store->addEntry(kCheckSMARTAttribute, "disk1: Media_Wearout_Indicator", 97.9f, "disk1");
    store->addEntry(kCheckSMARTAttribute, "disk2: Media_Wearout_Indicator", 50, "disk2");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: SSD_Life_Left", 12, "disk0"); // raw values are not read
    store->saveAction();
    loop->advance(3600);
    const QStringList lines = linesOf(recentSSDHealthAttributes(store.get()));
    ASSERT_EQ(lines.size(), 4) << lines.join("").toStdString();
    EXPECT_TRUE(isLine(lines[0], "SSD Health [disk1]", ": 97%"));
    EXPECT_TRUE(isLine(lines[1], "SSD Health [disk2]", ": 50%"));
    EXPECT_TRUE(isLine(lines[2], "SSD Life [disk0]", ": 88%"));
    EXPECT_TRUE(isLine(lines[3], "NVMe SSD Health", ": 97%"));

    loop->advance(24 * 3600); // all older than a day now
    EXPECT_EQ(recentSSDHealthAttributes(store.get()), "");
}

TEST_F(SummaryTest, LastDayDigestPerAttribute)
{
    store->addEntry(kCheckSMARTAttribute, "disk0: Old_Only", 1, "disk0");
    loop->advance(3600);
    for (float v : {100.0f, 100.0f, 99.0f, 98.0f}) {
        store->addEntry(kCheckSMARTAttribute, "disk0: Spin_Up_Time", v, "disk0");
        loop->advance(600);
    }
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Spin_Up_Time", 4000, "disk0");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Spin_Up_Time", 4100, "disk0");
    // A name listed for scaled values whose entries are all raw.
    store->saveAction(); // the names so far go to the settings' list
    setDefaultArray("5_names", defaultArray("5_names") << "disk0: Raw_Only");
    store->addEntry(kCheckSMARTAttributeRaw, "disk0: Raw_Only", -5, "disk0");
    store->saveAction();
    loop->advance(24 * 3600 - 3600); // "Old_Only" is now a day and a bit old

    const QString expected =
        "disk0: Spin_Up_Time [SCALED: min: 98.00 max: 100.00 avg: 99.25 last: 98.00]"
        " [RAW: min: 4000.00 max: 4100.00 avg: 4050.00 last: 4100.00]\n"
        // Only negative values: the maximum keeps its start, the smallest positive float.
        "disk0: Raw_Only [RAW: min: -5.00 max: 0.00 avg: -5.00 last: -5.00]\n";
    EXPECT_EQ(smartAttributesLastDay(store.get()), expected);

    // From the background pool, as the daily report calls it: the store is read on the main thread.
    QString fromBackground;
    std::atomic<bool> done{false};
    dispatch_async_back([&] {
        fromBackground = smartAttributesLastDay(store.get());
        done = true;
    });
    ASSERT_TRUE(loop->settle());
    ASSERT_TRUE(done);
    EXPECT_EQ(fromBackground, expected);
}
