// The disks behind the internal volumes and facts about the host. Class operations only; the
// one state kept is the boot-disk number, found once per process.
#pragma once

#include "platform/DeviceTree.h"
#include "platform/Volumes.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A disk record: "DiskNumber" (int, N of diskN, the whole physical disk) and "DiskName" (the
// names of its internal volumes, possibly with a detail in parentheses). Users add keys of
// their own to the records they are given ("DiskIOErrorCount", "DiskIOErrorLogline").
using DiskRecord = QVariantMap;
// Ordered; no two records share a number; the boot disk first when there are several.
using DiskList = QList<DiskRecord>;

inline const QString kDiskNumberKey = QStringLiteral("DiskNumber");
inline const QString kDiskNameKey = QStringLiteral("DiskName");

// The integer value of a text's leading number, as NSString's intValue reads it: leading
// blanks skipped, an optional sign, the digits that follow; 0 when there are none.
int intValueOf(const QString &text);
// "disk1s2" gives 1, "disk10" gives 10: "disk" dropped, the text before the first "s".
int diskNumberOfDeviceName(const QString &deviceName);

class ZuHostInformation {
public:
    // The physical disks behind the mounted internal volumes, boot disk first; none when the
    // volume service cannot be reached. With resolveLogicalDevices (every caller passes true)
    // volumes of APFS containers, software RAID sets and ZFS pools count for the disks behind.
    static std::optional<DiskList> mountedHarddisks(bool resolveLogicalDevices);
    // The number of the disk "/" is mounted from, or -1 when it is not a "/dev/disk" device.
    static int bootDiskBSDNum();

    static void _addDiskToList(DiskList &list, int number, const QString &name, const QString &detail);
    static QString _serialNumberForIOKitObject(const tq::DeviceEntry &entry);
    static void _findZFSBacking(bool *found, const QString &volumeName, DiskList &list, long bsdNum);
    static bool _findRAIDBacking(const QString &bsdName, const tq::DeviceDescription &props, const QString &volumeName,
                                 DiskList &list);

    // Host facts, asked afresh on every call.
    static QString ipName();
    static QString ipAddress(bool ipv6);
    static QString macAddress();
    static QString machineType();
    static bool isUserAdmin();
    static bool isOnline();
    static bool runsOnBattery();

    // Tests: forget the boot-disk number (it is otherwise kept for the life of the process).
    static void resetBootDiskCache();
};

// The raw device path ("/dev/rdisk2") of the disk that holds the first mounted volume named
// volumeName (exact comparison); null when none does.
QString bsdPathForVolume(const QString &volumeName);
