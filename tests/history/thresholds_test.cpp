// Threshold evaluation of new attribute values, through the store as the checks call it.
#include "HistoryTestSupport.h"

namespace {

// An invalid QVariant leaves its key out of the map, so passing QVariant() yields a record that
// lacks that field. This differs from storing a value of the wrong type, and the tests below use
// both.
QVariantMap record(const QVariant &attribute, const QVariant &lower, const QVariant &upper)
{
    QVariantMap r;
    if (attribute.isValid())
        r.insert("attribute", attribute);
    if (lower.isValid())
        r.insert("lowerBound", lower);
    if (upper.isValid())
        r.insert("upperBound", upper);
    return r;
}

} // namespace

// Each test starts with an open store on top of what the base fixture sets up. A store that fails
// to open stops the test in SetUp, before the body could use it.
class ThresholdTest : public HistoryTest {
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        store = openStore();
        ASSERT_TRUE(store->isOpen());
    }
    void TearDown() override
    {
        // The store is destroyed before the base fixture is torn down, the reverse of the order in
        // SetUp.
        store.reset();
        HistoryTest::TearDown();
    }
    std::unique_ptr<HistoryStore> store;
};

// One addEntry() call is the whole trigger: it looks up the threshold lists, evaluates the value
// and has notified by the time it returns, so the calls can be counted right after it.
TEST_F(ThresholdTest, CrossingsPerApplyingRecord)
{
    const QString temp = "disk1: Temperature_Celsius";
    struct Case {
        const char *what;
        QVariantList diskList, globalList;
        int kind;
        float value;
        QString diskname;
        int notifications;
    };
    // The suffix is part of the record's attribute name and picks the kind of value it judges:
    // "[raw]" goes with kCheckSMARTAttributeRaw, "[scaled]" with kCheckSMARTAttribute. The entry
    // itself is added under the plain name.
    const QVariantMap rawTemp = record(temp + " [raw]", 10, 50);
    // "GLOBAL" stands where the disk's name would be, so the same record fits this attribute on
    // whichever disk reports it.
    const QVariantMap globalRawTemp = record("GLOBAL: Temperature_Celsius [raw]", 10, 50);
    // Bounds are inclusive: 10 and 50 give no notification, 9.99 and 50.01 do. The two lists are
    // judged independently, so 50.01 is reported twice when both hold a matching record, and 9.99
    // once because the global list is empty in that case.
    const Case cases[] = {
        {"equal to the upper bound is inside", {rawTemp}, {globalRawTemp}, kCheckSMARTAttributeRaw, 50, "disk1", 0},
        {"equal to the lower bound is inside", {rawTemp}, {globalRawTemp}, kCheckSMARTAttributeRaw, 10, "disk1", 0},
        {"0.01 above: once per applying record", {rawTemp}, {globalRawTemp}, kCheckSMARTAttributeRaw, 50.01f, "disk1", 2},
        {"below the lower bound", {rawTemp}, {}, kCheckSMARTAttributeRaw, 9.99f, "disk1", 1},
        {"a [raw] record never judges a scaled value", {rawTemp}, {globalRawTemp}, kCheckSMARTAttribute, 99, "disk1", 0},
        {"a [scaled] record never judges a raw value", {record(temp + " [scaled]", 10, 50)}, {}, kCheckSMARTAttributeRaw, 99, "disk1", 0},
        {"a [scaled] record judges the scaled value", {record(temp + " [scaled]", 10, 50)}, {}, kCheckSMARTAttribute, 99, "disk1", 1},
        {"GLOBAL applies to a disk without a list of its own", {}, {globalRawTemp}, kCheckSMARTAttributeRaw, 60, "disk1", 1},
        {"another disk's record does not apply", {record("disk2: Temperature_Celsius [raw]", 10, 50)}, {}, kCheckSMARTAttributeRaw, 60, "disk1", 0},
        {"no disk name, no evaluation", {rawTemp}, {globalRawTemp}, kCheckSMARTAttributeRaw, 60, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are written for every case, also when empty, since a list left from the
        // previous case would add its own notifications to the count.
        setDefaultArray("disk1__thresholds", c.diskList);
        setDefaultArray("GLOBAL__thresholds", c.globalList);
        notifier.calls.clear();
        store->addEntry(c.kind, temp, c.value, c.diskname);
        EXPECT_EQ(int(notifier.calls.size()), c.notifications);
    }
    // Values of other kinds are never evaluated, even with a disk name and a matching record.
    setDefaultArray("disk1__thresholds", {record("Volume [raw]", 0, 1), record("Volume [scaled]", 0, 1), record("Volume", 0, 1)});
    // 99 lies outside 0 to 1 in all three spellings of the record, so an evaluation of this kind
    // would show up as a call whichever suffix it looked for.
    notifier.calls.clear();
    store->addEntry(kCheckDiskSpace, "Volume", 99, "disk1");
    EXPECT_TRUE(notifier.calls.empty());
}

TEST_F(ThresholdTest, NotificationTextAndChannel)
{
    // Bounds 0 to 5 with values 8 and 9 below, so each entry crosses the upper bound and gives
    // exactly one notification.
    setDefaultArray("disk1__thresholds", {record("disk1: Reallocated_Sector_Ct [raw]", 0, 5)});
    logs.clear();
    store->addEntry(kCheckSMARTAttributeRaw, "disk1: Reallocated_Sector_Ct", 8, "disk1");
    ASSERT_EQ(notifier.calls.size(), 1u);
    const auto alert = notifier.calls[0];
    EXPECT_FALSE(alert.email); // "thresholdNotificationType" never written: a panel
    EXPECT_EQ(alert.title, "Vigilon S.M.A.R.T. attribute threshold notification");
    // The entry's name is taken apart for the text: the part before the colon appears as the disk,
    // the rest as the attribute. Value and bounds are shown with two decimals, whereas the log
    // line prints the value with six and the bounds as plain numbers.
    EXPECT_EQ(alert.text, "Vigilon detected that the attribute Reallocated_Sector_Ct of the disk disk1 is outside your "
                          "defined threshold. Attribute value: 8.00 Defined bounds: [0.00 - 5.00]");
    EXPECT_EQ(logsContaining("THRESHOLDCHECK: going to check if value 8.000000 lies in bounds [0 5] of attribute "
                             "{disk1: Reallocated_Sector_Ct [raw]}").size(), 1);

    // The same store picks up the new setting at the next entry, without being reopened. With 1
    // the notification goes out as an email instead of a panel, under the same title.
    setDefaultInt("thresholdNotificationType", 1);
    notifier.calls.clear();
    store->addEntry(kCheckSMARTAttributeRaw, "disk1: Reallocated_Sector_Ct", 9, "disk1");
    ASSERT_EQ(notifier.calls.size(), 1u);
    EXPECT_TRUE(notifier.calls[0].email);
    EXPECT_EQ(notifier.calls[0].title, "Vigilon S.M.A.R.T. attribute threshold notification");
    EXPECT_EQ(notifier.calls[0].timeout, 120);
    EXPECT_TRUE(notifier.calls[0].retry);
}

TEST_F(ThresholdTest, BrokenRecordsAreLoggedAndSkipped)
{
    const QString attr = "disk1: Temperature_Celsius [raw]";
    struct Case {
        const char *what;
        QVariant entry;
        // A fragment of the expected log line, not the whole of it.
        const char *logged; // empty: the record works
    } const cases[] = {
        {"bounds as numeric texts", record(attr, " 10", "50"), ""},
        {"a bound that is no number", record(attr, "ten", 50), "lower bound that is not a number"},
        {"a missing bound", record(attr, 10, QVariant()), "upper bound that is not a number"},
        {"a bound of the wrong type", record(attr, QVariantList{1}, 50), "lower bound that is not a number"},
        {"a boolean bound", record(attr, 10, true), "upper bound that is not a number"},
        {"no attribute", record(QVariant(), 10, 50), "has no attribute name"},
        {"an attribute that is no text", record(42, 10, 50), "has no attribute name"},
        {"not a record", QString("disk1: Temperature_Celsius [raw]"), "is not a threshold record"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The empty fragment doubles as the flag for a usable record, so a new case that expects a
        // failure must name its log text.
        const bool works = QByteArray(c.logged).isEmpty();
        // The broken record first, then a sound one for the same value: the sound one still counts.
        setDefaultArray("disk1__thresholds", {c.entry, record(attr, 0, 1)});
        notifier.calls.clear();
        logs.clear();
        store->addEntry(kCheckSMARTAttributeRaw, "disk1: Temperature_Celsius", 60, "disk1");
        // 60 is outside both 10 to 50 and 0 to 1. A usable first record therefore gives two
        // notifications. A broken one gives just the one from the sound record after it, which
        // shows that the loop over the records goes on.
        EXPECT_EQ(int(notifier.calls.size()), works ? 2 : 1);
        if (!works) {
            EXPECT_EQ(logsContaining(c.logged).size(), 1) << logs.join('\n').toStdString();
        }
    }
    // A list that is not a list.
    setDefaultString("disk1__thresholds", "50");
    // The setting now holds a text where a list is expected. The entry must still be accepted,
    // with one log line about the setting as a whole.
    logs.clear();
    store->addEntry(kCheckSMARTAttributeRaw, "disk1: Temperature_Celsius", 60, "disk1");
    EXPECT_EQ(logsContaining("is not a list of threshold records").size(), 1);
}
