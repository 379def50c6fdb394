/*
 * Reads the machine's block devices from sysfs into one list and answers what lies beneath a given
 * device. scanBlockDevices() classes each entry as partition, logical device or disk, has
 * describeDisk() fill in the disks, and then lets partitions take over their disk's attachment.
 * The two indexes hold positions in the list, so they must be rebuilt whenever entries are removed
 * or moved. The find functions return pointers into that list, good only while the scan lives and
 * its list stays unchanged.
 */
#include "platform/linux/BlockDevices.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace tq::lnx {

const BlockDevice *BlockScan::find(const QString &name) const
{
    const auto it = byName.constFind(name);
    return it == byName.constEnd() ? nullptr : &devices.at(*it);
}

const BlockDevice *BlockScan::findByNumber(const QString &deviceNumber) const
{
    const auto it = byNumber.constFind(deviceNumber);
    return it == byNumber.constEnd() ? nullptr : &devices.at(*it);
}

const BlockDevice *BlockScan::findByDmName(const QString &dmName) const
{
    for (const BlockDevice &device : devices)
        if (device.driver == BlockDevice::Driver::DeviceMapper && device.dmName == dmName)
            return &device;
    return nullptr;
}

// Walks down depth first through slaves and whole devices until it meets real hardware. With dm-0
// on md0, and md0 on sda1 and sdb1, the result is sda1, sdb1. The visited set keeps a device
// reached by two ways from being listed twice; an unknown name adds nothing.
QStringList BlockScan::physicalLeaves(const QString &name) const
{
    QStringList leaves;
    QSet<QString> visited;
    std::function<void(const QString &)> walk = [&](const QString &current) {
        if (visited.contains(current))
            return;
        visited.insert(current);
        const BlockDevice *device = find(current);
        if (!device)
            return;
        switch (device->kind) {
        case BlockDevice::Kind::Disk:
            leaves.append(current);
            break;
        case BlockDevice::Kind::Partition:
            // A partition of a real disk is itself the leaf, so the answer is "sda2" and not
            // "sda"; diskOf() makes the step from there to the disk.
            if (const BlockDevice *whole = find(device->wholeDevice); whole && whole->kind == BlockDevice::Kind::Disk)
                leaves.append(current);
            else
                walk(device->wholeDevice); // a partition of an md array or a loop device
            break;
        case BlockDevice::Kind::Logical:
            for (const QString &slave : device->slaves)
                walk(slave);
            break;
        }
    };
    walk(name);
    return leaves;
}

// Goes up one step at most and does not look through logical devices: "sda2" gives "sda", while an
// md array or a partition on one gives an empty string. The names physicalLeaves() returns are
// ones this can answer.
QString BlockScan::diskOf(const QString &name) const
{
    const BlockDevice *device = find(name);
    if (!device)
        return QString();
    if (device->kind == BlockDevice::Kind::Disk)
        return name;
    if (device->kind == BlockDevice::Kind::Partition) {
        const BlockDevice *whole = find(device->wholeDevice);
        return whole && whole->kind == BlockDevice::Kind::Disk ? whole->name : QString();
    }
    return QString();
}

// The flags add up along the path, and several may be set at once: a USB disk's path holds both
// "usb2" and "host6", which sets usb and scsi. Whoever reads the result must therefore choose an
// order of precedence, as describeDisk() does. The patterns are anchored, so only a whole path
// component counts.
Attachment attachmentOfPath(const QString &sysPath)
{
    static const QRegularExpression usb(QStringLiteral("^usb\\d+$"));
    static const QRegularExpression firewire(QStringLiteral("^fw\\d+$"));
    static const QRegularExpression mmc(QStringLiteral("^mmc\\d+$"));
    static const QRegularExpression ataPort(QStringLiteral("^ata\\d+$"));
    static const QRegularExpression virtio(QStringLiteral("^virtio\\d+$"));
    static const QRegularExpression scsiHost(QStringLiteral("^host\\d+$"));
    Attachment attachment;
    for (const QString &component : sysPath.split(u'/', Qt::SkipEmptyParts)) {
        attachment.usb = attachment.usb || usb.match(component).hasMatch();
        attachment.firewire = attachment.firewire || firewire.match(component).hasMatch() || component == QLatin1String("firewire");
        attachment.mmc = attachment.mmc || mmc.match(component).hasMatch();
        attachment.ata = attachment.ata || ataPort.match(component).hasMatch();
        attachment.nvme = attachment.nvme || component == QLatin1String("nvme");
        attachment.virtio = attachment.virtio || virtio.match(component).hasMatch();
        attachment.scsi = attachment.scsi || scsiHost.match(component).hasMatch();
    }
    return attachment;
}

QString decodeUnitSerialPage(const QByteArray &page)
{
    // Byte 1 is the page code and bytes 2 and 3 the big-endian length of the text that starts at
    // byte 4: 00 80 00 08 announces 8 characters. The casts matter because char may be signed, and
    // 0x80 would then compare as a negative number. If the page is shorter than it claims, mid()
    // returns what is there.
    if (page.size() < 4 || quint8(page.at(1)) != 0x80)
        return QString();
    const int length = (quint8(page.at(2)) << 8) | quint8(page.at(3));
    return QString::fromLatin1(page.mid(4, length)).trimmed();
}

namespace {

// A device's own folder: /sys/class/block holds links to it.
QString folderOf(const SysRoot &root, const QString &name)
{
    return root.resolve(QStringLiteral("/sys/class/block/") + name);
}

// Sysfs nests a partition's folder in that of its disk, so ".../block/sda/sda1" gives "sda".
QString parentFolderName(const QString &path)
{
    const QString parent = path.section(u'/', 0, -2);
    return parent.section(u'/', -1);
}

// Devices behind an external-facing port (Thunderbolt, USB4; kernel 5.12 and later) and USB
// devices carry "removable" in an ancestor's "removable" attribute.
bool behindRemovablePort(const SysRoot &root, const QString &sysPath)
{
    // Starts above the disk's own folder, whose "removable" file speaks of the medium with 0 or 1
    // and not of the port.
    QString folder = sysPath.section(u'/', 0, -2);
    while (folder.count(u'/') > 2) { // down to /sys/devices
        if (root.readValue(folder + QStringLiteral("/removable")) == QStringLiteral("removable"))
            return true;
        folder = folder.section(u'/', 0, -2);
    }
    return false;
}

// Needs name, sysPath and udev to be filled in already. Attributes that cannot be read count as
// empty or false. The order inside matters too: the ata flag depends on optical and nvme being
// settled first.
void describeDisk(const SysRoot &root, BlockDevice &disk)
{
    const QString folder = disk.sysPath;
    const Attachment attachment = attachmentOfPath(folder);
    const QString deviceType = root.readValue(folder + QStringLiteral("/device/type")).value_or(QString());
    disk.removableMedia = root.readValue(folder + QStringLiteral("/removable")) == QStringLiteral("1");
    // An SD card counts as removable media; built-in eMMC ("MMC") does not.
    if (attachment.mmc && (deviceType == QLatin1String("SD") || deviceType == QLatin1String("SDIO")))
        disk.removableMedia = true;
    disk.external = attachment.usb || attachment.firewire || behindRemovablePort(root, folder);
    // SCSI peripheral type 5: CD/DVD; never given ATA commands.
    disk.optical = disk.name.startsWith(QLatin1String("sr")) || (attachment.scsi && deviceType == QLatin1String("5"));

    const QString vendor = root.readValue(folder + QStringLiteral("/device/vendor")).value_or(QString());
    // The name test catches namespaces whose path has no component that is exactly "nvme".
    disk.nvme = attachment.nvme || QRegularExpression(QStringLiteral("^nvme\\d+n\\d+$")).match(disk.name).hasMatch();
    // libata's disks, SATA disks behind a SAS controller, and USB bridges whose SAT layer offers
    // the ATA Information VPD page (89h).
    disk.ata = !disk.optical && !disk.nvme
               && (attachment.ata || vendor == QLatin1String("ATA") || root.exists(folder + QStringLiteral("/device/vpd_pg89")));

    // The first match wins, from the outer connection to the general one. A disk in a USB
    // enclosure also has a SCSI host in its path but is reported as USB, and a disk with both
    // "ata1" and "host0" as SATA. SCSI comes last because it says least.
    if (attachment.usb)
        disk.protocol = QStringLiteral("USB");
    else if (attachment.firewire)
        disk.protocol = QStringLiteral("FireWire");
    else if (disk.nvme)
        disk.protocol = QStringLiteral("PCI-Express");
    else if (attachment.mmc)
        disk.protocol = QStringLiteral("Secure Digital");
    else if (attachment.ata)
        disk.protocol = QStringLiteral("SATA");
    else if (attachment.virtio)
        disk.protocol = QStringLiteral("Virtual Interface");
    else if (attachment.scsi)
        disk.protocol = QStringLiteral("SCSI");

    disk.model = root.readValue(folder + QStringLiteral("/device/model")).value_or(QString());
    // Tests for empty text, not for a missing file, so an attribute that exists but is blank also
    // falls through to the next source.
    if (disk.model.isEmpty())
        disk.model = root.readValue(folder + QStringLiteral("/device/name")).value_or(QString()); // MMC
    if (disk.model.isEmpty())
        disk.model = disk.udev.value(QStringLiteral("ID_MODEL"));

    // Serial: the driver's own attribute (virtio, NVMe controller, MMC card), the SCSI unit
    // serial page (libata and SAT), then the udev database.
    for (const char *file : {"/serial", "/device/serial"}) {
        if (!disk.serial.isEmpty())
            break;
        disk.serial = root.readValue(folder + QLatin1String(file)).value_or(QString());
    }
    if (disk.serial.isEmpty())
        if (const auto page = root.readFile(folder + QStringLiteral("/device/vpd_pg80"), 4096))
            disk.serial = decodeUnitSerialPage(*page);
    if (disk.serial.isEmpty())
        disk.serial = disk.udev.value(QStringLiteral("ID_SERIAL_SHORT")).trimmed();
}

} // namespace

// Works in two passes, because a partition may be listed before its disk and can take over the
// attachment only once all devices are read. Entries whose folder or number cannot be read are
// noted in problems and skipped, so one bad device does not end the scan.
BlockScan scanBlockDevices(const SysRoot &root)
{
    // Matches "mmcblk0boot0" and "mmcblk0rpmb", but neither the disk "mmcblk0" nor its partition
    // "mmcblk0p1".
    static const QRegularExpression emmcHardwarePartition(QStringLiteral("^mmcblk\\d+(boot\\d+|rpmb)$"));
    BlockScan scan;
    for (const QString &name : root.list(QStringLiteral("/sys/class/block"))) {
        BlockDevice device;
        device.name = name;
        device.sysPath = folderOf(root, name);
        if (device.sysPath.isEmpty()) {
            scan.problems.append(QStringLiteral("%1: its sysfs folder is gone").arg(name));
            continue;
        }
        // The number, such as "8:1", is the key for both the udev lookup and byNumber, so an entry
        // without one is not kept.
        const auto number = root.readValue(device.sysPath + QStringLiteral("/dev"));
        if (!number || !number->contains(u':')) {
            scan.problems.append(QStringLiteral("%1: cannot read %2/dev").arg(name, device.sysPath));
            continue;
        }
        device.deviceNumber = *number;
        // Paths of NVMe multipath controllers (nvme0c0n1) stand beside the namespace they serve.
        if (root.readValue(device.sysPath + QStringLiteral("/hidden")) == QStringLiteral("1"))
            continue;
        if (emmcHardwarePartition.match(name).hasMatch())
            continue;
        // Must come before describeDisk(), which falls back on these properties for model and
        // serial.
        device.udev = root.udevProperties(device.deviceNumber);
        device.slaves = root.list(device.sysPath + QStringLiteral("/slaves"));
        // Holders are the devices stacked on this one, such as md or device-mapper; partitions are
        // not among them and are added at the end of the scan.
        device.hasChildren = !root.list(device.sysPath + QStringLiteral("/holders")).isEmpty();

        // Tested before the virtual folder: a partition of an md array, such as md0p1, also lies
        // under /sys/devices/virtual/ and would otherwise be taken for a logical device.
        if (root.exists(device.sysPath + QStringLiteral("/partition"))) {
            device.kind = BlockDevice::Kind::Partition;
            device.wholeDevice = parentFolderName(device.sysPath);
            device.partitionNumber = root.readValue(device.sysPath + QStringLiteral("/partition")).value_or(QString()).toInt();
        } else if (device.sysPath.startsWith(QLatin1String("/sys/devices/virtual/"))) {
            device.kind = BlockDevice::Kind::Logical;
            if (root.exists(device.sysPath + QStringLiteral("/md")))
                device.driver = BlockDevice::Driver::Md;
            else if (root.exists(device.sysPath + QStringLiteral("/dm")))
                device.driver = BlockDevice::Driver::DeviceMapper;
            else if (root.exists(device.sysPath + QStringLiteral("/loop")) || name.startsWith(QLatin1String("loop")))
                device.driver = BlockDevice::Driver::Loop;
            else
                device.driver = BlockDevice::Driver::Other;
            if (device.driver == BlockDevice::Driver::DeviceMapper)
                device.dmName = root.readValue(device.sysPath + QStringLiteral("/dm/name")).value_or(QString());
        } else {
            device.kind = BlockDevice::Kind::Disk;
            describeDisk(root, device);
        }
        scan.devices.append(device);
    }

    // These first indexes serve the find() calls in the loop below and are thrown away after it.
    for (qsizetype i = 0; i < scan.devices.size(); ++i) {
        scan.byName.insert(scan.devices.at(i).name, i);
        scan.byNumber.insert(scan.devices.at(i).deviceNumber, i);
    }
    // A partition whose disk was left out goes too; the others take their disk's attachment.
    QList<BlockDevice> kept;
    // Survivors go to a second list, since removing entries in place would shift the positions
    // that find() relies on.
    for (BlockDevice &device : scan.devices) {
        if (device.kind == BlockDevice::Kind::Partition) {
            const BlockDevice *whole = scan.find(device.wholeDevice);
            if (!whole)
                continue;
            device.removableMedia = whole->removableMedia;
            device.external = whole->external;
            device.protocol = whole->protocol;
        }
        kept.append(device);
    }
    // Dropping entries moves those behind them: if the second of three devices goes, the third
    // moves from position 2 to 1, and its old index would point past the end.
    scan.devices = kept;
    scan.byName.clear();
    scan.byNumber.clear();
    for (qsizetype i = 0; i < scan.devices.size(); ++i) {
        scan.byName.insert(scan.devices.at(i).name, i);
        scan.byNumber.insert(scan.devices.at(i).deviceNumber, i);
    }
    QStringList partitioned;
    for (const BlockDevice &device : std::as_const(scan.devices))
        if (device.kind == BlockDevice::Kind::Partition)
            partitioned.append(device.wholeDevice);
    // value() gives 0 for an unknown name, which would mark the first device. This relies on the
    // loop above having kept only partitions whose whole device was found.
    for (const QString &name : std::as_const(partitioned))
        scan.devices[scan.byName.value(name)].hasChildren = true;
    return scan;
}

} // namespace tq::lnx
