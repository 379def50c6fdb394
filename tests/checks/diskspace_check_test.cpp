/*
 * Runs the disk space check against machines described in JSON and compares its status, texts, log
 * lines and recorded history with what is expected. volume() and machineOf() build the
 * description, useMachine() puts it in place, and the settings are written before runOnce() makes
 * a check and performs it. The problems and texts are then read from the returned check, while
 * measured values, log lines and settings are read through the fixture. History gathers across
 * runs within a test, so the tests that loop over cases and look at it clear it before each run.
 */
#include "CheckFixture.h"

#include "checks/DiskSpaceCheck.h"
#include "history/CheckKinds.h"

namespace {

// Builds one volume as a JSON object. The sizes are printed with format 'f' and no decimals, so
// 1e12 becomes 1000000000000 and not an exponent. The text in more goes in unchanged just before
// the closing brace, so it has to start with a comma. Name and path are not escaped and must not
// hold quotes or backslashes.
QByteArray volume(const char *name, const char *path, double total, double available, const char *more = "")
{
    return QByteArray(R"({"name": ")") + name + R"(", "path": ")" + path + R"(", "total_bytes": )" + QByteArray::number(total, 'f', 0)
           + R"(, "available_bytes": )" + QByteArray::number(available, 'f', 0) + more + "}";
}

// Joins the volumes in the order given, which is also the order the tests expect in their results.
// The default for devices is an empty object, so a volume's device has no description unless a
// test passes one.
QByteArray machineOf(const QList<QByteArray> &volumes, const QByteArray &devices = "{}")
{
    QByteArray list;
    for (const QByteArray &v : volumes)
        list += (list.isEmpty() ? "" : ",") + v;
    return R"({"volumes": [)" + list + R"(], "devices": )" + devices + "}";
}

class DiskSpaceCheckTest : public CheckFixture {
protected:
    // The check is handed back after its run so that a test can read its status and texts, or
    // perform it again. Settings and machine must be in place before the call.
    std::unique_ptr<DiskSpaceCheck> runOnce()
    {
        auto check = makeCheck<DiskSpaceCheck>();
        check->performCheck({});
        return check;
    }
    // The names of the volumes that got a disk space value in the history, in recorded order. A
    // volume that was listed but left out of the measurement is missing here, which is how the
    // tests tell the two apart.
    QStringList measuredNames() const
    {
        QStringList names;
        for (const checks::HistoryValue &value : history)
            if (value.kind == kCheckDiskSpace)
                names.append(value.name);
        return names;
    }
};

TEST_F(DiskSpaceCheckTest, ThresholdIsStrictAndComparedInSinglePrecision)
{
    struct Case {
        const char *what;
        bool absolute;
        float threshold;
        double available;
        bool problem;
        const char *shortStatus; // "%S" of the problem
    };
    const double total = 1e12;
    // Free space equal to the threshold is no problem: 1e11 of 1e12 bytes is exactly 10 %, while
    // 0.99e11 is 9.9 % and is reported. In the last case 4999999999 bytes are below 5 GB as a
    // double, but the nearest float is 5 GB itself, so the strict comparison finds no shortage.
    // Comparing in double precision would turn that case into a problem.
    const Case cases[] = {
        {"exactly the threshold in percent", false, 10, 1e11, false, ""},
        {"just below in percent", false, 10, 0.99e11, true, "9.9"},
        {"4.99 GB below 5", true, 5, 4990000000.0, true, "4.99"},
        {"5 GB exactly", true, 5, 5000000000.0, false, ""},
        {"one byte short of 5 GB rounds to 5 in single precision", true, 5, 4999999999.0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", total, c.available)})));
        setDefaultInt(QStringLiteral("diskspacecheck_useabsolute"), c.absolute ? 1 : 0);
        setDefaultFloat(QStringLiteral("diskspace_threshold"), c.threshold);
        // The fixture lives through the whole loop, so without this the values of earlier cases
        // would still be in the history and the comparison with a single value would fail.
        history.clear();
        auto check = runOnce();
        EXPECT_EQ(check->status(), c.problem ? kStatusError : kStatusOK);
        if (c.problem) {
            ASSERT_EQ(check->problems().size(), 1);
            EXPECT_EQ(problemText(check->problems().first()), QStringLiteral("Macintosh HD|Disk-Space|%1|").arg(c.shortStatus));
            EXPECT_EQ(check->resultText(), QStringLiteral("Disk-Space check discovered a problem on the boot volume!"));
        } else {
            EXPECT_TRUE(check->problems().isEmpty());
            EXPECT_EQ(check->resultText(), QStringLiteral("Disk-Space check did not find a problem on the boot volume."));
        }
        // The history keeps the percentage in both modes.
        EXPECT_EQ(historyValues(kCheckDiskSpace, QStringLiteral("Macintosh HD")), std::vector<float>{float(c.available / total * 100.0)});
    }
}

TEST_F(DiskSpaceCheckTest, AbsoluteModeTextsSpeakOfGigabytesOnlyForProblems)
{
    // The boot volume has 4.99 GB or 0.499 % free, the other one 25 %. Against 5 GB just the first
    // is short, and against 1 GB neither is.
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 4.99e9), volume("Data", "/Volumes/Data", 1e12, 2.5e11)})));
    setDefaultInt(QStringLiteral("diskspacecheck_useabsolute"), 1);
    setDefaultInt(QStringLiteral("diskspace_checkanydisk"), 1);
    setDefaultFloat(QStringLiteral("diskspace_threshold"), 5);
    auto check = runOnce();
    EXPECT_EQ(check->detailText(), QStringLiteral("Disk-Space check 1 problematic volume: \nMacintosh HD (4.99 GB space free)\n"));
    EXPECT_EQ(logged(QStringLiteral("Disk-Space check: ERROR! Disk Macintosh HD has only 4.99 GB space free.")).size(), 1u);

    setDefaultFloat(QStringLiteral("diskspace_threshold"), 1);
    check = runOnce();
    EXPECT_EQ(check->status(), kStatusOK);
    // Without a problem the text gives a percentage even in absolute mode. It is the lowest of the
    // checked volumes: 0.499 %, rounded to 0.50.
    EXPECT_EQ(check->detailText(), QStringLiteral("Disk-Space check found that checked volume(s) have at least 0.50% space free."));
}

TEST_F(DiskSpaceCheckTest, VolumesWithoutFreeBytesAreLeftOutAndOnlyPseudoVolumesSilently)
{
    // Both extra volumes have 0 bytes free and neither is measured, but they differ in the log:
    // Preboot is passed over without a line, Scratch gets a notice.
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 5e11), volume("Preboot", "/Volumes/Preboot", 1e9, 0),
                                      volume("Scratch", "/Volumes/Scratch", 1e9, 0)})));
    setDefaultInt(QStringLiteral("diskspace_checkanydisk"), 1);
    auto check = runOnce();
    EXPECT_EQ(measuredNames(), QStringList{QStringLiteral("Macintosh HD")});
    EXPECT_TRUE(logged(QStringLiteral("/Volumes/Preboot")).empty());
    const auto notice = logged(QStringLiteral("ignoring disk /Volumes/Scratch because it has exactly 0 bytes free"));
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice.front().type, tq::SystemLogType::Default);
    // Three volumes are listed and one is measured. Both texts count the measured one.
    EXPECT_EQ(check->resultText(), QStringLiteral("Disk-Space check did not find any problems on all 1 checked volume(s)."));
    EXPECT_TRUE(check->tooltipText().endsWith(QStringLiteral("): all 1 volume(s) O.K."))) << check->tooltipText().toStdString();
}

TEST_F(DiskSpaceCheckTest, FullFileSystemIsAProblemNotAPlaceholder)
{
    // The Linux machine marks a writable file system with nothing left as full: the boot
    // volume at 0 bytes is the very problem the check exists for.
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 0, R"(, "full": true)")})));
    auto check = runOnce();
    EXPECT_EQ(check->status(), kStatusError);
    EXPECT_EQ(measuredNames(), QStringList{QStringLiteral("Macintosh HD")});
    // The "full" mark is what separates this volume from Scratch in the test above. With the same
    // 0 bytes free it is measured and reported, and the notice about ignoring it must not appear.
    EXPECT_TRUE(logged(QStringLiteral("exactly 0 bytes free")).empty());
    EXPECT_EQ(logged(QStringLiteral("Disk-Space check: ERROR! Disk Macintosh HD has only 0.00% space free.")).size(), 1u);
}

TEST_F(DiskSpaceCheckTest, ResultCountsMeasuredVolumesAndTooltipAllListed)
{
    // Empty has 0 bytes and no "full" mark, so it is listed but not measured. Full has 1e9 of 1e12
    // bytes, 0.1 %, which is below the 5 % set here.
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 5e11), volume("Empty", "/Volumes/Empty", 1e9, 0),
                                      volume("Full", "/Volumes/Full", 1e12, 1e9)})));
    setDefaultInt(QStringLiteral("diskspace_checkanydisk"), 1);
    setDefaultFloat(QStringLiteral("diskspace_threshold"), 5);
    auto check = runOnce();
    EXPECT_EQ(check->status(), kStatusError);
    EXPECT_EQ(check->resultText(), QStringLiteral("Disk-Space check discovered problems on 1 of 2 checked volume(s)!"));
    EXPECT_TRUE(check->tooltipText().startsWith(QStringLiteral("Disk-Space check (")));
    // The tooltip counts the three listed volumes, while the result text above counts the two
    // measured ones. Using one total for both would break one of these expectations.
    EXPECT_TRUE(check->tooltipText().endsWith(QStringLiteral("): ERROR: 1 of 3 volume(s) below minimum space"))) << check->tooltipText().toStdString();
    EXPECT_EQ(check->detailText(), QStringLiteral("Disk-Space check 1 problematic volume: \nFull (0.10% space free)\n"));
    EXPECT_EQ(dispatchedProblems(), QStringList{QStringLiteral("Full|Disk-Space|0.1|")});
}

TEST_F(DiskSpaceCheckTest, ExcludeListAppliesOnlyInModeTwoAndComparesWithoutVolumesPrefix)
{
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 5e11), volume("Backup", "/Volumes/Backup", 1e12, 5e11),
                                      volume("Data", "/Volumes/Data", 1e12, 5e11)})));
    struct Case {
        int mode;
        QStringList excluded;
        QStringList measured;
    };
    const QString boot = QStringLiteral("Macintosh HD"), backup = QStringLiteral("Backup"), data = QStringLiteral("Data");
    // In mode 0 the boot volume is measured although "/" is on the list, and mode 1 ignores the
    // list too. In mode 2 "Backup" matches /Volumes/Backup because the prefix is dropped from the
    // volume's path, but not from the entry: "/Volumes/Data" therefore matches nothing and Data
    // stays. The boot volume is excluded by its path "/", and "backup" shows that case counts.
    const Case cases[] = {
        {0, {"Backup", "/"}, {boot}},
        {1, {"Backup", "/"}, {boot, backup, data}},
        {2, {"Backup", "/Volumes/Data"}, {boot, data}},
        {2, {"/"}, {backup, data}},
        {2, {"backup"}, {boot, backup, data}},
        {7, {"Backup"}, {boot, backup, data}}, // any other value behaves as 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " excluding " << c.excluded.join(u',').toStdString());
        setDefaultInt(QStringLiteral("diskspace_checkanydisk"), c.mode);
        setDefaultArray(QStringLiteral("diskspace_exclude_list"), QVariant(c.excluded).toList());
        history.clear();
        runOnce();
        EXPECT_EQ(measuredNames(), c.measured);
    }
}

TEST_F(DiskSpaceCheckTest, LocalVolumesKeepInternalAndFixedDisksOnly)
{
    // The device names tie these entries to the volumes below. disk6s1 is described without a
    // protocol and disk7s1 has no entry at all, and the two are treated differently: NoBus is left
    // out and Undescribed is kept.
    const QByteArray devices = R"({
        "disk0s2": {"protocol": "PCI-Express"},
        "disk2s1": {"protocol": "USB"},
        "disk3s1": {"protocol": "Secure Digital"},
        "disk4s1": {"protocol": "Virtual Interface"},
        "disk5s1": {"protocol": "Thunderbolt"},
        "disk6s1": {}
    })";
    ASSERT_TRUE(useMachine(machineOf(
        {volume("Macintosh HD", "/", 1e12, 5e11, R"(, "device": "disk0s2")"),
         volume("Stick", "/Volumes/Stick", 1e12, 5e11, R"(, "device": "disk2s1", "ejectable": true)"),
         volume("Card", "/Volumes/Card", 1e12, 5e11, R"(, "device": "disk3s1", "removable": true)"),
         volume("Image", "/Volumes/Image", 1e12, 5e11, R"(, "device": "disk4s1")"),
         volume("Dock", "/Volumes/Dock", 1e12, 5e11, R"(, "device": "disk5s1")"),
         volume("NoBus", "/Volumes/NoBus", 1e12, 5e11, R"(, "device": "disk6s1")"),
         volume("Undescribed", "/Volumes/Undescribed", 1e12, 5e11, R"(, "device": "disk7s1")"),
         volume("Share", "/Volumes/Share", 1e12, 5e11, R"(, "file_system": "smbfs")"),
         volume("VM", "/private/var/vm", 1e12, 5e11, R"(, "device": "disk0s2")"),
         volume("MobileBackups", "/Volumes/MobileBackups", 1e12, 5e11, R"(, "device": "disk0s2")")},
        devices)));
    // The USB stick stays although it is ejectable, while the removable card, the disk image and
    // the network share drop out. VM and MobileBackups sit on the same device as the boot volume,
    // so it is not their protocol that excludes them. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(DiskSpaceCheck::localVolumes(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/Volumes/Stick"), QStringLiteral("/Volumes/Undescribed")}));
    EXPECT_EQ(logged(QStringLiteral("Disk-Space check: disk with path /Volumes/Dock connected with unknown protocol Thunderbolt")).size(), 1u);
    // A protocol the check does not know is also stored in the settings, not just logged.
    EXPECT_EQ(defaultString(QStringLiteral("debugUnknownDiskSpaceProtocols")), QStringLiteral("Thunderbolt"));
}

TEST_F(DiskSpaceCheckTest, UnreadableCapacityIsLoggedAndNotCountedAndEveryRunCounts)
{
    ASSERT_TRUE(useMachine(machineOf({volume("Macintosh HD", "/", 1e12, 5e11),
                                      R"({"name": "Gone", "path": "/Volumes/Gone", "capacity_error": {"description": "No such file", "details": {"errno": 2}}})"})));
    setDefaultInt(QStringLiteral("diskspace_checkanydisk"), 1);
    // Starting from 4 and not from nothing shows that the stored count is carried on: the run in
    // runOnce() makes it 5 and the second performCheck() below makes it 6.
    setDefaultInt(QStringLiteral("diskspace_count"), 4);
    auto check = runOnce();
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(check->resultText(), QStringLiteral("Disk-Space check did not find any problems on all 1 checked volume(s)."));
    // Looked up before the second run, which meets the same unreadable volume and could log the
    // line again.
    const auto error = logged(QStringLiteral("Error: problem retrieving free Disk Space for path /Volumes/Gone: No such file"));
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error.front().type, tq::SystemLogType::Error);
    check->performCheck({});
    EXPECT_EQ(defaultInt(QStringLiteral("diskspace_count")), 6);
}

} // namespace
