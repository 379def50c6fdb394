// The device tree: every storage medium and the devices above it (partitions, containers,
// controllers), each an entry with properties and parent entries. The inventory walks it to
// find the physical disks behind logical volumes.
//
// Property keys in use, with the value types an implementation gives:
//   "BSD Name"                 text, the entry's device in the application's naming ("disk0s2")
//   "UUID"                     text, the medium's UUID (compared with a description's mediaUUID)
//   "SoftRAID Provider Array"  list of texts, member device names of a software RAID volume
//   "Serial Number", "device serial", "USB Serial Number"   text, the drive's serial number
//
// The inventory relies on this shape (the macOS registry's, which a backend reproduces):
// - ZFS: the medium whose "BSD Name" is the pool's device; each parent of each of its parents
//   (two levels up) leads, by the nearest "BSD Name" at or above it, to one pool member.
// - APFS and other logical volumes: the medium whose "UUID" is the volume's media UUID; each
//   entry three levels up leads, by the nearest "BSD Name" at or above it, to the partition or
//   disk that backs it, and the nearest serial key at or above that entry is the drive's.
//   A plain partition leads to no "BSD Name" three levels up (or to its own disk).
// - Software RAID: the set's medium (found by "UUID") lists its members in
//   "SoftRAID Provider Array" instead.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace tq {

// An entry's identity within one DeviceTree; opaque to its users, never empty.
using DeviceEntry = QString;

class DeviceTree {
public:
    virtual ~DeviceTree() = default;

    // Every storage medium (whole disks, partitions, logical volumes), in the system's order.
    virtual QList<DeviceEntry> storageMedia() const = 0;
    // Invalid QVariant when the entry lacks the property (or does not exist).
    virtual QVariant property(const DeviceEntry &entry, const QString &key) const = 0;
    // The entry's parents, nearest first; empty at the root.
    virtual QList<DeviceEntry> parents(const DeviceEntry &entry) const = 0;

    // The nearest value of key at or above entry: the entry itself, then each parent and its
    // ancestors in turn (depth first, parents in order). Invalid when none has it.
    QVariant searchProperty(const DeviceEntry &entry, const QString &key) const;
};

} // namespace tq
