// The disk list: which physical disks lie behind the internal volumes, how their names join,
// the boot disk first, and the raw device path of a volume.
#include "simulated.h"

#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Records = std::vector<std::pair<int, std::string>>;

// A machine whose volumes sit on plain partitions: nothing is resolved, every volume counts
// under the number of its own device.
QByteArray plainMachine(const QList<std::pair<QString, QString>> &volumes, const QString &rootDevice)
{
    QJsonArray list;
    QJsonObject devices;
    for (const auto &[name, device] : volumes) {
        list.append(QJsonObject{{"name", name}, {"path", "/Volumes/" + name}, {"device", device}});
        devices.insert(device, QJsonObject{{"volume_kind", "hfs"}, {"media_leaf", false}});
    }
    return QJsonDocument(QJsonObject{{"volumes", list}, {"devices", devices}, {"root_device", rootDevice}}).toJson();
}

Records listOf(bool resolve = true)
{
    const auto list = ZuHostInformation::mountedHarddisks(resolve);
    EXPECT_TRUE(list.has_value());
    return list ? summary(*list) : Records{};
}

} // namespace

TEST(Inventory, HealthyMachineWithApfsContainer)
{
    // One SSD (serial "  S1\t") whose disk0s2 backs the container disk1 with Macintosh HD
    // (disk1s1) and then Data (disk1s2); a hard disk with Projects and then Archive that
    // resolve to nothing; a USB disk and an SD card; the VM volume at /private/var/vm.
    Simulated sim = Simulated::example("healthy-apfs.json");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(listOf(), (Records{{0, "Data, Macintosh HD (S1)"}, {2, "Projects, Archive"}}));
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST(Inventory, WithoutResolutionEveryVolumeCountsUnderItsOwnDevice)
{
    Simulated sim = Simulated::example("healthy-apfs.json");
    ASSERT_TRUE(sim.valid());
    EXPECT_EQ(listOf(false), (Records{{1, "Macintosh HD, Data"}, {2, "Projects, Archive"}}));
}

TEST(Inventory, SoftwareRaidAndZfsPoolCountForEachMember)
{
    // R lists disk3s2 and disk4s2 as providers; the pool tank lies two levels above disk5s1
    // (serial ZFS-A) and disk6s1 (a drive without any serial property).
    Simulated sim = Simulated::example("raid-zfs.json");
    ASSERT_TRUE(sim.valid());
    EXPECT_EQ(listOf(), (Records{{0, "Macintosh HD"},
                                 {3, "R (disk3s2)"},
                                 {4, "R (disk4s2)"},
                                 {5, "tank (ZFS-A)"},
                                 {6, "tank (NOSERIAL)"}}));
}

TEST(Inventory, BootDiskComesFirstBySwap)
{
    struct Case {
        const char *what;
        QList<std::pair<QString, QString>> volumes;
        QString root;
        Records expected;
    };
    const Case cases[] = {
        {"boot disk 5 after 0 and 2", {{"A", "disk0s2"}, {"B", "disk2s2"}, {"C", "disk5s1"}}, "/dev/disk5s1",
         {{5, "C"}, {2, "B"}, {0, "A"}}},
        // A swap, not a move: the former first record takes the boot disk's place.
        {"swap keeps the others in place", {{"A", "disk0s2"}, {"B", "disk2s2"}, {"C", "disk5s1"}, {"D", "disk7s1"}}, "/dev/disk5s1",
         {{5, "C"}, {2, "B"}, {0, "A"}, {7, "D"}}},
        {"boot disk already first", {{"A", "disk3s1"}, {"B", "disk1s1"}}, "/dev/disk3s1", {{3, "A"}, {1, "B"}}},
        {"boot disk not listed", {{"A", "disk0s2"}, {"B", "disk2s2"}}, "/dev/disk9s1", {{0, "A"}, {2, "B"}}},
        {"root not on a /dev/disk device", {{"A", "disk0s2"}, {"B", "disk2s2"}}, "/dev/sda2", {{0, "A"}, {2, "B"}}},
        {"two volumes on one disk join in order", {{"A", "disk2s1"}, {"B", "disk2s2"}}, "/dev/disk2s1", {{2, "A, B"}}},
    };
    for (const Case &c : cases) {
        Simulated sim = Simulated::fromJson(plainMachine(c.volumes, c.root));
        ASSERT_TRUE(sim.valid());
        EXPECT_EQ(listOf(), c.expected) << c.what;
    }
}

namespace {

// Counts how often the root file system's device is asked for.
class CountingVolumes final : public tq::Volumes {
public:
    explicit CountingVolumes(tq::Volumes &inner) : inner_(inner) {}
    std::optional<QList<tq::Volume>> mountedVolumes() const override { return inner_.mountedVolumes(); }
    std::optional<tq::DeviceDescription> describeDevice(const QString &name) const override { return inner_.describeDevice(name); }
    QString rootDevice() const override
    {
        ++rootQueries;
        return inner_.rootDevice();
    }
    tq::VolumeCapacity capacity(const QString &path) const override { return inner_.capacity(path); }
    mutable int rootQueries = 0;

private:
    tq::Volumes &inner_;
};

class CountingMachine final : public tq::Platform {
public:
    explicit CountingMachine(tq::Platform &inner) : inner_(inner), volumes_(inner.volumes()) {}
    tq::Volumes &volumes() override { return volumes_; }
    tq::DeviceTree &deviceTree() override { return inner_.deviceTree(); }
    tq::SmartPassThrough &smart() override { return inner_.smart(); }
    tq::PowerSources &power() override { return inner_.power(); }
    tq::NetworkInterfaces &network() override { return inner_.network(); }
    tq::HostFacts &host() override { return inner_.host(); }
    tq::DiskNames &diskNames() override { return inner_.diskNames(); }
    tq::SystemLog &systemLog() override { return inner_.systemLog(); }
    tq::RaidListing &raid() override { return inner_.raid(); }
    tq::DriveTool &driveTool() override { return inner_.driveTool(); }
    tq::Events &events() override { return inner_.events(); }
    CountingVolumes &counting() { return volumes_; }

private:
    tq::Platform &inner_;
    CountingVolumes volumes_;
};

} // namespace

TEST(Inventory, SingleRecordDoesNotLookUpTheBootDisk)
{
    Simulated sim = Simulated::fromJson(plainMachine({{"Only", "disk4s1"}, {"Other", "disk4s2"}}, "/dev/disk0s1"));
    ASSERT_TRUE(sim.valid());
    CountingMachine counting(sim.machine());
    tq::ScopedPlatform scope(counting);
    EXPECT_EQ(listOf(), (Records{{4, "Only, Other"}}));
    EXPECT_EQ(counting.counting().rootQueries, 0);
}

TEST(Inventory, BootDiskNumberIsKeptOnceFoundButNotWhenUnknown)
{
    QString error;
    auto sda = tq::sim::SimulatedMachine::fromJson(plainMachine({{"A", "disk0s1"}}, "/dev/sda2"), QDir::tempPath(), &error);
    auto disk3 = tq::sim::SimulatedMachine::fromJson(plainMachine({{"A", "disk3s1"}}, "/dev/disk3s1"), QDir::tempPath(), &error);
    auto disk7 = tq::sim::SimulatedMachine::fromJson(plainMachine({{"A", "disk7s1"}}, "/dev/disk7s1"), QDir::tempPath(), &error);
    ASSERT_TRUE(sda && disk3 && disk7) << error.toStdString();
    ZuHostInformation::resetBootDiskCache();
    {
        tq::ScopedPlatform scope(*sda);
        EXPECT_EQ(ZuHostInformation::bootDiskBSDNum(), -1);
    }
    {
        tq::ScopedPlatform scope(*disk3);
        EXPECT_EQ(ZuHostInformation::bootDiskBSDNum(), 3);
    }
    {
        tq::ScopedPlatform scope(*disk7);
        EXPECT_EQ(ZuHostInformation::bootDiskBSDNum(), 3);
    }
    ZuHostInformation::resetBootDiskCache();
}

TEST(Inventory, BootDiskNumberOfRootDevices)
{
    struct Case {
        QString root;
        int expected;
    };
    const Case cases[] = {{"/dev/disk3s1", 3}, {"/dev/disk12", 12}, {"/dev/disk1s5s1", 1}, {"/dev/sda2", -1}, {"", -1},
                          {"map auto_home", -1}};
    for (const Case &c : cases) {
        Simulated sim = Simulated::fromJson(plainMachine({{"A", "disk0s1"}}, c.root));
        EXPECT_EQ(ZuHostInformation::bootDiskBSDNum(), c.expected) << c.root.toStdString();
    }
}


TEST(Inventory, DiskNumberOfDeviceNames)
{
    const std::pair<const char *, int> cases[] = {{"disk1s2", 1}, {"disk10", 10}, {"disk0", 0}, {"disk12s3s1", 12}, {"diskX", 0}, {"disk", 0}};
    for (const auto &[name, number] : cases)
        EXPECT_EQ(diskNumberOfDeviceName(QString::fromLatin1(name)), number) << name;
}

TEST(Inventory, VolumesThatNeverCount)
{
    // Removable or ejectable (USB disk, SD card, optical disc), the VM volume, a volume
    // without a device, one whose device is not a disk, and one without a name.
    Simulated sim = Simulated::fromJson(R"({
      "volumes": [
        {"name": "Backup", "path": "/Volumes/Backup", "device": "disk3s2", "ejectable": true},
        {"name": "SDCARD", "path": "/Volumes/SDCARD", "device": "disk4s1", "removable": true},
        {"name": "DVD", "path": "/Volumes/DVD", "device": "disk5", "removable": true, "ejectable": true},
        {"name": "VM", "path": "/private/var/vm", "device": "disk1s4"},
        {"name": "Server", "path": "/Volumes/Server", "file_system": "smbfs"},
        {"name": "devfs", "path": "/dev", "device": "devfs"},
        {"name": null, "path": "/Volumes/Untitled", "device": "disk6s1"},
        {"name": "Macintosh HD", "path": "/", "device": "disk0s2"}
      ],
      "devices": {"disk0s2": {"volume_kind": "hfs", "media_leaf": false}}
    })");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(listOf(), (Records{{0, "Macintosh HD"}}));
    EXPECT_EQ(log.errors(), QStringList{"Error: getResourceValue == NULL, 1176"});
}

TEST(Inventory, VolumeServiceUnavailable)
{
    Simulated sim = Simulated::fromJson(R"({"volume_service_available": false,
      "volumes": [{"name": "Macintosh HD", "path": "/", "device": "disk0s2"}]})");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_FALSE(ZuHostInformation::mountedHarddisks(true).has_value());
    EXPECT_EQ(log.errors(), QStringList{"Error:    DASessionCreate returned NULL"});
    EXPECT_TRUE(bsdPathForVolume("Macintosh HD").isNull());
}

TEST(Inventory, VolumeWithoutDescriptionCountsUnderItsOwnDisk)
{
    Simulated sim = Simulated::fromJson(R"({"volumes": [{"name": "Data", "path": "/Volumes/Data", "device": "disk2s1"}]})");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(listOf(), (Records{{2, "Data"}}));
    EXPECT_EQ(log.errors(), QStringList{"Error: DADiskCopyDescription == NULL, 1153"});
}

TEST(Inventory, NamesThatDoNotLookLikeDisks)
{
    // A RAID member that is no disk device is logged and skipped; the other member counts. The
    // pool's second vdev leads to no device name at all, its first to a name that is no disk.
    Simulated sim = Simulated::fromJson(R"({
      "volumes": [
        {"name": "R", "path": "/Volumes/R", "device": "disk7"},
        {"name": "tank", "path": "/Volumes/tank", "device": "disk8"}
      ],
      "devices": {
        "disk7": {"media_leaf": true, "media_uuid": "RAID-UUID"},
        "disk8": {"volume_kind": "zfs"}
      },
      "device_tree": [
        {"id": "raid", "class": "IOMedia", "properties": {"BSD Name": "disk7", "UUID": "RAID-UUID",
                                                           "SoftRAID Provider Array": ["disk3s2", "md0"]}},
        {"id": "odd", "class": "IOMedia", "properties": {"BSD Name": "zvol0"}},
        {"id": "vdev-a", "parents": ["odd"]},
        {"id": "vdev-b"},
        {"id": "pool", "parents": ["vdev-a", "vdev-b"]},
        {"id": "tank", "class": "IOMedia", "parents": ["pool"], "properties": {"BSD Name": "disk8"}}
      ]
    })");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(listOf(), (Records{{3, "R (disk3s2)"}, {8, "tank"}}));
    EXPECT_EQ(log.errors(), (QStringList{"Error: 1bsd name doesn't look good md0", "Error: bsd name doesn't look good zvol0",
                                         "Error: couldn't get bsd name", "Error: bsd name doesn't look good (null)"}));
}

TEST(Inventory, SerialNumberKeysInOrder)
{
    // "Serial Number" wins over "device serial" and "USB Serial Number" even when it sits
    // further up; blanks and tabs around it go.
    Simulated sim = Simulated::fromJson(R"({"device_tree": [
        {"id": "drive", "properties": {"Serial Number": " \tWD-123 "}},
        {"id": "bridge", "parents": ["drive"], "properties": {"USB Serial Number": "USB-9", "device serial": "DEV-5"}},
        {"id": "bare"},
        {"id": "usb-only", "properties": {"USB Serial Number": "USB-9"}}
    ]})");
    ASSERT_TRUE(sim.valid());
    EXPECT_EQ(ZuHostInformation::_serialNumberForIOKitObject("bridge"), "WD-123");
    EXPECT_EQ(ZuHostInformation::_serialNumberForIOKitObject("usb-only"), "USB-9");
    EXPECT_EQ(ZuHostInformation::_serialNumberForIOKitObject("bare"), "NOSERIAL");
}

TEST(Inventory, AddingToTheListPutsTheNewNameInFront)
{
    Simulated sim = Simulated::fromJson("{}");
    DiskList list;
    ZuHostInformation::_addDiskToList(list, 2, "A", "S1");
    ZuHostInformation::_addDiskToList(list, 2, "B", "ignored");
    ZuHostInformation::_addDiskToList(list, 5, "C", QString());
    EXPECT_EQ(summary(list), (Records{{2, "B, A (S1)"}, {5, "C"}}));
}

TEST(Inventory, RawDevicePathOfAVolume)
{
    Simulated sim = Simulated::example("healthy-apfs.json");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    // The first volume of that name wins; removable and external volumes are found too.
    EXPECT_EQ(bsdPathForVolume("Archive"), "/dev/rdisk2");
    EXPECT_EQ(bsdPathForVolume("Backup"), "/dev/rdisk3");
    EXPECT_EQ(bsdPathForVolume("Macintosh HD"), "/dev/rdisk1");
    EXPECT_TRUE(log.errors().isEmpty());
    EXPECT_TRUE(bsdPathForVolume("archive").isNull());
    EXPECT_TRUE(bsdPathForVolume("Nowhere").isNull());
    EXPECT_EQ(log.errors(), (QStringList{"Error: bsdPathForVolume got nothing", "Error: bsdPathForVolume got nothing"}));
}
