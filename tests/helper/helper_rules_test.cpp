// The helper's decisions: which device and which drive-tool arguments a caller gets, and under
// which polkit action; the node it opened must be the judged one; the command it then runs.
#include "helper/HelperRules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using tq::helper::Verdict;
using tq::lnx::BlockDevice;
using tq::lnx::BlockScan;

namespace {

// Only the name, number, kind and driver are set here. The ata, nvme, removableMedia and optical
// flags keep their defaults, and machine() sets them on the returned copy. The driver matters only
// for logical devices, so other callers leave it at None.
BlockDevice device(const char *name, const char *number, BlockDevice::Kind kind, BlockDevice::Driver driver = BlockDevice::Driver::None)
{
    BlockDevice d;
    d.name = QLatin1String(name);
    // Major and minor as text, "8:0" for sda. The node test further down compares this text with
    // makedev(8, 0), so the two forms have to describe the same numbers.
    d.deviceNumber = QLatin1String(number);
    d.kind = kind;
    d.driver = driver;
    return d;
}

// A machine with a SATA disk and its partition, an NVMe namespace, a USB card reader with
// removable media, an optical drive and logical devices.
BlockScan machine()
{
    using K = BlockDevice::Kind;
    using D = BlockDevice::Driver;
    BlockScan scan;
    BlockDevice sda = device("sda", "8:0", K::Disk);
    // This flag leads to "-d sat" in the command test below, as nvme leads to "-d nvme".
    sda.ata = true;
    BlockDevice nvme = device("nvme0n1", "259:0", K::Disk);
    nvme.nvme = true;
    // A plain Disk with a well-formed name, so that removableMedia is what the expected refusal
    // has to rest on.
    BlockDevice card = device("sdb", "8:16", K::Disk);
    card.removableMedia = true;
    BlockDevice optical = device("sr0", "11:0", K::Disk);
    optical.optical = true;
    // The drive is both ATA and optical, which shows that ata alone does not get a device
    // accepted.
    optical.ata = true;
    // The order is free, because the index below is built from it. Note dm-0: its hyphen already
    // fails the name rule, so its row expects the name reason and not "logical device" as for
    // loop0 and md0.
    scan.devices = {sda, device("sda1", "8:1", K::Partition), nvme, card, optical, device("loop0", "7:0", K::Logical, D::Loop),
                    device("md0", "9:0", K::Logical, D::Md), device("dm-0", "253:0", K::Logical, D::DeviceMapper)};
    // byName holds positions in devices, such as "sda1" to 1 and "nvme0n1" to 2. It has to be
    // filled once the list is complete, since an insertion in the middle would shift the later
    // positions.
    for (qsizetype i = 0; i < scan.devices.size(); ++i)
        scan.byName.insert(scan.devices.at(i).name, i);
    return scan;
}

// One request and its expected verdict. A row sets either action or reason and leaves the other
// null. A refused row needs a real reason text: a null one would turn into an empty string, which
// any reason contains, and the row would no longer check which rule refused.
struct Case {
    const char *device;
    QStringList arguments;
    const char *action; // null: refused
    const char *reason; // a part of the reason of a refusal
};

// The action constants as QString, for comparison with Verdict::action in the tests below. The
// table keeps the raw constants because there a null pointer stands for a refusal.
const QString kRead = QString::fromLatin1(tq::helper::kActionRead);
const QString kSelfTest = QString::fromLatin1(tq::helper::kActionSelfTest);

} // namespace

// Each row goes through judgeDriveTool alone, against the same scan. Arguments are accepted as a
// whole list: {"-n", "standby", "-a"} is a use, while the same words in another order, a repeated
// "-a" or a trailing space are not. A device passes its name rule before it is looked up, so
// "/dev/SDA" fails on its name and the well-formed "/dev/sdz" fails as absent from the scan.
TEST(HelperRules, DriveToolRequestsAsOneTable)
{
    // An accepted use by itself, so in the device rows the refusal can come only from the device.
    const QString a = QStringLiteral("-a");
    const Case cases[] = {
        // The uses of the application, on whole ATA and NVMe disks.
        {"/dev/sda", {a}, tq::helper::kActionRead, nullptr},
        {"sda", {"-c"}, tq::helper::kActionRead, nullptr},
        {"/dev/nvme0n1", {"-l", "selftest"}, tq::helper::kActionRead, nullptr},
        {"/dev/sda", {"-t", "short"}, tq::helper::kActionSelfTest, nullptr},
        {"/dev/nvme0n1", {"-t", "long"}, tq::helper::kActionSelfTest, nullptr},
        {"/dev/sda", {"-n", "standby", a}, tq::helper::kActionRead, nullptr},
        {"/dev/sda", {"-n", "never", a}, nullptr, "not a use"},
        {"/dev/sda", {"-n", "standby"}, nullptr, "not a use"},
        {"/dev/sda", {a, "-n", "standby"}, nullptr, "not a use"},
        // Anything else the tool would take: other tests, settings, option injection, a second device.
        {"/dev/sda", {"-t", "offline"}, nullptr, "not a use"},
        {"/dev/sda", {"-t", "conveyance"}, nullptr, "not a use"},
        {"/dev/sda", {"-s", "off"}, nullptr, "not a use"},
        {"/dev/sda", {"--smart=off"}, nullptr, "not a use"},
        {"/dev/sda", {"--device=sat", a}, nullptr, "not a use"},
        {"/dev/sda", {"-d", "sat", a}, nullptr, "not a use"},
        {"/dev/sda", {a, "-d", "nvme"}, nullptr, "not a use"},
        {"/dev/sda", {a, "/dev/sdb"}, nullptr, "not a use"},
        {"/dev/sda", {"-a", "-a"}, nullptr, "not a use"},
        {"/dev/sda", {"-a "}, nullptr, "not a use"},
        {"/dev/sda", {"-x"}, nullptr, "not a use"},
        {"/dev/sda", {"--drivedb=/tmp/evil.h", a}, nullptr, "not a use"},
        {"/dev/sda", {"-l", "selftest;reboot"}, nullptr, "not a use"},
        {"/dev/sda", {}, nullptr, "not a use"},
        // Devices: options in their place, paths outside /dev, links, odd names.
        {"--device=sat", {a}, nullptr, "not the name of a whole disk"},
        {"-d", {a}, nullptr, "not the name of a whole disk"},
        {"/tmp/sda", {a}, nullptr, "not a device under /dev"},
        {"/proc/self/fd/3", {a}, nullptr, "not a device under /dev"},
        {"/dev/../dev/sda", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/disk/by-id/ata-VIGILON-OK", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/fd/3", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/sd a", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/sda\n", {a}, nullptr, "not the name of a whole disk"},
        {"sda\n-a", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/SDA", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/sdá", {a}, nullptr, "not the name of a whole disk"},
        {"", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/sdz", {a}, nullptr, "not a block device of this machine"},
        // Devices that are not a whole drive of the machine's own.
        {"/dev/sda1", {a}, nullptr, "partition"},
        {"/dev/loop0", {a}, nullptr, "logical device"},
        {"/dev/md0", {a}, nullptr, "logical device"},
        {"/dev/dm-0", {a}, nullptr, "not the name of a whole disk"},
        {"/dev/sr0", {a}, nullptr, "optical"},
        {"/dev/sdb", {"-t", "short"}, nullptr, "removable"},
    };
    const BlockScan scan = machine();
    for (const Case &c : cases) {
        // Decoded as UTF-8 for the row with "á": read as Latin-1, its two bytes would become two
        // other characters.
        const QString device = QString::fromUtf8(c.device);
        const Verdict verdict = tq::helper::judgeDriveTool(device, c.arguments, scan);
        // Names the row when a check fails. The bar keeps argument borders visible, as in
        // "-n|standby|-a", and the quotes show a trailing space or line break.
        SCOPED_TRACE(("device '" + device + "' arguments '" + c.arguments.join(u'|') + "'").toStdString());
        EXPECT_EQ(verdict.allowed, c.action != nullptr) << verdict.reason.toStdString();
        if (c.action) {
            EXPECT_EQ(verdict.action, QLatin1String(c.action));
            // driveToolCommand is handed the verdict and no separate argument list, so the verdict
            // has to carry the accepted arguments unchanged and in order.
            EXPECT_EQ(verdict.useArguments, c.arguments);
        } else {
            // Pins down the rule that refused, so /dev/sda1 must fail as a partition and not
            // merely fail.
            EXPECT_TRUE(verdict.reason.contains(QLatin1String(c.reason))) << verdict.reason.toStdString();
        }
    }
}

// A status query has no arguments, so the device rules alone decide. The removable /dev/sdb is
// refused here too, just as it is for a self-test.
TEST(HelperRules, StatusQueryTakesTheSameDevicesUnderTheReadAction)
{
    const BlockScan scan = machine();
    const Verdict nvme = tq::helper::judgeStatusQuery(QStringLiteral("/dev/nvme0n1"), scan);
    // Fatal on failure, because the fields checked next describe an accepted device.
    ASSERT_TRUE(nvme.allowed);
    EXPECT_EQ(nvme.action, kRead);
    EXPECT_TRUE(nvme.nvme);
    EXPECT_EQ(nvme.devicePath, QStringLiteral("/dev/nvme0n1"));
    // Taken from the scan entry; it is what ties the verdict to the node opened later.
    EXPECT_EQ(nvme.deviceNumber, QStringLiteral("259:0"));
    for (const char *refused : {"/dev/sda1", "/dev/sr0", "/dev/sdb", "/dev/loop0", "/dev/disk/by-id/x", "-dsat"})
        EXPECT_FALSE(tq::helper::judgeStatusQuery(QLatin1String(refused), scan).allowed) << refused;
}

// A path can lead to another node between judgement and opening. isJudgedDevice therefore takes
// the type and number of the opened node, and both have to fit the verdict: 8:0 as a block device
// matches sda, 8:0 as a character device does not.
TEST(HelperRules, TheOpenedNodeMustBeTheJudgedBlockDevice)
{
    const Verdict sda = tq::helper::judgeDevice(QStringLiteral("/dev/sda"), machine());
    ASSERT_TRUE(sda.allowed);
    // The mode and device number as stat reports them, and whether they belong to sda.
    struct Node {
        mode_t mode;
        dev_t rdev;
        bool same;
    };
    // The modes include permission bits, as a real st_mode does, so the file type has to be
    // recognised with them present.
    const Node nodes[] = {
        {S_IFBLK | 0660, makedev(8, 0), true},
        {S_IFBLK | 0660, makedev(8, 16), false}, // replaced by another disk after the judgement
        {S_IFBLK | 0660, makedev(8, 1), false},  // by its partition
        {S_IFCHR | 0660, makedev(8, 0), false},  // a character device with the same numbers
        {S_IFREG | 0644, 0, false},              // a file put in its place
        {S_IFLNK | 0777, 0, false},
    };
    // std::oct stays in force for the rest of the message, so the device number is printed in
    // octal as well.
    for (const Node &node : nodes)
        EXPECT_EQ(tq::helper::isJudgedDevice(sda, node.mode, node.rdev), node.same) << std::oct << node.mode << " " << node.rdev;
    // A default verdict allows nothing and names no device, so even sda's own node must not match
    // it.
    EXPECT_FALSE(tq::helper::isJudgedDevice(Verdict{}, S_IFBLK | 0660, makedev(8, 0)));
}

// Whole lists are compared, so order counts: the tool, its general options, the device type, the
// use, and the device last. The device is given as /proc/self/fd/N, with N the descriptor passed
// in, so the tool reaches the node already opened instead of looking up /dev/sda again.
TEST(HelperRules, TheCommandNamesTheOpenedDescriptorAndTheDeviceType)
{
    const BlockScan scan = machine();
    const Verdict ata = tq::helper::judgeDriveTool(QStringLiteral("/dev/sda"), {QStringLiteral("-t"), QStringLiteral("short")}, scan);
    EXPECT_EQ(tq::helper::driveToolCommand(ata, QStringLiteral("/usr/sbin/smartctl"), QStringLiteral("/usr/share/smartmontools/drivedb.h"), {}, 5),
              (QStringList{"/usr/sbin/smartctl", "--tolerance=permissive", "--drivedb=/usr/share/smartmontools/drivedb.h", "--smart=on",
                           "-d", "sat", "-t", "short", "/proc/self/fd/5"}));
    const Verdict nvme = tq::helper::judgeDriveTool(QStringLiteral("nvme0n1"), {QStringLiteral("-a")}, scan);
    // The administrator's own entries come after the database, as entries that take precedence.
    const QStringList command =
        tq::helper::driveToolCommand(nvme, QStringLiteral("/usr/sbin/smartctl"), QStringLiteral("/db.h"), {QStringLiteral("/etc/smart_drivedb.h")}, 7);
    // mid(2) drops the tool path and the tolerance option, which the ATA case above already
    // covers.
    EXPECT_EQ(command.mid(2), (QStringList{"--drivedb=/db.h", "--drivedb=+/etc/smart_drivedb.h", "--smart=on", "-d", "nvme", "-a", "/proc/self/fd/7"}));
}

// Every use the application makes is served, under the self-test action exactly when it starts one.
TEST(HelperRules, EveryUseOfTheApplicationIsServed)
{
    const BlockScan scan = machine();
    // Collects the uses met so far, so that a second entry for one use is reported.
    QList<DriveToolUse> seen;
    for (const DriveToolUseSpec &use : driveToolUses()) {
        EXPECT_FALSE(seen.contains(use.use)) << "listed twice: " << use.arguments.join(u' ').toStdString();
        seen.append(use.use);
        EXPECT_EQ(driveToolArguments(use.use), use.arguments);
        // Together with the line above this is a round trip, from use to arguments and back. Two
        // uses with equal arguments would fail here, as one list can give back only one of them.
        EXPECT_EQ(driveToolUseOf(use.arguments), use.use);
        // One disk of each type, since a use has to be served on both.
        for (const char *disk : {"/dev/sda", "/dev/nvme0n1"}) {
            const Verdict verdict = tq::helper::judgeDriveTool(QLatin1String(disk), use.arguments, scan);
            EXPECT_TRUE(verdict.allowed) << disk << " " << use.arguments.join(u' ').toStdString() << ": " << verdict.reason.toStdString();
            EXPECT_EQ(verdict.action, use.startsSelfTest ? kSelfTest : kRead) << use.arguments.join(u' ').toStdString();
        }
    }
}
