// Volumes, the device tree and disk numbers of a Linux machine, from /proc/self/mountinfo,
// sysfs, /sys/fs/btrfs and the udev database.
//
// Numbers: every whole device gets a number N the first time it is seen, kept for the life of
// the object: at the first look the physical disks in the order of their kernel names (sda,
// sdb, ..., nvme0n1), then the logical devices (dm-0, md0, ...), ZFS pools and btrfs file
// systems over several devices; devices that appear later take the next free numbers, so that a
// USB stick plugged in renumbers nothing. Partition M of disk N is diskNsM.
//
// The device tree has the registry's shape that the inventory walks:
//   drive:sda ─ medium:sda (disk0) ─ medium:sda2 (disk0s2)         a disk and its partition
//   medium:dm-1 ─ via1:dm-1 ─ via2:dm-1 ─ medium:sda2               LVM, LUKS, btrfs over many:
//                                                                   three levels up lie the
//                                                                   partitions that back it
//   medium:md0 with "SoftRAID Provider Array" = [disk0s1, disk1s1]  md RAID
//   medium:zfs:tank ─ pool:zfs:tank ─ medium:sda1, medium:sdb1       ZFS: two levels up
// Logical devices are resolved to the physical partitions at the end of their slaves/ chains
// (one per disk), whatever the depth: LUKS on LVM on md on partitions included.
#pragma once

#include "platform/DeviceTree.h"
#include "platform/DiskNames.h"
#include "platform/Volumes.h"
#include "platform/linux/BlockDevices.h"
#include "platform/linux/MountInfo.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>

namespace tq::lnx {

// A numbered whole device: a disk, a logical device, or a pool of a file system.
struct Medium {
    enum class Kind { Disk, Logical, ZfsPool, Btrfs };
    QString key; // kernel name, or "zfs:<pool>", "btrfs:<fsid>"
    Kind kind = Kind::Disk;
    QString label;       // pool name, btrfs label
    QStringList members; // pools: the member devices (kernel names)
};

struct MountedVolume {
    Volume volume;
    QString deviceKey;   // the kernel name of the device, or the pool's key; empty when none
    QStringList leaves;  // the physical partitions and disks behind it
};

// Everything read in one look at the machine.
struct StorageSnapshot {
    BlockScan blocks;
    QList<MountEntry> mounts;
    QHash<QString, Medium> pools; // zfs: and btrfs: keys
    QList<MountedVolume> volumes;
    QHash<QString, int> numbers;  // whole-device key -> disk number
    QHash<int, QString> keys;     // disk number -> whole-device key

    // "disk0" of "sda", "disk0s2" of "sda2", "disk4" of "zfs:tank"; empty when not numbered.
    QString appName(const QString &key) const;
    // The key of "diskN" or "diskNsM" (with or without "/dev/"); empty when unknown.
    QString keyOfAppName(const QString &appName) const;
    // Physical leaves of any key, one per disk.
    QStringList leavesPerDisk(const QString &key) const;
    bool isMd(const QString &key) const;
};

// Gives numbers to whole devices and keeps them.
class DiskNumbering {
public:
    // Numbers the keys not seen before: the physical disks first, each group in natural order.
    void assign(const QStringList &disks, const QStringList &others);
    QHash<QString, int> numbers() const;

private:
    mutable QMutex lock_;
    QHash<QString, int> numbers_;
    int next_ = 0;
};

// "sda" < "sdb" < "sdaa"; "nvme2n1" < "nvme10n1".
bool naturalLess(const QString &a, const QString &b);

class LinuxStorage final : public Volumes, public DeviceTree, public DiskNames {
public:
    explicit LinuxStorage(SysRoot root);

    // The machine as it is now; kept while neither /sys/class/block nor the mount table changes.
    // While changes are signalled it is kept until invalidate(), without a look at sysfs;
    // otherwise every call compares the mount table and the block devices with the last look.
    std::shared_ptr<const StorageSnapshot> snapshot() const;
    // From any thread: something tells of every change of the mount table and of the block
    // devices (LinuxEvents), and it told of one.
    void setChangesSignalled(bool signalled) const;
    void invalidate() const;
    const SysRoot &root() const { return root_; }

    // Volumes
    std::optional<QList<Volume>> mountedVolumes() const override;
    std::optional<DeviceDescription> describeDevice(const QString &deviceName) const override;
    QString rootDevice() const override;
    VolumeCapacity capacity(const QString &path) const override;
    // DeviceTree
    QList<DeviceEntry> storageMedia() const override;
    QVariant property(const DeviceEntry &entry, const QString &key) const override;
    QList<DeviceEntry> parents(const DeviceEntry &entry) const override;
    // DiskNames
    QString devicePathForDisk(int diskNumber) const override;
    QString driveToolDevice(int diskNumber) const override;
    std::optional<int> diskNumberForKernelName(const QString &kernelName) const override;
    QString displayNameForDevice(const QString &deviceName) const override;

private:
    std::shared_ptr<StorageSnapshot> build(const QByteArray &mountInfo) const;
    // Changes are signalled and none came since the kept snapshot was made.
    bool keptIsCurrent() const;

    SysRoot root_;
    mutable DiskNumbering numbering_;
    mutable QMutex lock_;
    mutable QByteArray token_;
    mutable std::shared_ptr<const StorageSnapshot> cached_;
    mutable std::atomic<bool> signalled_ {false};
    mutable std::atomic<quint64> generation_ {0}; // counts invalidate()
    mutable quint64 cachedGeneration_ = 0;
    mutable QSet<QString> reported_;
};

} // namespace tq::lnx
