// The drive's summary status through the pass-through: name forms, the ATA and NVMe paths,
// drives left as they were found, retries of a drive that does not respond.
#include "disks/SmartStatus.h"
#include "simulated.h"

#include "support/log_capture.h"

#include <atomic>

namespace {

// One drive ("drive", disk2 with partition disk2s1) whose "smart" part is given.
QByteArray oneDrive(const QByteArray &properties, const QByteArray &smart)
{
    // Both arguments are pasted in without quotes, so each has to be a complete JSON object, "{}"
    // at the least. The walk upwards is disk2s1, disk2, driver, drive, and the id "drive" is the
    // one under which the tests ask for the recorded operations.
    return R"({"device_tree": [
        {"id": "drive", "class": "IOBlockStorageDevice", "properties": )" + properties + R"(, "smart": )" + smart + R"(},
        {"id": "driver", "class": "IOBlockStorageDriver", "parents": ["drive"]},
        {"id": "disk2", "class": "IOMedia", "parents": ["driver"], "properties": {"BSD Name": "disk2"}},
        {"id": "disk2s1", "class": "IOMedia", "parents": ["disk2"], "properties": {"BSD Name": "disk2s1"}}
    ]})";
}

// These properties decide which path is taken; the kind in the "smart" part does not replace them,
// as the case with kind "ata" and no property shows.
const QByteArray kAta = R"({"SMART Capable": true})";
const QByteArray kNvme = R"({"NVMe SMART Capable": true})";

// Counts the pauses between queries instead of waiting.
class CountedPauses {
public:
    CountedPauses()
    {
        // The function is installed for the whole program and refers to this object, so the
        // destructor has to take it out again before the counter goes. Two such objects at once
        // would replace each other's function.
        setSmartRetryPause([this] { ++count; });
    }
    ~CountedPauses() { setSmartRetryPause(nullptr); }
    // Atomic so that the count is right whichever thread makes the query.
    std::atomic<int> count{0};
};

} // namespace

TEST(SmartStatus, NameFormsReachTheSameDevice)
{
    // Both settings are on beforehand, so the queries have nothing to switch back off.
    Simulated sim = Simulated::fromJson(oneDrive(kAta, R"({"operations_enabled_before": true, "autosave_enabled_before": true})"));
    ASSERT_TRUE(sim.valid());
    for (const char *name : {"/dev/rdisk2", "/dev/disk2", "disk2", "disk2s1"}) {
        int status = 0;
        EXPECT_EQ(PrintSMARTDataForBSDNode(name, &status), 0) << name;
        EXPECT_EQ(status, kSmartStatusVerified) << name;
    }
    // One query for each of the four names, all on the same drive; the partition's name leads to
    // the drive as well.
    EXPECT_EQ(sim.machine().smartOperations("drive").count("return status"), 4);
}

TEST(SmartStatus, NamesThatCannotBeQueried)
{
    Simulated sim = Simulated::fromJson(oneDrive(kAta, "{}"));
    ASSERT_TRUE(sim.valid());
    // These fail at different points: names that are not of the diskN form, well-formed names of a
    // disk that the tree lacks, the empty text, and a prefix with nothing after it.
    for (const char *name : {"/dev/sda", "sda", "/dev/rdisk9", "disk9", "", "/dev/r"}) {
        int status = 0;
        EXPECT_EQ(PrintSMARTDataForBSDNode(name, &status), tq::kSmartNotFound) << name;
        EXPECT_EQ(status, kSmartStatusUnknown) << name;
    }
    // The drive must not be touched for a name that does not lead to it, not even to enable
    // operations.
    EXPECT_TRUE(sim.machine().smartOperations("drive").isEmpty());
}

TEST(SmartStatus, MediumWithoutBlockStorageDeviceAbove)
{
    // The medium is in the tree and found by its name, but has no parent, so the walk to a drive
    // comes to nothing.
    Simulated sim = Simulated::fromJson(R"({"device_tree": [
        {"id": "loop", "class": "IOMedia", "properties": {"BSD Name": "disk4"}}]})");
    ASSERT_TRUE(sim.valid());
    int status = 0;
    EXPECT_EQ(PrintSMARTDataForBSDNode("disk4", &status), tq::kSmartNotFound);
    // checkDisk gives only the summary status, so the reason that the other call returns as its
    // code is not visible here.
    EXPECT_EQ(checkDisk(4), kSmartStatusUnknown);
}

TEST(SmartStatus, SummaryStatusOfDrives)
{
    // code is what PrintSMARTDataForBSDNode returns and status what it writes through its pointer.
    // They are separate results: a code of 0 can go with an unknown status.
    struct Case {
        const char *what;
        QByteArray properties;
        QByteArray smart;
        qint32 code;
        int status;
    };
    // The critical warning is the first byte of the health log, so "00ff" has the warning 0 and
    // counts as verified. Failure codes may be written as hex text or as a number: -536870212 is
    // 0xE00002BC read as a signed 32-bit value. Where a query fails although the threshold is
    // exceeded or a warning is set, the status is unknown and not failing, because nothing was
    // read that could support it.
    const Case cases[] = {
        {"ATA, flag clear", kAta, "{}", 0, kSmartStatusVerified},
        {"ATA by its user client", R"({"IOUserClientClass": "ATASMARTUserClient"})", "{}", 0, kSmartStatusVerified},
        {"ATA, threshold exceeded", kAta, R"({"threshold_exceeded": true})", 0, kSmartStatusFailing},
        {"NVMe, critical warning 0", kNvme, R"({"critical_warning": 0})", 0, kSmartStatusVerified},
        {"NVMe, critical warning 0x04", kNvme, R"({"critical_warning": 4})", 0, kSmartStatusFailing},
        {"NVMe, warning only in a later byte", kNvme, R"({"health_log_hex": "00ff"})", 0, kSmartStatusVerified},
        {"neither S.M.A.R.T. property", "{}", R"({"kind": "ata"})", tq::kSmartNotFound, kSmartStatusUnknown},
        {"NVMe property false", R"({"NVMe SMART Capable": false})", R"({"kind": "nvme"})", tq::kSmartNotFound, kSmartStatusUnknown},
        // Properties promise more than the drive offers: the interface lookup fails, code 0.
        {"no ATA interface", kAta, R"({"kind": "none"})", 0, kSmartStatusUnknown},
        {"ATA interface refused", kAta, R"({"fail": {"open_ata": "0xE00002E2"}})", tq::kSmartNotPermitted, kSmartStatusUnknown},
        {"ATA interface lookup fails", kAta, R"({"fail": {"open_ata": 0}})", 0, kSmartStatusUnknown},
        {"enable fails", kAta, R"({"fail": {"enable_operations": "0xE00002BC"}})", tq::kSmartError, kSmartStatusUnknown},
        {"autosave fails", kAta, R"({"fail": {"enable_autosave": -536870212}})", tq::kSmartError, kSmartStatusUnknown},
        {"return status fails", kAta, R"({"threshold_exceeded": true, "fail": {"return_status": "0xE00002BC"}})", tq::kSmartError,
         kSmartStatusUnknown},
        {"NVMe interface refused", kNvme, R"({"fail": {"open_nvme": "0xE00002E2"}})", tq::kSmartNotPermitted, kSmartStatusUnknown},
        {"health log unreadable", kNvme, R"({"critical_warning": 4, "fail": {"read_health_log": "0xE00002BC"}})", tq::kSmartError,
         kSmartStatusUnknown},
    };
    for (const Case &c : cases) {
        // A new machine for each case, so that settings and recorded operations do not carry over
        // from the one before.
        Simulated sim = Simulated::fromJson(oneDrive(c.properties, c.smart));
        ASSERT_TRUE(sim.valid()) << c.what;
        int status = 0;
        EXPECT_EQ(PrintSMARTDataForBSDNode("disk2", &status), c.code) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        // The second query runs on the same machine and must come to the same status after the
        // first one has finished with the drive.
        EXPECT_EQ(checkDisk(2), c.status) << c.what;
    }
}

TEST(SmartStatus, AtaDriveIsLeftAsItWasFound)
{
    // The steps of a complete query; the cases add the steps that put the settings back.
    const QStringList query{"enable operations", "enable autosave", "return status"};
    struct Case {
        const char *what;
        QByteArray smart;
        QStringList operations;
        tq::AtaSmartSettings after;
    };
    // Settings are put back in reverse order, autosave before operations, and only those known to
    // have been off. A failed status query does not skip this. When enabling autosave fails, it
    // was never switched on, so only operations are switched off again.
    const Case cases[] = {
        {"both off before", R"({"operations_enabled_before": false, "autosave_enabled_before": false})",
         query + QStringList{"disable autosave", "disable operations"}, {false, false}},
        {"both on before", R"({"operations_enabled_before": true, "autosave_enabled_before": true})", query, {true, true}},
        {"operations on, autosave off", R"({"operations_enabled_before": true, "autosave_enabled_before": false})",
         query + QStringList{"disable autosave"}, {true, false}},
        // Unknown settings stay on: switching off could take from other tools what they use.
        {"settings unknown", "{}", query, {std::nullopt, std::nullopt}},
        {"off before, status fails", R"({"operations_enabled_before": false, "autosave_enabled_before": false, "fail": {"return_status": 1}})",
         query + QStringList{"disable autosave", "disable operations"}, {false, false}},
        {"off before, autosave fails", R"({"operations_enabled_before": false, "autosave_enabled_before": false, "fail": {"enable_autosave": 1}})",
         QStringList{"enable operations", "enable autosave", "disable operations"}, {false, false}},
    };
    for (const Case &c : cases) {
        Simulated sim = Simulated::fromJson(oneDrive(kAta, c.smart));
        ASSERT_TRUE(sim.valid()) << c.what;
        // The status does not matter here, only what the query did to the drive.
        checkDisk(2);
        EXPECT_EQ(sim.machine().smartOperations("drive"), c.operations) << c.what;
        const tq::AtaSmartSettings after = sim.machine().ataSettings("drive");
        // The settings are optional values, so two unset ones compare as equal: unknown before has
        // to stay unknown after.
        EXPECT_EQ(after.operationsEnabled, c.after.operationsEnabled) << c.what;
        EXPECT_EQ(after.autosaveEnabled, c.after.autosaveEnabled) << c.what;
    }
}

TEST(SmartStatus, DriveThatAnswersOnTheThirdQuery)
{
    CountedPauses pauses;
    for (const char *kind : {R"({"not_responding_queries": 2, "threshold_exceeded": true})",
                             R"({"kind": "nvme", "not_responding_queries": 2, "critical_warning": 1})"}) {
        // Despite its name, kind holds the whole "smart" part; only the second one contains
        // "nvme", and the property has to fit it.
        const QByteArray properties = QByteArray(kind).contains("nvme") ? kNvme : kAta;
        Simulated sim = Simulated::fromJson(oneDrive(properties, kind));
        ASSERT_TRUE(sim.valid());
        pauses.count = 0;
        EXPECT_EQ(checkDisk(2), kSmartStatusFailing) << kind;
        // Two queries without an answer give two pauses, and the third query answers, so no pause
        // follows it.
        EXPECT_EQ(pauses.count, 2) << kind;
    }
}

TEST(SmartStatus, DriveThatNeverRespondsIsUnknownAfterFiftyRetries)
{
    CountedPauses pauses;
    // 1000 is far more than the number of queries made, so the drive is still silent when the
    // retries run out.
    Simulated sim = Simulated::fromJson(oneDrive(kAta, R"({"not_responding_queries": 1000})"));
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(checkDisk(2), kSmartStatusUnknown);
    EXPECT_EQ(pauses.count, 50);
    // The first query and 50 retries make 51, and each one starts again with enabling operations.
    // The pauses lie between queries, hence one fewer.
    EXPECT_EQ(sim.machine().smartOperations("drive").count("enable operations"), 51);
    // A drive that stays silent is an outcome of its own and is not logged as an Error.
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST(SmartStatus, ExampleMachines)
{
    // Keeps a drive that is slow to answer from making the test really wait.
    CountedPauses pauses;
    struct Case {
        const char *machine;
        int disk;
        int status;
    };
    // Two disks of the same machine with different results, as in failing-boot.json and nvme.json,
    // show that the number leads to the right drive and not just to the first one.
    const Case cases[] = {{"healthy-apfs.json", 0, kSmartStatusVerified}, {"healthy-apfs.json", 2, kSmartStatusVerified},
                          {"failing-boot.json", 0, kSmartStatusFailing},  {"failing-boot.json", 1, kSmartStatusVerified},
                          {"nvme.json", 0, kSmartStatusVerified},         {"nvme.json", 1, kSmartStatusFailing},
                          {"slow-drive.json", 0, kSmartStatusVerified},   {"raid-zfs.json", 6, kSmartStatusVerified},
                          {"healthy-apfs.json", 3, kSmartStatusUnknown}};
    for (const Case &c : cases) {
        Simulated sim = Simulated::example(c.machine);
        ASSERT_TRUE(sim.valid());
        EXPECT_EQ(checkDisk(c.disk), c.status) << c.machine << " disk" << c.disk;
    }
}
