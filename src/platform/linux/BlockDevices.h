// The block devices of the kernel as sysfs shows them under /sys/class/block: whole disks and
// their partitions, and the logical devices built on them (md RAID, device-mapper: LVM, LUKS;
// loop, zram, nbd), with what decides how the application counts each one.
#pragma once

#include "platform/linux/SysRoot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tq::lnx {

struct BlockDevice {
    enum class Kind {
        Disk,      // a whole physical disk (or optical drive, card, USB stick)
        Partition, // a partition of a disk or of a logical device
        Logical,   // a whole device of a kernel driver: md, dm, loop, zram, nbd, ...
    };
    enum class Driver { None, Md, DeviceMapper, Loop, Other };

    QString name;         // kernel name: "sda", "nvme0n1p2", "dm-0", "md127"
    QString deviceNumber; // "8:2"
    QString sysPath;      // the device's folder: "/sys/devices/pci0000:00/.../block/sda/sda2"
    Kind kind = Kind::Disk;
    Driver driver = Driver::None;     // logical devices
    QString wholeDevice;              // partitions: the device they belong to
    int partitionNumber = 0;          // partitions
    QStringList slaves;               // logical devices: the devices they are built on
    bool hasChildren = false;         // partitions or devices built on it

    // Whole disks (a partition's are its disk's).
    bool removableMedia = false; // the "removable" flag, or a Secure Digital card
    bool external = false;       // attached through USB, FireWire or an external port
    bool optical = false;
    bool ata = false;            // an ATA drive (libata, or an ATA device behind a SAT layer)
    bool nvme = false;
    QString protocol;            // "SATA", "PCI-Express", "USB", "Secure Digital", ...
    QString model;
    QString serial;

    QString dmName;                     // device-mapper: "vg0-root", "luks-3f2a..."
    QHash<QString, QString> udev;       // the udev database entry, when there is one
};

struct BlockScan {
    QList<BlockDevice> devices; // sorted by name
    // Why devices were left out (a vanished device, an unreadable "dev" file).
    QStringList problems;

    const BlockDevice *find(const QString &name) const;
    const BlockDevice *findByNumber(const QString &deviceNumber) const;
    const BlockDevice *findByDmName(const QString &dmName) const;
    // The physical partitions and whole disks under a device, in order, each once: the device
    // itself when it is one, else everything its slaves lead to. Empty for a device without
    // physical backing (loop, zram).
    QStringList physicalLeaves(const QString &name) const;
    // The whole physical disk of a leaf; empty when it is none.
    QString diskOf(const QString &name) const;

    QHash<QString, qsizetype> byName, byNumber;
};

BlockScan scanBlockDevices(const SysRoot &root);

// What the folders above a block device's own say about its attachment, from its sysfs path.
struct Attachment {
    bool usb = false, firewire = false, mmc = false, ata = false, nvme = false, virtio = false, scsi = false;
};
Attachment attachmentOfPath(const QString &sysPath);

// A SCSI Unit Serial Number VPD page (80h): header of 4 bytes, then the serial in ASCII.
QString decodeUnitSerialPage(const QByteArray &page);

} // namespace tq::lnx
