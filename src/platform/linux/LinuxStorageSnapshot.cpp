// The numbering of the disks ("diskN" in the order of their kernel names) and the lookups of a
// storage snapshot.
#include "platform/linux/LinuxStorage.h"

#include <QRegularExpression>

#include <algorithm>

namespace tq::lnx {

// Walks both names in step. Where both stand at a digit, the whole runs of digits are compared as
// numbers, so "nvme2n1" comes before "nvme10n1" because 2 < 10; anywhere else single characters
// decide.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            const qulonglong x = a.mid(i, ei - i).toULongLong(), y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x < y;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // One name is used up here: the one with less left sorts first, so "sda" comes before "sda1",
    // and equal names give false, as std::sort requires.
    return a.size() - i < b.size() - j;
}

// Known keys keep their number and next_ only grows, so the number of a device that went away is
// not given out again. With disks {sdb, sda} and others {dm-0}, the first call gives sda 0, sdb 1
// and dm-0 2; an sdc seen later gets 3. The lock is held across both groups, so that two callers
// cannot hand out the same number.
void DiskNumbering::assign(const QStringList &disks, const QStringList &others)
{
    QMutexLocker guard(&lock_);
    for (const QStringList *group : {&disks, &others}) {
        QStringList fresh;
        for (const QString &key : *group)
            if (!numbers_.contains(key))
                fresh.append(key);
        std::sort(fresh.begin(), fresh.end(), naturalLess);
        for (const QString &key : fresh)
            numbers_.insert(key, next_++);
    }
}

QHash<QString, int> DiskNumbering::numbers() const
{
    QMutexLocker guard(&lock_);
    return numbers_;
}

// ---- Snapshot -----------------------------------------------------------------------------

QString StorageSnapshot::appName(const QString &key) const
{
    if (const auto it = numbers.constFind(key); it != numbers.constEnd())
        return QStringLiteral("disk%1").arg(*it);
    // Only whole devices and pools are in numbers; a partition borrows the number of its disk, so
    // sda2 on disk 0 becomes "disk0s2".
    const BlockDevice *device = blocks.find(key);
    if (!device || device->kind != BlockDevice::Kind::Partition)
        return QString();
    const auto whole = numbers.constFind(device->wholeDevice);
    if (whole == numbers.constEnd())
        return QString();
    return QStringLiteral("disk%1s%2").arg(*whole).arg(device->partitionNumber);
}

QString StorageSnapshot::keyOfAppName(const QString &name) const
{
    static const QRegularExpression pattern(QStringLiteral("^(?:/dev/)?disk(\\d+)(?:s(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return QString();
    // A number too large for int clears ok and ends as an unknown name.
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    const QString whole = ok ? keys.value(number) : QString();
    if (whole.isEmpty() || match.captured(2).isEmpty())
        return whole;
    const int partition = match.captured(2).toInt();
    for (const BlockDevice &device : blocks.devices)
        if (device.kind == BlockDevice::Kind::Partition && device.wholeDevice == whole && device.partitionNumber == partition)
            return device.name;
    return QString();
}

QStringList StorageSnapshot::leavesPerDisk(const QString &key) const
{
    QStringList leaves;
    if (const auto pool = pools.constFind(key); pool != pools.constEnd()) {
        for (const QString &member : pool->members)
            leaves += blocks.physicalLeaves(member);
    } else {
        leaves = blocks.physicalLeaves(key);
    }
    // Keeps the first leaf met on each disk and drops leaves without a known disk: sda1, sda2,
    // sdb1 become sda1, sdb1.
    QStringList perDisk, disks;
    for (const QString &leaf : std::as_const(leaves)) {
        const QString disk = blocks.diskOf(leaf);
        if (!disk.isEmpty() && !disks.contains(disk)) {
            disks.append(disk);
            perDisk.append(leaf);
        }
    }
    return perDisk;
}

bool StorageSnapshot::isMd(const QString &key) const
{
    // A partition of an array counts as md too, so the driver is looked up on its whole device,
    // which may be absent.
    const BlockDevice *device = blocks.find(key);
    if (device && device->kind == BlockDevice::Kind::Partition)
        device = blocks.find(device->wholeDevice);
    return device && device->driver == BlockDevice::Driver::Md;
}

} // namespace tq::lnx
