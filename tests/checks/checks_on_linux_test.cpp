// The disk-space, I/O-error and RAID checks on a Linux machine (a small fake system tree):
// volumes wherever they are mounted, the kernel's own I/O-error lines, /proc/mdstat.
#include "CheckFixture.h"

#include <QDir>
#include <QFileInfo>

#include "checks/DiskSpaceCheck.h"
#include "checks/IOErrorCheck.h"
#include "checks/RAIDCheck.h"
#include "checks/SMARTCheck.h"
#include "history/CheckKinds.h"
#include "linux/FakeSystem.h"
#include "platform/linux/LinuxMachine.h"

namespace {

// sda (SATA): sda1 "/"; nvme0n1: p1 "/home"; sdb and sdc: md0 RAID1 "/srv"; sdd on USB:
// "/media/usb"; an SD card "/media/sd"; a snap on loop0; an NFS share; tmpfs.
// Disk numbers in name order: mmcblk0 0, nvme0n1 1, sda 2, sdb 3, sdc 4, sdd 5.
struct Machine {
    FakeSystem sys;

    Machine()
    {
        const QString ahci = "/sys/devices/pci0000:00/0000:00:17.0";
        auto ata = [&](int port, const QString &name, const QString &number) {
            const QString path = QString("%1/ata%2/host%3/target%3:0:0/%3:0:0:0/block/%4").arg(ahci).arg(port).arg(port - 1).arg(name);
            sys.addBlock(path, number, {{"removable", "0\n"}, {"device/vendor", "ATA     \n"}, {"device/model", "Fake SSD\n"}, {"device/type", "0\n"}});
            return path;
        };
        sys.addPartition(ata(1, "sda", "8:0"), "sda1", "8:1", 1);
        sys.addPartition(ata(2, "sdb", "8:16"), "sdb1", "8:17", 1);
        sys.addPartition(ata(3, "sdc", "8:32"), "sdc1", "8:33", 1);
        const QString nvme = "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
        sys.addBlock(nvme, "259:0", {{"removable", "0\n"}, {"device/model", "Fake NVMe\n"}});
        sys.addPartition(nvme, "nvme0n1p1", "259:1", 1);
        const QString usb = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdd";
        sys.addBlock(usb, "8:48", {{"removable", "0\n"}, {"device/vendor", "WD      \n"}, {"device/type", "0\n"}});
        sys.addPartition(usb, "sdd1", "8:49", 1);
        const QString card = "/sys/devices/pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0";
        sys.addBlock(card, "179:0", {{"removable", "0\n"}, {"device/type", "SD\n"}});
        sys.addPartition(card, "mmcblk0p1", "179:1", 1);
        sys.addLogical("md0", "9:0", "md");
        sys.stack("md0", "sdb1");
        sys.stack("md0", "sdc1");
        sys.addLogical("loop0", "7:0", "loop");
        sys.mounts("29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                   "30 29 259:1 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p1 rw\n"
                   "33 29 9:0 / /srv rw,relatime shared:5 - ext4 /dev/md0 rw\n"
                   "35 29 8:49 / /media/usb rw,nosuid,nodev shared:6 - ext4 /dev/sdd1 rw\n"
                   "36 29 179:1 / /media/sd rw,nosuid,nodev shared:7 - vfat /dev/mmcblk0p1 rw\n"
                   "37 29 7:0 / /snap/core/1 ro,nodev,relatime shared:8 - squashfs /dev/loop0 ro\n"
                   "39 29 0:50 / /mnt/share rw,relatime shared:10 - nfs4 server:/export rw\n"
                   "38 29 0:40 / /tmp rw,nosuid shared:9 - tmpfs tmpfs rw\n");
        sys.write("/var/log/kern.log", "Jan 15 09:00:00 host kernel: [    0.000000] Linux version 6.1.0\n");
    }
};

class ChecksOnLinux : public CheckFixture {};

TEST_F(ChecksOnLinux, LocalVolumesAreBlockDeviceFileSystemsThatStay)
{
    Machine m;
    tq::LinuxMachine machine(m.sys.root());
    tq::ScopedPlatform scope(machine);
    // The RAID set counts (md names no bus), the USB disk too (not removable media); the SD
    // card, the snap image, the network share and tmpfs do not.
    EXPECT_EQ(DiskSpaceCheck::localVolumes(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/srv"), QStringLiteral("/media/usb")}));
    EXPECT_TRUE(logged(QStringLiteral("unknown protocol")).empty());
}

TEST_F(ChecksOnLinux, KernelLinesCountOnceForTheDiskThatHoldsTheirDevice)
{
    Machine m;
    tq::LinuxMachine machine(m.sys.root());
    tq::ScopedPlatform scope(machine);
    auto check = makeCheck<IOErrorCheck>();
    QFile log(m.sys.path("/var/log/kern.log"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("Jan 15 10:00:01 host kernel: [ 12.345678] blk_update_request: I/O error, dev sda, sector 2048 op 0x0:(READ) flags 0x0 phys_seg 1 prio class 0\n"
              "Jan 15 10:00:02 host kernel: [ 12.345699] Buffer I/O error on dev sda1, logical block 256, async page read\n"
              "Jan 15 10:00:03 host kernel: critical medium error, dev nvme0n1, sector 0 op 0x0:(READ) flags 0x0\n"
              "Jan 15 10:00:04 host kernel: blk_update_request: operation not supported error, dev sdb, sector 0 op 0x3:(DISCARD)\n"
              "Jan 15 10:00:05 nas-disk7 kernel: print_req_error: I/O error, dev sda, sector 4096\n"
              "Jan 15 10:00:06 host smartd[812]: Device: /dev/sdc [SAT], 8 Currently unreadable (pending) sectors\n");
    log.close();
    check->performCheck({});
    QStringList problems;
    for (const ProblemRecord &p : check->problems())
        problems.append(p.value(QStringLiteral("%D")).toString().section(u'(', -1) + u' ' + p.value(QStringLiteral("%S")).toString());
    // The host name "nas-disk7" names no disk: the line counts for sda.
    EXPECT_EQ(problems, (QStringList{QStringLiteral("/dev/sda) Errorcount: 3"), QStringLiteral("/dev/nvme0n1) Errorcount: 1")}));
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("I/O Error found on disk: /dev/sda Name: ")));
}

TEST_F(ChecksOnLinux, RaidCheckReadsMdstatAndNoMdDriverMeansNoSets)
{
    Machine m;
    tq::LinuxMachine machine(m.sys.root());
    tq::ScopedPlatform scope(machine);
    setDefaultInt(QStringLiteral("raid_enabled"), 1);
    auto check = makeCheck<RAIDCheck>();

    // Without the md driver there is no /proc/mdstat, and so no array: O.K., not a failed listing.
    check->performCheck({});
    ASSERT_TRUE(loop->settle(30));
    EXPECT_EQ(check->status(), kStatusOK);
    EXPECT_EQ(historyValues(kCheckRAID, QStringLiteral("R.A.I.D. set count")), std::vector<float>{0});

    m.sys.write("/proc/mdstat", "Personalities : [raid1]\nmd0 : active raid1 sdc1[1](F) sdb1[0]\n"
                                "      976630464 blocks super 1.2 [2/1] [U_]\n\nunused devices: <none>\n");
    check->performCheck({});
    ASSERT_TRUE(loop->settle(30));
    EXPECT_EQ(check->status(), kStatusError);
    ASSERT_EQ(check->problems().size(), 1);
    EXPECT_EQ(check->problems().first().value(QStringLiteral("%D")).toString(), QStringLiteral("md0"));
    EXPECT_EQ(check->problems().first().value(QStringLiteral("%S")).toString(), QStringLiteral("DEGRADED"));
}

// Only missing or failed members make an array degraded and only an inactive one offline: the
// resync after every unclean shutdown or new array, and the periodic check, are no alarm.
TEST_F(ChecksOnLinux, RaidArraysResyncingWithEveryMemberUpAreOnline)
{
    Machine m;
    tq::LinuxMachine machine(m.sys.root());
    tq::ScopedPlatform scope(machine);
    setDefaultInt(QStringLiteral("raid_enabled"), 1);
    auto check = makeCheck<RAIDCheck>();
    struct Case {
        const char *what;
        const char *body; // the lines after "md0 : active raid1 sdc1[1] sdb1[0]"
        int status;
        const char *problem; // "%S" of the one problem, or none
    };
    const Case cases[] = {
        {"resync", "      976630464 blocks super 1.2 [2/2] [UU]\n      [==>..................]  resync = 12.6% (123/976630464) finish=80.1min speed=1K/sec\n",
         kStatusOK, nullptr},
        {"resync waiting", "      976630464 blocks super 1.2 [2/2] [UU]\n        resync=DELAYED\n", kStatusOK, nullptr},
        {"check", "      976630464 blocks super 1.2 [2/2] [UU]\n      [=>...................]  check =  8.5% (1/976630464) finish=1.0min speed=1K/sec\n",
         kStatusOK, nullptr},
        {"recovery onto a new member", "      976630464 blocks super 1.2 [2/1] [U_]\n      [>....................]  recovery =  0.5% (1/976630464) finish=90.0min speed=1K/sec\n",
         kStatusError, "DEGRADED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m.sys.write("/proc/mdstat", QByteArray("Personalities : [raid1]\nmd0 : active raid1 sdc1[1] sdb1[0]\n") + c.body + "\nunused devices: <none>\n");
        check->performCheck({});
        ASSERT_TRUE(loop->settle(30));
        EXPECT_EQ(check->status(), c.status);
        if (c.problem) {
            ASSERT_EQ(check->problems().size(), 1);
            EXPECT_EQ(check->problems().first().value(QStringLiteral("%S")).toString(), QString::fromUtf8(c.problem));
        } else {
            EXPECT_TRUE(check->problems().isEmpty());
        }
    }
    m.sys.write("/proc/mdstat", "Personalities : [raid1]\nmd0 : inactive sdc1[1](S) sdb1[0](S)\n      1953260928 blocks super 1.2\n\nunused devices: <none>\n");
    check->performCheck({});
    ASSERT_TRUE(loop->settle(30));
    ASSERT_EQ(check->problems().size(), 1);
    EXPECT_EQ(check->problems().first().value(QStringLiteral("%S")).toString(), QStringLiteral("OFFLINE"));
}

// What a Linux user reads names Linux things: no Mac, no disk utility.
TEST_F(ChecksOnLinux, TextsNameTheLinuxMachinesOwnThings)
{
    Machine m;
    m.sys.write("/sys/class/power_supply/BAT0/type", "Battery\n");
    m.sys.write("/sys/class/power_supply/BAT0/status", "Discharging\n");
    m.sys.write("/sys/class/power_supply/AC/type", "Mains\n");
    m.sys.write("/sys/class/power_supply/AC/online", "0\n");
    tq::LinuxMachine machine(m.sys.root());
    tq::ScopedPlatform scope(machine);

    setDefaultInt(QStringLiteral("smart_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_selftest_enabled"), 0);
    setDefaultInt(QStringLiteral("smart_attribute_enabled"), 0);
    auto smart = makeCheck<SMARTCheck>();
    loop->advance(1);
    ASSERT_TRUE(loop->settle(30));
    EXPECT_TRUE(smart->detailText().contains(QStringLiteral("the computer is currently battery-powered"))) << smart->detailText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("the computer is currently powered by the battery")).size(), 2u); // boot and other disks
    smart.reset();

    // /proc/mdstat that cannot be read (a folder stands in its place).
    QDir().mkpath(m.sys.path("/proc/mdstat"));
    setDefaultInt(QStringLiteral("raid_enabled"), 1);
    auto raid = makeCheck<RAIDCheck>();
    raid->performCheck({});
    ASSERT_TRUE(loop->settle(30));
    EXPECT_EQ(raid->status(), kStatusWarning);
    EXPECT_EQ(raid->resultText(), QStringLiteral("R.A.I.D. check was not able to read '/proc/mdstat'."));

    for (const LoggedLine &line : logLines()) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("the Mac"))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QStringLiteral("diskutil"))) << line.text.toStdString();
    }
}

// A journal-only machine: no journal at all, or only journals the user may not read, is never
// "no problems"; a missing journal is the missing log, an unreadable one the check's warning
// with how to get access.
TEST_F(ChecksOnLinux, JournalThatCannotBeReadIsNeverOK)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/journalctl")).isExecutable())
        GTEST_SKIP() << "journalctl missing (Debian package systemd)";
    struct Case {
        const char *what;
        QStringList files; // journal files in the fake system
        int status;
        const char *logLine;
    };
    const Case cases[] = {
        {"no journal", {}, kStatusNotPerformed, "I/O-error check skipped because the system log-file does not exist"},
        {"only the user's own journal", {"/var/log/journal/0123/user-1000.journal", "/run/log/journal/0123/user-1000@00-01.journal~"},
         kStatusWarning, "sudo usermod -aG systemd-journal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.sys.remove("/var/log/kern.log");
        for (const QString &file : c.files)
            m.sys.write(file, "LPKSHHRH");
        tq::LinuxMachine machine(m.sys.root());
        tq::ScopedPlatform scope(machine);
        ASSERT_EQ(machine.systemLog().kind(), tq::SystemLog::Kind::Journal);
        setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
        setDefaultInt(QStringLiteral("ioerror_laststatus"), 0);
        clearLog();
        auto check = makeCheck<IOErrorCheck>();
        loop->advance(1);
        EXPECT_EQ(check->status(), c.status);
        EXPECT_EQ(logged(QString::fromUtf8(c.logLine)).size(), 1u);
        EXPECT_TRUE(logged(QStringLiteral("O.K.")).empty());
        if (c.status == kStatusWarning) {
            EXPECT_TRUE(check->detailText().contains(QStringLiteral("'systemd-journal'"))) << check->detailText().toStdString();
        }
    }
}

} // namespace
