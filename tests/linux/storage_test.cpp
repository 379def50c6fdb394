// The Linux machine's volumes, device tree and disk numbers on fake sysfs trees, judged by what
// the disk inventory makes of them.
#include "FakeSystem.h"

#include "disks/ZuHostInformation.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxEvents.h"
#include "platform/linux/LinuxStorage.h"
#include "support/log_capture.h"

namespace {

using Records = std::vector<std::pair<int, std::string>>;

Records inventory()
{
    ZuHostInformation::resetBootDiskCache();
    const auto list = ZuHostInformation::mountedHarddisks(true);
    ZuHostInformation::resetBootDiskCache();
    EXPECT_TRUE(list.has_value());
    Records records;
    for (const DiskRecord &record : list.value_or(DiskList{}))
        records.emplace_back(record.value(kDiskNumberKey).toInt(), record.value(kDiskNameKey).toString().toStdString());
    return records;
}

const QString kAhci = "/sys/devices/pci0000:00/0000:00:17.0";

// ATA disk on libata port ataN; serial in the SCSI unit serial page when given.
QString addAtaDisk(FakeSystem &sys, int port, const QString &name, const QString &number, const QByteArray &serial)
{
    const QString path = QString("%1/ata%2/host%3/target%3:0:0/%3:0:0:0/block/%4").arg(kAhci).arg(port).arg(port - 1).arg(name);
    QByteArray page;
    if (!serial.isEmpty())
        page = QByteArray("\x00\x80\x00", 3) + char(serial.size()) + serial;
    sys.addBlock(path, number, {{"removable", "0\n"}, {"device/vendor", "ATA     \n"}, {"device/model", "Fake SSD\n"}, {"device/type", "0\n"}});
    if (!page.isEmpty())
        sys.write(path + "/device/vpd_pg80", page);
    return path;
}

// A workstation:
//   sda (SATA, serial SATA-A): sda1 /boot/efi labelled "EFI System"; sda2 -> LVM vg0-root (dm-0) -> LUKS (dm-1) -> /
//   nvme0n1 (serial "NVME-1  "): nvme0n1p1 /home, nvme0n1p2 "/mnt/My Files"
//   sdb (serial from udev only), sdc (SATA): md0 RAID1 over sdb1 and sdc1 -> /srv, and a bind
//   mount of its /data folder
//   sdd on USB, an SD card mmcblk0, an optical drive sr0, a snap on loop0, tmpfs and sysfs.
// Numbers: disks in name order mmcblk0 0, nvme0n1 1, sda 2, sdb 3, sdc 4, sdd 5, sr0 6; then
// dm-0 7, dm-1 8, loop0 9, md0 10.
struct Workstation {
    FakeSystem sys;
    QString sda, sdc, nvme;

    Workstation()
    {
        sda = addAtaDisk(sys, 1, "sda", "8:0", "SATA-A");
        sys.addPartition(sda, "sda1", "8:1", 1);
        sys.addPartition(sda, "sda2", "8:2", 2);
        sys.udev("8:1", "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL=EFI_System\nE:ID_FS_LABEL_ENC=EFI\\x20System\n");
        const QString sdb = addAtaDisk(sys, 2, "sdb", "8:16", "");
        sys.udev("8:16", "S:disk/by-id/ata-Fake_SSD_RAID-B\nE:ID_SERIAL_SHORT=RAID-B\nE:ID_TYPE=disk\n");
        sys.addPartition(sdb, "sdb1", "8:17", 1);
        sdc = addAtaDisk(sys, 3, "sdc", "8:32", "RAID-C");
        sys.addPartition(sdc, "sdc1", "8:33", 1);
        const QString sr0 = QString("%1/ata4/host3/target3:0:0/3:0:0:0/block/sr0").arg(kAhci);
        sys.addBlock(sr0, "11:0", {{"removable", "1\n"}, {"device/type", "5\n"}, {"device/vendor", "HL-DT-ST\n"}});

        nvme = "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
        sys.addBlock(nvme, "259:0", {{"removable", "0\n"}, {"device/serial", "NVME-1    \n"}, {"device/model", "Fake NVMe\n"}});
        sys.addPartition(nvme, "nvme0n1p1", "259:1", 1);
        sys.addPartition(nvme, "nvme0n1p2", "259:2", 2);

        const QString usb = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdd";
        sys.addBlock(usb, "8:48", {{"removable", "0\n"}, {"device/vendor", "WD      \n"}, {"device/type", "0\n"}});
        sys.addPartition(usb, "sdd1", "8:49", 1);
        const QString card = "/sys/devices/pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0";
        sys.addBlock(card, "179:0", {{"removable", "0\n"}, {"device/type", "SD\n"}});
        sys.addPartition(card, "mmcblk0p1", "179:1", 1);

        sys.addLogical("dm-0", "253:0", "dm", {{"dm/name", "vg0-root\n"}});
        sys.addLogical("dm-1", "253:1", "dm", {{"dm/name", "luks-root\n"}});
        sys.stack("dm-0", "sda2");
        sys.stack("dm-1", "dm-0");
        sys.addLogical("md0", "9:0", "md");
        sys.stack("md0", "sdb1");
        sys.stack("md0", "sdc1");
        sys.addLogical("loop0", "7:0", "loop");
        sys.link("/dev/mapper/luks-root", "/dev/dm-1");

        // /home is mounted before / on purpose: the boot disk must still come first.
        sys.mounts("22 29 0:21 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
                   "30 29 259:1 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p1 rw\n"
                   "29 1 253:1 / / rw,relatime shared:1 - ext4 /dev/mapper/luks-root rw\n"
                   "31 29 8:1 / /boot/efi rw,relatime shared:3 - vfat /dev/sda1 rw,fmask=0077\n"
                   "32 29 259:2 / /mnt/My\\040Files rw,relatime shared:4 - ext4 /dev/nvme0n1p2 rw\n"
                   "33 29 9:0 / /srv rw,relatime shared:5 - ext4 /dev/md0 rw\n"
                   "34 29 9:0 /data /mnt/data rw,relatime shared:5 - ext4 /dev/md0 rw\n"
                   "35 29 8:49 / /media/usb rw,nosuid,nodev shared:6 - ext4 /dev/sdd1 rw\n"
                   "36 29 179:1 / /media/sd rw,nosuid,nodev shared:7 - vfat /dev/mmcblk0p1 rw\n"
                   "37 29 7:0 / /snap/core/1 ro,nodev,relatime shared:8 - squashfs /dev/loop0 ro\n"
                   "38 29 0:40 / /tmp rw,nosuid shared:9 - tmpfs tmpfs rw\n");
    }
};

} // namespace

TEST(LinuxInventory, WorkstationDisksBehindEveryKindOfVolume)
{
    Workstation w;
    tq::LinuxMachine machine(w.sys.root());
    tq::ScopedPlatform scope(machine);
    LogCapture log;
    // LUKS on LVM on sda2 counts for sda with its serial, and sda comes first as the boot disk;
    // the RAID1's volume for both members; USB disk, SD card, loop device, bind mount, tmpfs:
    // not at all. The RAID members are named as the kernel names them.
    EXPECT_EQ(inventory(), (Records{{2, "/ (SATA-A), EFI System"}, {1, "/home, /mnt/My Files"}, {3, "/srv (sdb1)"}, {4, "/srv (sdc1)"}}));
    EXPECT_EQ(machine.volumes().rootDevice(), "/dev/disk2s2");
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST(LinuxInventory, VolumesAreMarkedAsTheFileManagerWould)
{
    Workstation w;
    tq::LinuxMachine machine(w.sys.root());
    // Names: the file-system label where there is one, else the mount path.
    struct Expected {
        QString path, name, device;
        bool removable, ejectable;
    };
    const QList<Expected> expected = {
        {"/home", "/home", "disk1s1", false, false},
        {"/", "/", "disk8", false, false},
        {"/boot/efi", "EFI System", "disk2s1", false, false},
        {"/mnt/My Files", "/mnt/My Files", "disk1s2", false, false},
        {"/srv", "/srv", "disk10", false, false},
        {"/media/usb", "/media/usb", "disk5s1", false, true},
        {"/media/sd", "/media/sd", "disk0s1", true, false},
        {"/snap/core/1", "/snap/core/1", "disk9", false, true},
    };
    const auto volumes = machine.volumes().mountedVolumes();
    ASSERT_TRUE(volumes);
    ASSERT_EQ(volumes->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const tq::Volume &volume = volumes->at(i);
        SCOPED_TRACE(expected[i].path.toStdString());
        EXPECT_EQ(volume.path, expected[i].path);
        EXPECT_EQ(volume.name, expected[i].name);
        EXPECT_EQ(volume.deviceName, expected[i].device);
        EXPECT_EQ(volume.removable, expected[i].removable);
        EXPECT_EQ(volume.ejectable, expected[i].ejectable);
    }
}

TEST(LinuxInventory, DiskNumbersAndDevicePaths)
{
    Workstation w;
    tq::LinuxMachine machine(w.sys.root());
    tq::DiskNames &names = machine.diskNames();
    EXPECT_EQ(names.devicePathForDisk(2), "/dev/sda");
    EXPECT_EQ(names.devicePathForDisk(1), "/dev/nvme0n1");
    EXPECT_EQ(names.driveToolDevice(1), "/dev/nvme0n1");
    EXPECT_EQ(names.devicePathForDisk(42), "");

    // Kernel names as I/O-error lines show them.
    const QList<std::pair<QString, std::optional<int>>> cases = {
        {"sda", 2},       {"sda2", 2},   {"dm-1", 2} /* LUKS on LVM on sda2 */, {"md0", 3} /* first member */,
        {"nvme0n1p1", 1}, {"nvme0", 1},  {"ata1.00", 2},  {"ata3", 4},  {"disk4s1", 4},
        {"loop0", std::nullopt},         {"sdz", std::nullopt},          {"ata9", std::nullopt},
    };
    for (const auto &[kernelName, number] : cases)
        EXPECT_EQ(names.diskNumberForKernelName(kernelName), number) << kernelName.toStdString();
}

TEST(LinuxInventory, NumbersStayWhenADiskIsPluggedIn)
{
    Workstation w;
    tq::LinuxMachine machine(w.sys.root());
    ASSERT_EQ(machine.diskNames().devicePathForDisk(3), "/dev/sdb");
    // A USB stick that sorts before sdb by name takes the next free number instead.
    const QString stick = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host7/target7:0:0/7:0:0:0/block/sdaa";
    w.sys.addBlock(stick, "65:160", {{"removable", "1\n"}});
    EXPECT_EQ(machine.diskNames().devicePathForDisk(3), "/dev/sdb");
    EXPECT_EQ(machine.diskNames().devicePathForDisk(11), "/dev/sdaa");
}

// While the events tell of every change, a new disk counts from the event on, not before: the
// list is not read again between events.
TEST(LinuxInventory, SignalledChangesKeepTheListUntilTheEvent)
{
    Workstation w;
    tq::LinuxMachine machine(w.sys.root());
    tq::lnx::LinuxStorage &storage = machine.storage();
    storage.setChangesSignalled(true);
    const auto before = storage.snapshot();
    const QString stick = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host7/target7:0:0/7:0:0:0/block/sdaa";
    w.sys.addBlock(stick, "65:160", {{"removable", "1\n"}});
    EXPECT_EQ(storage.snapshot(), before);
    EXPECT_EQ(machine.diskNames().devicePathForDisk(11), "");

    storage.invalidate();
    EXPECT_EQ(machine.diskNames().devicePathForDisk(11), "/dev/sdaa");
    const auto after = storage.snapshot();
    EXPECT_NE(after, before);
    EXPECT_EQ(storage.snapshot(), after);

    // Without the events every look compares the machine with the last one.
    storage.setChangesSignalled(false);
    w.sys.addBlock("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host8/target8:0:0/8:0:0:0/block/sdab", "65:176",
                   {{"removable", "1\n"}});
    EXPECT_EQ(machine.diskNames().devicePathForDisk(12), "/dev/sdab");
}

TEST(LinuxEvents, KernelEventsOfBlockDevicesAreTold)
{
    const auto message = [](const char *text, int size) { return QByteArray(text, size); };
    const char add[] = "add@/devices/pci0000:00/0000:00:14.0/usb1/1-2/block/sdb\0ACTION=add\0DEVPATH=/devices/x/block/sdb\0"
                       "SUBSYSTEM=block\0DEVNAME=sdb\0DEVTYPE=disk";
    const char usb[] = "add@/devices/pci0000:00/0000:00:14.0/usb1/1-2\0ACTION=add\0SUBSYSTEM=usb\0DEVTYPE=usb_device";
    const char named[] = "change@/devices/virtual/misc/block\0ACTION=change\0SUBSYSTEM=misc\0DEVNAME=SUBSYSTEM=block";
    EXPECT_TRUE(tq::lnx::isBlockDeviceEvent(message(add, sizeof add - 1)));
    EXPECT_FALSE(tq::lnx::isBlockDeviceEvent(message(usb, sizeof usb - 1)));
    EXPECT_FALSE(tq::lnx::isBlockDeviceEvent(message(named, sizeof named - 1)));
}

// Only the mounts that can be a disk's volume count as a change of the mount table.
TEST(LinuxEvents, OnlyMountsOfDevicesChangeTheDisks)
{
    const QByteArray base = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                            "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n";
    struct Case {
        const char *what;
        QByteArray added;
        bool changes;
    };
    const Case cases[] = {
        {"a tmpfs", "40 22 0:55 / /tmp/x rw,relatime shared:30 - tmpfs tmpfs rw,size=65536k\n", false},
        {"an overlay", "41 22 0:56 / /var/lib/docker/overlay2/a/merged rw - overlay overlay rw,lowerdir=/l,upperdir=/u\n", false},
        {"a network share", "42 22 0:57 / /mnt/nas rw - nfs4 nas:/export rw,vers=4.2\n", false},
        {"a FUSE file system", "43 22 0:58 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n", false},
        {"an ext4 partition", "44 22 8:17 / /media/usb rw - ext4 /dev/sdb1 rw\n", true},
        {"NTFS through FUSE", "45 22 0:59 / /media/win rw - fuseblk /dev/sdc1 rw,user_id=0\n", true},
        {"a btrfs subvolume", "46 22 0:60 /@home /home rw - btrfs /dev/sdd2 rw,space_cache=v2,subvol=/@home\n", true},
        {"a ZFS dataset", "47 22 0:61 / /tank/home rw - zfs tank/home rw,xattr\n", true},
        {"a loop image", "48 22 7:0 / /mnt/iso ro - iso9660 /dev/loop0 ro\n", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tq::lnx::deviceMounts(base + c.added) != tq::lnx::deviceMounts(base), c.changes) << c.what;
    // The same device mounted again, read-only or degraded, is a change too.
    EXPECT_NE(tq::lnx::deviceMounts("22 1 259:2 / / rw - btrfs /dev/sda2 rw\n"),
              tq::lnx::deviceMounts("22 1 259:2 / / rw - btrfs /dev/sda2 rw,degraded\n"));
}

TEST(LinuxInventory, VanishedAndUnreadableDevicesAreLeftOutWithALogLine)
{
    Workstation w;
    // nvme0n1's "dev" attribute cannot be read (a folder stands in its place), and sde's class
    // link leads nowhere (it went while the link was read).
    w.sys.remove(w.nvme + "/dev");
    QDir().mkpath(w.sys.path(w.nvme + "/dev"));
    w.sys.link("/sys/class/block/sde", "/sys/devices/pci0000:00/0000:00:17.0/ata5/host4/target4:0:0/4:0:0:0/block/sde");
    tq::LinuxMachine machine(w.sys.root());
    tq::ScopedPlatform scope(machine);
    LogCapture log;
    // Without nvme0n1 the numbers are mmcblk0 0, sda 1, sdb 2, sdc 3.
    EXPECT_EQ(inventory(), (Records{{1, "/ (SATA-A), EFI System"}, {2, "/srv (sdb1)"}, {3, "/srv (sdc1)"}}));
    const QString lines = log.all().join('\n');
    EXPECT_TRUE(lines.contains("nvme0n1: cannot read")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("sde: its sysfs folder is gone")) << lines.toStdString();

    // Between two looks sdc is pulled: the RAID1 counts for its remaining member.
    w.sys.remove(w.sdc);
    w.sys.remove("/sys/class/block/sdc");
    w.sys.remove("/sys/class/block/sdc1");
    EXPECT_EQ(inventory(), (Records{{1, "/ (SATA-A), EFI System"}, {2, "/srv (sdb1)"}}));
}

TEST(LinuxInventory, ZfsPoolAndMultiDeviceBtrfsCountForEachMember)
{
    FakeSystem sys;
    const QString sda = addAtaDisk(sys, 1, "sda", "8:0", "SER-A");
    const QString sdb = addAtaDisk(sys, 2, "sdb", "8:16", "SER-B");
    const QString sdc = addAtaDisk(sys, 3, "sdc", "8:32", "SER-C");
    const QString sdd = addAtaDisk(sys, 4, "sdd", "8:48", "");
    sys.addPartition(sda, "sda1", "8:1", 1);
    sys.addPartition(sdb, "sdb1", "8:17", 1);
    sys.addPartition(sdc, "sdc1", "8:33", 1);
    sys.addPartition(sdd, "sdd1", "8:49", 1);
    // btrfs RAID1 over sda1 and sdb1, subvolumes @ on / and @home on /home.
    sys.link("/sys/fs/btrfs/5e1c8a3e-0d8f-4f4e-9a57-4c1b1f0f2a11/devices/sda1", sda + "/sda1");
    sys.link("/sys/fs/btrfs/5e1c8a3e-0d8f-4f4e-9a57-4c1b1f0f2a11/devices/sdb1", sdb + "/sdb1");
    // ZFS pool tank mirrored over sdc1 and sdd1 (sdd without any serial).
    sys.udev("8:33", "E:ID_FS_TYPE=zfs_member\nE:ID_FS_LABEL=tank\n");
    sys.udev("8:49", "E:ID_FS_TYPE=zfs_member\nE:ID_FS_LABEL=tank\n");
    sys.mounts("25 1 0:45 /@ / rw,relatime shared:1 - btrfs /dev/sda1 rw,space_cache=v2,subvol=/@\n"
               "26 25 0:46 /@home /home rw,relatime shared:2 - btrfs /dev/sda1 rw,subvol=/@home\n"
               "27 25 0:50 / /tank rw,xattr shared:3 - zfs tank rw\n"
               "28 27 0:51 / /tank/media rw,xattr shared:4 - zfs tank/media rw\n");
    tq::LinuxMachine machine(sys.root());
    tq::ScopedPlatform scope(machine);
    // Subvolumes go by their mount paths, datasets by their names.
    EXPECT_EQ(inventory(), (Records{{0, "/home, / (SER-A)"},
                                    {1, "/home, / (SER-B)"},
                                    {2, "tank/media, tank (SER-C)"},
                                    {3, "tank/media, tank (NOSERIAL)"}}));
}

TEST(LinuxInventory, WholeDiskFileSystemOnAVirtualMachine)
{
    // As on a cloud machine: ext4 straight on /dev/vda, whose serial virtio reports itself.
    FakeSystem sys;
    sys.addBlock("/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "254:0", {{"removable", "0\n"}, {"serial", "vm-disk-1\n"}});
    sys.addLogical("zram0", "252:0", "");
    sys.mounts("27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
               "40 27 252:0 / /var/cache rw - ext4 /dev/zram0 rw\n");
    tq::LinuxMachine machine(sys.root());
    tq::ScopedPlatform scope(machine);
    EXPECT_EQ(inventory(), (Records{{0, "/"}}));
    EXPECT_EQ(machine.volumes().rootDevice(), "/dev/disk0");
    EXPECT_EQ(machine.diskNames().devicePathForDisk(0), "/dev/vda");
    const auto description = machine.volumes().describeDevice("disk0");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->volumeKind, "ext4");
    EXPECT_EQ(description->deviceProtocol, "Virtual Interface");
}

TEST(LinuxInventory, MountTableThatCannotBeReadMeansNoList)
{
    FakeSystem sys;
    sys.addBlock("/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "254:0");
    tq::LinuxMachine machine(sys.root());
    tq::ScopedPlatform scope(machine);
    LogCapture log;
    ZuHostInformation::resetBootDiskCache();
    EXPECT_FALSE(ZuHostInformation::mountedHarddisks(true).has_value());
    EXPECT_TRUE(log.all().join('\n').contains("/proc/self/mountinfo")) << log.all().join('\n').toStdString();
}
