// The RAID kinds beyond md as a Linux machine's sysfs and mount table show them.
#include "FakeSystem.h"

#include "platform/linux/LinuxRaid.h"

#include <gtest/gtest.h>

namespace {

const char kUuid[] = "148b9e1c-7951-44ac-8311-e632a3ca4457";

} // namespace

TEST(LinuxRaid, MountedMultiDeviceBtrfsFromSysfs)
{
    FakeSystem sys;
    sys.addBlock("/sys/devices/pci0000:00/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "8:16");
    sys.addPartition("/sys/devices/pci0000:00/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "sdb1", "8:17", 1);
    sys.addBlock("/sys/devices/pci0000:00/ata3/host2/target2:0:0/2:0:0:0/block/sdc", "8:32");
    for (const char *node : {"/dev/sdb", "/dev/sdb1", "/dev/sdc"})
        sys.write(QString::fromLatin1(node), {});
    sys.link("/dev/disk/by-id/ata-VIGILON-A_A001-part1", "/dev/sdb1");
    const QString fs = QStringLiteral("/sys/fs/btrfs/") + QLatin1String(kUuid);
    sys.write(fs + "/label", "data\n");
    sys.write(fs + "/devinfo/1/missing", "0\n");
    sys.write(fs + "/devinfo/1/error_stats", "write_errs 0\nread_errs 4\nflush_errs 0\ncorruption_errs 0\ngeneration_errs 0\n");
    sys.write(fs + "/devinfo/2/missing", "1\n");
    sys.write(fs + "/devinfo/2/error_stats", "write_errs 0\nread_errs 0\nflush_errs 0\ncorruption_errs 0\ngeneration_errs 0\n");
    sys.link(fs + "/devices/sdb1", "/sys/class/block/sdb1");
    QDir().mkpath(sys.path(fs + "/allocation/data/raid1"));
    // A file system on one device is no set; "features" is no file system.
    sys.write("/sys/fs/btrfs/0b6e1c0a-0000-4000-8000-000000000001/devinfo/1/missing", "0\n");
    QDir().mkpath(sys.path("/sys/fs/btrfs/features"));
    sys.mounts("29 1 0:26 / /srv/data rw,relatime shared:1 - btrfs /dev/sdb1 rw,degraded,space_cache=v2,subvolid=5,subvol=/\n");

    tq::lnx::LinuxRaid raid{tq::lnx::SysRoot(sys.root())};
    const QList<parsers::BtrfsFacts> found = raid.btrfsFilesystems(1);
    ASSERT_EQ(found.size(), 1);
    const parsers::BtrfsFacts &f = found[0];
    EXPECT_EQ(f.uuid, QLatin1String(kUuid));
    EXPECT_EQ(f.label, QStringLiteral("data"));
    EXPECT_EQ(f.mountPoint, QStringLiteral("/srv/data"));
    EXPECT_TRUE(f.mountedDegraded);
    EXPECT_EQ(f.dataProfile, QStringLiteral("raid1"));
    EXPECT_EQ(f.blockDevices, QStringList{QStringLiteral("sdb1")});
    ASSERT_EQ(f.devices.size(), 2);
    EXPECT_FALSE(f.devices[0].missing);
    EXPECT_TRUE(f.devices[1].missing);
    EXPECT_TRUE(f.deviceStats.isEmpty()); // no tool under a test root

    // The set: the lone present device is named after its block device.
    const parsers::RaidSet set = parsers::btrfsSet(f);
    EXPECT_EQ(set.health, parsers::RaidSet::Health::Degraded);
    EXPECT_EQ(set.devices[0].name, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(set.devices[0].errors.value(QStringLiteral("read_io_errs")), 4);

    // Member names as the tools give them lead to kernel names.
    for (const auto &[name, kernel] : std::initializer_list<std::pair<const char *, const char *>>{
             {"/dev/sdb1", "sdb1"}, {"ata-VIGILON-A_A001-part1", "sdb1"}, {"/dev/disk/by-id/ata-VIGILON-A_A001-part1", "sdb1"},
             {"sdc", "sdc"}, {"devid 2", ""}, {"ata-GONE-part1", ""}, {"1168750847000977826", ""}})
        EXPECT_EQ(raid.memberKernelName(QString::fromLatin1(name)), QString::fromLatin1(kernel)) << name;

    // No tool is started under a test root, and none is there to report.
    EXPECT_FALSE(raid.lvmReport(1).present);
    EXPECT_FALSE(raid.zpoolStatus(1).present);
}
