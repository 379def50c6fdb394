// Mounted volumes and the description of the device behind each: what the disk inventory and
// the disk-space check are given by the system.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tq {

struct Volume {
    // The volume's name as the file manager shows it ("Macintosh HD", "Data"); null when the
    // system has none for it.
    QString name;
    QString path;              // mount path: "/", "/Volumes/Data", "/home"
    bool removable = false;    // removable media (SD card, optical disc)
    bool ejectable = false;    // can be ejected: USB, FireWire and Thunderbolt disks, images
    QString fileSystemType;    // "apfs", "ext4", "zfs", "nfs", ...; empty when unknown
    // The device that holds the volume in the application's naming: "disk1s2", "disk3".
    // Empty when the volume has no device (network mounts, pseudo file systems).
    QString deviceName;
};

// What the system tells about a device (disk, partition, container volume).
struct DeviceDescription {
    QString volumeKind;               // "apfs", "hfs", "zfs", "ext4"; empty when none
    std::optional<bool> mediaLeaf;    // the medium has no media below it; none when not told
    QString mediaName;                // "AppleAPFSMedia", a partition or model name; empty when none
    QString mediaUUID;                // the medium's UUID as text; null when it has none
    // The bus the device is attached through: "SATA", "PCI-Express", "USB", "Secure Digital",
    // "FireWire", "PCI", "Virtual Interface", ...; null when not told.
    QString deviceProtocol;
};

// Free and total space of a mounted volume, or why they could not be read.
struct VolumeCapacity {
    bool ok = false;
    double availableBytes = 0; // available for important use (reserved space left out)
    double totalBytes = 0;
    // Nothing left on a writable file system (the Linux machine): 0 bytes available then means
    // full, not one of the placeholder volumes that always report 0.
    bool full = false;
    QString errorDescription;  // when !ok
    QVariantMap errorDetails;  // when !ok: whatever the system adds (path, errno, ...)
};

class Volumes {
public:
    virtual ~Volumes() = default;

    // The mounted volumes in the system's order; none when the volume service itself cannot
    // be reached (the inventory then logs and gives no list).
    virtual std::optional<QList<Volume>> mountedVolumes() const = 0;
    // The description of a device by name ("disk1s2"); none when it cannot be had.
    virtual std::optional<DeviceDescription> describeDevice(const QString &deviceName) const = 0;
    // The device the root file system "/" is mounted from, as the mount table names it in the
    // application's naming ("/dev/disk1s1"); empty when unknown.
    virtual QString rootDevice() const = 0;
    virtual VolumeCapacity capacity(const QString &path) const = 0;
    // The name a file manager shows for a path: the volume name at a mount point, else the
    // last path component.
    virtual QString displayName(const QString &path) const;

    // The mounted volume whose mount path is path.
    std::optional<Volume> volumeAtPath(const QString &path) const;
};

} // namespace tq
