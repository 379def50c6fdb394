/*
 * Builds one snapshot of block devices, pools, disk numbers and mounted volumes from the mount
 * table, sysfs and the udev database, and answers questions about volumes, the device tree and
 * disk names from it. snapshot() decides whether the kept one still holds and calls build() when
 * it does not. Devices are known inside by a key, the kernel name or a prefixed pool name, and
 * outside by the name appName() gives. The numbers behind those names live in numbering_, which
 * outlasts the single snapshot. A caller that holds the returned pointer keeps a consistent view
 * while another thread replaces the kept snapshot.
 */
#include "platform/linux/LinuxStorage.h"

#include "support/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tq::lnx {

namespace {

// Device entries are plain strings: one of the first five prefixes says which level of the tree is
// meant, the rest is the device key. parents() climbs by exchanging the prefix, so no tree is
// stored anywhere.
const QString kMedium = QStringLiteral("medium:");
const QString kDrive = QStringLiteral("drive:");
const QString kVia1 = QStringLiteral("via1:");
const QString kVia2 = QStringLiteral("via2:");
const QString kPool = QStringLiteral("pool:");
// These two begin the keys of pools, not entries. The entry of a ZFS pool "tank" is therefore
// "medium:zfs:tank", and cutting the first prefix leaves the key "zfs:tank".
const QString kZfs = QStringLiteral("zfs:");
const QString kBtrfs = QStringLiteral("btrfs:");

// A stable identity per device key, as the registry's media UUIDs are: the same key gives the
// same UUID in every look at the machine.
QString uuidFor(const QString &key)
{
    // The namespace of the name-based UUIDs. It has to stay as it is: another value would give
    // each device a new identity.
    static const QUuid space(QStringLiteral("{6c3b8f0e-55a1-4b7e-9c1d-2f0a7e4d9b13}"));
    return QUuid::createUuidV5(space, key).toString(QUuid::WithoutBraces).toUpper();
}

QString stripDevPrefix(const QString &name)
{
    return name.startsWith(QLatin1String("/dev/")) ? name.mid(5) : name;
}

// btrfs lists the members of each file system under /sys/fs/btrfs/<fsid>/devices/<kernel name>.
QString btrfsFilesystemOf(const SysRoot &root, const QString &deviceName, QStringList *members)
{
    for (const QString &fsid : root.list(QStringLiteral("/sys/fs/btrfs"))) {
        const QStringList devices = root.list(QStringLiteral("/sys/fs/btrfs/%1/devices").arg(fsid));
        if (devices.contains(deviceName)) {
            *members = devices;
            return fsid;
        }
    }
    return QString();
}

// udev's encoding of labels: bytes that are not safe in a name as "\xNN".
QString decodeUdevString(const QString &text)
{
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    // Bytes are gathered first and decoded as UTF-8 only at the end, because one character can be
    // spread over several escapes: "\xc3\xa9" is two bytes and one letter. A backslash that does
    // not begin a complete escape is copied as it is.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        bool ok = false;
        const int value = i + 3 < raw.size() && raw[i] == '\\' && raw[i + 1] == 'x' ? raw.mid(i + 2, 2).toInt(&ok, 16) : 0;
        if (ok) {
            bytes.append(char(value));
            // An escape is four bytes long; three are skipped here and the fourth by the loop.
            i += 3;
        } else {
            bytes.append(raw[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// The name a user knows a volume by: a ZFS dataset's name, the file-system label of a whole
// file system, else the mount path (a btrfs subvolume, a file system without a label).
QString volumeName(const MountEntry &mount, const BlockDevice *device)
{
    if (mount.fileSystemType == QLatin1String("zfs"))
        return mount.source;
    if (device && mount.root == QLatin1String("/")) {
        // The encoded label comes first because it keeps spaces and other special characters,
        // which udev replaces in the plain one. A label of blanks only counts as none.
        QString label = decodeUdevString(device->udev.value(QStringLiteral("ID_FS_LABEL_ENC")));
        if (label.isEmpty())
            label = device->udev.value(QStringLiteral("ID_FS_LABEL"));
        if (!label.trimmed().isEmpty())
            return label;
    }
    return mount.mountPoint;
}

} // namespace

// ---- Building -----------------------------------------------------------------------------

LinuxStorage::LinuxStorage(SysRoot root) : root_(std::move(root)) {}

// Makes a whole new snapshot from the given mount table, in an order that matters: block devices,
// mounts, the device of each mount (which also finds the pools), numbers, and last the volumes,
// whose names need the numbers. It changes numbering_ and reported_ although it is const, so
// snapshot() calls it with lock_ held.
std::shared_ptr<StorageSnapshot> LinuxStorage::build(const QByteArray &mountInfo) const
{
    auto snapshot = std::make_shared<StorageSnapshot>();
    StorageSnapshot &s = *snapshot;
    s.blocks = scanBlockDevices(root_);
    int malformed = 0;
    s.mounts = parseMountInfo(mountInfo, &malformed);

    QStringList problems = s.blocks.problems;
    if (malformed > 0)
        problems.append(QStringLiteral("/proc/self/mountinfo: %1 malformed lines skipped").arg(malformed));

    // The device of each mount: its device number, else its source path; ZFS datasets and
    // btrfs over several devices count as their pool.
    auto deviceOfMount = [&](const MountEntry &mount) -> QString {
        if (mount.fileSystemType == QLatin1String("zfs")) {
            // The dataset "tank/home" belongs to the pool "tank", so all datasets of a pool share
            // the key "zfs:tank", and its members are gathered only at the first of them.
            const QString pool = mount.source.section(u'/', 0, 0);
            if (pool.isEmpty())
                return QString();
            const QString key = kZfs + pool;
            if (!s.pools.contains(key)) {
                Medium medium{key, Medium::Kind::ZfsPool, pool, {}};
                // blkid labels each vdev member with its pool's name.
                for (const BlockDevice &device : s.blocks.devices)
                    if (device.udev.value(QStringLiteral("ID_FS_TYPE")) == QLatin1String("zfs_member")
                        && device.udev.value(QStringLiteral("ID_FS_LABEL")) == pool)
                        medium.members.append(device.name);
                if (medium.members.isEmpty())
                    problems.append(QStringLiteral("ZFS pool %1: no member device in the udev database, so its volumes count for the pool "
                                                   "itself").arg(pool));
                s.pools.insert(key, medium);
            }
            return key;
        }
        const BlockDevice *device = nullptr;
        // Major number 0 belongs to file systems without a block device of their own number, btrfs
        // among them; for these only the source path can lead to the device.
        if (mount.major != 0)
            device = s.blocks.findByNumber(QStringLiteral("%1:%2").arg(mount.major).arg(mount.minor));
        if (!device && mount.source.startsWith(QLatin1String("/dev/"))) {
            // Device mapper nodes are looked up by their mapped name: "/dev/mapper/vg-root"
            // without its first 12 characters is "vg-root". Other paths, and mapper names not
            // found, go through the links below.
            if (mount.source.startsWith(QLatin1String("/dev/mapper/")))
                device = s.blocks.findByDmName(mount.source.mid(12));
            if (!device) {
                const QString resolved = root_.resolve(mount.source);
                // A link such as one in /dev/disk/by-uuid resolves to the real node, whose last
                // part is the kernel name. If resolving does not end in /dev, the last part of the
                // source itself is tried.
                const QString name = (resolved.startsWith(QLatin1String("/dev/")) ? resolved : mount.source).section(u'/', -1);
                device = s.blocks.find(name);
            }
        }
        if (!device)
            return QString();
        if (mount.fileSystemType == QLatin1String("btrfs")) {
            QStringList members;
            const QString fsid = btrfsFilesystemOf(root_, device->name, &members);
            // With a single member the file system is treated like any other and counts for its
            // own device; only from two members on does it become a pool with a key of its own.
            if (members.size() > 1) {
                const QString key = kBtrfs + fsid;
                if (!s.pools.contains(key))
                    s.pools.insert(key, Medium{key, Medium::Kind::Btrfs, device->udev.value(QStringLiteral("ID_FS_LABEL")), members});
                return key;
            }
        }
        return device->name;
    };

    // Numbers first, so that the volumes can be named.
    QList<QString> mountDevices;
    // This pass fills s.pools as a side effect, so it must be complete before the pools are
    // numbered below. The list runs parallel to s.mounts, with an empty key for a mount without a
    // device.
    for (const MountEntry &mount : std::as_const(s.mounts))
        mountDevices.append(deviceOfMount(mount));
    QStringList disks, others;
    for (const BlockDevice &device : std::as_const(s.blocks.devices)) {
        if (device.kind == BlockDevice::Kind::Disk)
            disks.append(device.name);
        else if (device.kind == BlockDevice::Kind::Logical)
            others.append(device.name);
    }
    others += s.pools.keys();
    // numbering_ is kept from one build to the next, unlike the rest, so it can still hold a
    // device that has gone; readers of s.keys have to check that the device exists.
    numbering_.assign(disks, others);
    s.numbers = numbering_.numbers();
    for (auto it = s.numbers.constBegin(); it != s.numbers.constEnd(); ++it)
        s.keys.insert(it.value(), it.key());

    // The volumes: mounts of a device, without a second view of what an earlier mount of the
    // same file system already shows (bind mounts of its folders). btrfs subvolumes and ZFS
    // datasets have device numbers of their own and stay apart.
    QHash<QString, QStringList> shownRoots;
    for (qsizetype i = 0; i < s.mounts.size(); ++i) {
        const MountEntry &mount = s.mounts.at(i);
        const QString key = mountDevices.at(i);
        if (key.isEmpty())
            continue;
        // Grouped by device number: once 8:1 is shown with root "/", a later mount of 8:1 with
        // root "/srv" lies within it and is skipped. Order counts, since a mount is compared only
        // with earlier ones.
        QStringList &roots = shownRoots[QStringLiteral("%1:%2").arg(mount.major).arg(mount.minor)];
        if (std::any_of(roots.cbegin(), roots.cend(), [&](const QString &root) { return pathIsWithin(mount.root, root); }))
            continue;
        roots.append(mount.root);

        MountedVolume entry;
        entry.deviceKey = key;
        entry.leaves = s.leavesPerDisk(key);
        Volume &volume = entry.volume;
        volume.name = volumeName(mount, s.blocks.find(key));
        volume.path = mount.mountPoint;
        volume.fileSystemType = mount.fileSystemType;
        volume.deviceName = s.appName(key);
        if (entry.leaves.isEmpty()) {
            // Loop, zram, nbd: an image or memory, which the Mac counts as ejectable.
            volume.ejectable = true;
        } else {
            // A volume counts as removable or external only when every disk behind it is.
            volume.removable = volume.ejectable = true;
            // Both flags start as true and each disk can only clear them: a volume over a USB disk
            // and an internal one is not ejectable. A leaf whose disk is not found clears both.
            for (const QString &leaf : std::as_const(entry.leaves)) {
                const BlockDevice *disk = s.blocks.find(s.blocks.diskOf(leaf));
                volume.removable = volume.removable && disk && disk->removableMedia;
                volume.ejectable = volume.ejectable && disk && disk->external;
            }
        }
        s.volumes.append(entry);
    }

    for (const QString &problem : std::as_const(problems)) {
        // A snapshot may be built many times while a problem lasts, so each text is logged once
        // per LinuxStorage. A text with another count in it is logged anew.
        if (reported_.contains(problem))
            continue;
        reported_.insert(problem);
        tq_log_level(kLogWarning, "Disk inventory: %@", problem);
    }
    return snapshot;
}

void LinuxStorage::setChangesSignalled(bool signalled) const
{
    // The flag is set before the generation moves on, so that the first snapshot() afterwards
    // takes a fresh look instead of trusting one made before the signals were in place.
    signalled_.store(signalled);
    invalidate();
}

void LinuxStorage::invalidate() const
{
    // Only marks the kept snapshot as outdated. Nothing is read here; the next snapshot() does
    // that, so several events in a row cost one look.
    generation_.fetch_add(1);
}

bool LinuxStorage::keptIsCurrent() const
{
    // Without signals nobody tells of changes, so a kept snapshot can never be taken as current
    // unseen.
    if (!signalled_.load())
        return false;
    QMutexLocker guard(&lock_);
    return cached_ && cachedGeneration_ == generation_.load();
}

// Returns the kept snapshot or a new one, in two steps. When changes are signalled and the
// generation has not moved, the kept one is returned without reading anything. Otherwise a token
// is put together from the mount table and sysfs, and only a token that differs from the last
// leads to the costlier build().
std::shared_ptr<const StorageSnapshot> LinuxStorage::snapshot() const
{
    // Read before anything is looked at. Read afterwards, it would hide a change that came in
    // during the look, and the outdated snapshot would pass as current.
    const quint64 generation = generation_.load();
    if (signalled_.load()) {
        QMutexLocker guard(&lock_);
        if (cached_ && cachedGeneration_ == generation)
            return cached_;
    }
    // What tells that the machine changed: the mount table, each block device's place (a new
    // disk, one gone, one on another port), the slaves of logical devices (a RAID member added)
    // and the members of btrfs file systems.
    const QByteArray mountInfo = root_.readFile(QStringLiteral("/proc/self/mountinfo")).value_or(QByteArray());
    QByteArray token = mountInfo;
    for (const QString &name : root_.list(QStringLiteral("/sys/class/block"))) {
        const QString link = QStringLiteral("/sys/class/block/") + name;
        const QString target = QFileInfo(root_.path(link)).symLinkTarget();
        token += '\n' + target.toUtf8();
        // Only virtual devices, such as device mapper and md, are built on others, and a new
        // member does not change their own link, so their slaves go into the token as well.
        if (target.contains(QLatin1String("/devices/virtual/")))
            token += ' ' + root_.list(link + QStringLiteral("/slaves")).join(u' ').toUtf8();
    }
    for (const QString &fsid : root_.list(QStringLiteral("/sys/fs/btrfs")))
        token += '\n' + fsid.toUtf8() + ' ' + root_.list(QStringLiteral("/sys/fs/btrfs/%1/devices").arg(fsid)).join(u' ').toUtf8();
    // The files are read without the lock, so a slow look does not hold up callers that can use
    // the kept snapshot; comparing, building and storing are done under it.
    QMutexLocker guard(&lock_);
    if (!cached_ || token != token_) {
        cached_ = build(mountInfo);
        token_ = token;
    }
    // An invalidate() while this look was taken leaves the generation behind: the next call
    // looks again.
    cachedGeneration_ = generation;
    return cached_;
}

// ---- Volumes ------------------------------------------------------------------------------

std::optional<QList<Volume>> LinuxStorage::mountedVolumes() const
{
    // The kept list was made from a table that could be read; a look now would only tell that
    // it still can (every status run, every grown kernel log asks).
    if (!keptIsCurrent() && !root_.readFile(QStringLiteral("/proc/self/mountinfo"))) {
        tq_log_level(kLogError, "Disk inventory: cannot read %@: %@", root_.path(QStringLiteral("/proc/self/mountinfo")),
                     QString::fromLocal8Bit(std::strerror(errno)));
        // No value means that the table could not be read, which callers can tell from an empty
        // list, where nothing is mounted.
        return std::nullopt;
    }
    QList<Volume> volumes;
    for (const MountedVolume &entry : snapshot()->volumes)
        volumes.append(entry.volume);
    return volumes;
}

// Describes a device by its app name; none when the name is unknown or its device has gone. Pools
// are answered first, since they have no entry among the block devices. The file system type comes
// from the first volume mounted from the device, and from udev when it is not mounted.
std::optional<DeviceDescription> LinuxStorage::describeDevice(const QString &deviceName) const
{
    const auto s = snapshot();
    const QString key = s->keyOfAppName(deviceName);
    if (key.isEmpty())
        return std::nullopt;
    DeviceDescription description;
    description.mediaUUID = uuidFor(key);
    for (const MountedVolume &volume : s->volumes)
        if (volume.deviceKey == key) {
            description.volumeKind = volume.volume.fileSystemType;
            break;
        }
    if (const auto pool = s->pools.constFind(key); pool != s->pools.constEnd()) {
        description.mediaLeaf = true;
        // A pool without a label is named after the kind in its key: "btrfs:" and the id gives
        // "btrfs".
        description.mediaName = pool->label.isEmpty() ? key.section(u':', 0, 0) : pool->label;
        return description;
    }
    const BlockDevice *device = s->blocks.find(key);
    if (!device)
        return std::nullopt;
    if (description.volumeKind.isEmpty())
        description.volumeKind = device->udev.value(QStringLiteral("ID_FS_TYPE"));
    // A disk with partitions is no leaf, while one that carries a file system directly is.
    description.mediaLeaf = !device->hasChildren;
    switch (device->kind) {
    case BlockDevice::Kind::Disk:
        description.mediaName = device->model;
        break;
    case BlockDevice::Kind::Partition:
        description.mediaName = device->udev.value(QStringLiteral("ID_PART_ENTRY_NAME"));
        break;
    case BlockDevice::Kind::Logical:
        description.mediaName = device->dmName;
        break;
    }
    if (description.mediaName.isEmpty())
        description.mediaName = device->name;
    if (!device->protocol.isEmpty())
        description.deviceProtocol = device->protocol;
    return description;
}

QString LinuxStorage::rootDevice() const
{
    const auto s = snapshot();
    // The last mount on "/" is the one in sight.
    for (auto it = s->volumes.crbegin(); it != s->volumes.crend(); ++it) {
        if (it->volume.path != QLatin1String("/"))
            continue;
        // A root on a logical device counts for the first partition behind it, so that its
        // disk comes first in the list.
        const BlockDevice *device = s->blocks.find(it->deviceKey);
        const bool physical = device && !s->blocks.diskOf(device->name).isEmpty();
        // A device with a disk of its own is named as it is. For a logical one the first leaf is
        // taken, and without leaves, as with a loop device, there is no root device to name.
        const QString name = physical ? s->appName(device->name) : it->leaves.isEmpty() ? QString() : s->appName(it->leaves.first());
        return name.isEmpty() ? QString() : QStringLiteral("/dev/") + name;
    }
    return QString();
}

VolumeCapacity LinuxStorage::capacity(const QString &path) const
{
    VolumeCapacity capacity;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(root_.path(path)).constData(), &info) != 0) {
        // errno is saved at once, because the calls that build the description may change it.
        const int error = errno;
        capacity.errorDescription = QString::fromLocal8Bit(std::strerror(error));
        capacity.errorDetails = {{QStringLiteral("path"), path}, {QStringLiteral("errno"), error}};
        return capacity;
    }
    capacity.ok = true;
    // f_bavail is what unprivileged users may still use, without the reserved blocks, and both
    // counts are in units of f_frsize. Multiplying as double avoids an integer overflow on large
    // file systems.
    capacity.availableBytes = double(info.f_bavail) * double(info.f_frsize);
    capacity.totalBytes = double(info.f_blocks) * double(info.f_frsize);
    // A read-only file system, such as a mounted image, has no free blocks by nature and does not
    // count as full.
    capacity.full = info.f_bavail == 0 && !(info.f_flag & ST_RDONLY);
    return capacity;
}

// ---- Device tree --------------------------------------------------------------------------

QList<DeviceEntry> LinuxStorage::storageMedia() const
{
    const auto s = snapshot();
    // The keys of a hash come in no particular order; sorting the numbers makes the list the same
    // at each call, every whole device followed by its own partitions.
    QList<int> numbers = s->keys.keys();
    std::sort(numbers.begin(), numbers.end());
    QList<DeviceEntry> media;
    for (int number : std::as_const(numbers)) {
        const QString key = s->keys.value(number);
        if (!s->pools.contains(key) && !s->blocks.find(key))
            continue; // gone since it was numbered
        media.append(kMedium + key);
        QList<const BlockDevice *> partitions;
        for (const BlockDevice &device : s->blocks.devices)
            if (device.kind == BlockDevice::Kind::Partition && device.wholeDevice == key)
                partitions.append(&device);
        // Sorted by partition number and not by name, so that sda10 comes after sda2.
        std::sort(partitions.begin(), partitions.end(),
                  [](const BlockDevice *a, const BlockDevice *b) { return a->partitionNumber < b->partitionNumber; });
        for (const BlockDevice *partition : std::as_const(partitions))
            media.append(kMedium + partition->name);
    }
    return media;
}

// Answers the few properties that are known: name, UUID and, for md arrays, members of a medium,
// and the serial number of a drive. An invalid QVariant stands for an unknown property, a missing
// value and a device that has gone.
QVariant LinuxStorage::property(const DeviceEntry &entry, const QString &key) const
{
    const auto s = snapshot();
    if (entry.startsWith(kMedium)) {
        const QString device = entry.mid(kMedium.size());
        if (!s->pools.contains(device) && !s->blocks.find(device))
            return {};
        if (key == QLatin1String("BSD Name")) {
            const QString name = s->appName(device);
            return name.isEmpty() ? QVariant() : QVariant(name);
        }
        if (key == QLatin1String("UUID"))
            return uuidFor(device);
        if (key == QLatin1String("SoftRAID Provider Array") && s->isMd(device)) {
            QStringList members;
            // Members are given by their app names, one leaf for each disk behind the array.
            for (const QString &leaf : s->leavesPerDisk(device))
                members.append(s->appName(leaf));
            return members;
        }
        return {};
    }
    if (entry.startsWith(kDrive) && key == QLatin1String("Serial Number")) {
        const BlockDevice *disk = s->blocks.find(entry.mid(kDrive.size()));
        if (disk && !disk->serial.isEmpty())
            return disk->serial;
    }
    return {};
}

// One step up the tree. A partition leads from "medium:sda1" to "medium:sda" to "drive:sda", where
// it ends. A logical device or btrfs pool goes from its medium over "via1:" and "via2:" to the
// media of its leaves, a ZFS pool over "pool:" alone. An entry can have several parents, one for
// each disk behind it.
QList<DeviceEntry> LinuxStorage::parents(const DeviceEntry &entry) const
{
    const auto s = snapshot();
    auto leafMedia = [&](const QString &key) {
        QList<DeviceEntry> media;
        for (const QString &leaf : s->leavesPerDisk(key))
            media.append(kMedium + leaf);
        return media;
    };
    if (entry.startsWith(kVia1))
        return {kVia2 + entry.mid(kVia1.size())};
    if (entry.startsWith(kVia2))
        return leafMedia(entry.mid(kVia2.size()));
    if (entry.startsWith(kPool))
        return leafMedia(entry.mid(kPool.size()));
    if (!entry.startsWith(kMedium))
        return {};
    const QString key = entry.mid(kMedium.size());
    // Pools are handled before the block devices, because their keys are not found there and would
    // end the climb.
    if (const auto pool = s->pools.constFind(key); pool != s->pools.constEnd())
        return {(pool->kind == Medium::Kind::ZfsPool ? kPool : kVia1) + key};
    const BlockDevice *device = s->blocks.find(key);
    if (!device)
        return {};
    if (device->kind == BlockDevice::Kind::Disk)
        return {kDrive + key};
    if (device->kind == BlockDevice::Kind::Partition && !s->blocks.diskOf(key).isEmpty())
        return {kMedium + device->wholeDevice};
    // Without a disk behind it, as with loop or zram, a device is the top of its own tree.
    if (s->leavesPerDisk(key).isEmpty())
        return {};
    return {kVia1 + key};
}

// ---- Disk names ---------------------------------------------------------------------------

QString LinuxStorage::devicePathForDisk(int diskNumber) const
{
    const auto s = snapshot();
    const QString key = s->keys.value(diskNumber);
    // A pool has a number like a disk but no device node, so it gives an empty path, as does an
    // unknown number.
    if (key.isEmpty() || s->pools.contains(key))
        return QString();
    return QStringLiteral("/dev/") + key;
}

QString LinuxStorage::driveToolDevice(int diskNumber) const
{
    return devicePathForDisk(diskNumber);
}

QString LinuxStorage::displayNameForDevice(const QString &deviceName) const
{
    const QString key = snapshot()->keyOfAppName(deviceName);
    // A name that is not one of the app's is returned unchanged, so the result can always be
    // shown.
    return key.isEmpty() ? deviceName : key;
}

// Finds the disk number for a name as kernel messages use it, with or without "/dev/", or for an
// app name. Block devices are tried first, then controller and port names. For example "sda1"
// gives the number of sda, and "dm-0" that of the first disk behind it.
std::optional<int> LinuxStorage::diskNumberForKernelName(const QString &kernelName) const
{
    const auto s = snapshot();
    QString name = stripDevPrefix(kernelName);
    if (name.startsWith(QLatin1String("disk"))) {
        // An app name is turned into its key and then takes the same way as a kernel name. The key
        // of a pool matches none of the cases below and so gives no number.
        name = s->keyOfAppName(name);
        if (name.isEmpty())
            return std::nullopt;
    }
    auto numberOfDisk = [&](const QString &disk) -> std::optional<int> {
        const auto it = s->numbers.constFind(disk);
        return it == s->numbers.constEnd() ? std::nullopt : std::optional<int>(*it);
    };
    if (const BlockDevice *device = s->blocks.find(name)) {
        if (const QString disk = s->blocks.diskOf(name); !disk.isEmpty())
            return numberOfDisk(disk);
        // A logical device's errors belong to the first disk behind it.
        Q_UNUSED(device);
        const QStringList leaves = s->leavesPerDisk(name);
        if (!leaves.isEmpty())
            return numberOfDisk(s->blocks.diskOf(leaves.first()));
        return std::nullopt; // loop, zram: no disk behind
    }
    // "nvme0" (a controller) stands for its first namespace; "ata3" or "ata3.00" for the disk
    // on that port.
    static const QRegularExpression controller(QStringLiteral("^nvme\\d+$"));
    static const QRegularExpression ataPort(QStringLiteral("^(ata\\d+)(\\.\\d+)?$"));
    if (controller.match(name).hasMatch()) {
        // Anchored at both ends: "nvme1" matches nvme1n1 but neither nvme10n1 nor the partition
        // nvme1n1p1.
        const QRegularExpression namespaceOf(QStringLiteral("^%1n\\d+$").arg(name));
        for (const BlockDevice &device : s->blocks.devices)
            if (device.kind == BlockDevice::Kind::Disk && namespaceOf.match(device.name).hasMatch())
                return numberOfDisk(device.name);
    }
    if (const QRegularExpressionMatch match = ataPort.match(name); match.hasMatch()) {
        // The slashes on both sides make it a whole path component, so "ata3" does not match a
        // disk on ata30. The part after the dot is left out, so "ata3.00" looks for "/ata3/" too.
        const QString component = u'/' + match.captured(1) + u'/';
        for (const BlockDevice &device : s->blocks.devices)
            if (device.kind == BlockDevice::Kind::Disk && device.sysPath.contains(component))
                return numberOfDisk(device.name);
    }
    return std::nullopt;
}

} // namespace tq::lnx
