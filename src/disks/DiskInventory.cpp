// Building the disk list: the mounted internal volumes, resolved through the device tree to the
// physical disks behind APFS containers, software RAID sets and ZFS pools.
#include "disks/ZuHostInformation.h"

#include "platform/Platform.h"
#include "support/Log.h"

#include <atomic>
#include <climits>

namespace {

// Marks the cache as empty. It has to differ from -1, which bootDiskBSDNum() returns when the root
// device is no /dev/disk device, and from real disk numbers, which start at 0.
constexpr int kBootDiskUnknown = -100;
std::atomic<int> g_bootDisk{kBootDiskUnknown};

const QString kBSDNameKey = QStringLiteral("BSD Name");

// At least one character must follow the prefix, so "disk" alone fails and "disk2s1" passes; that
// the character is a digit is not checked.
bool looksLikeDiskName(const QString &name)
{
    return name.startsWith(QLatin1String("disk")) && name.size() > 4;
}

QString trimmedOfBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

int recordNumber(const DiskRecord &record)
{
    return record.value(kDiskNumberKey).toInt();
}

} // namespace

// Reads leading white space, one optional sign and then digits, and stops at the first other
// character: " -12abc" gives -12. Text without digits gives 0, so callers cannot tell it from a
// real zero.
int intValueOf(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    // Capping at each digit keeps the 64-bit value from overflowing on long input. The cap lies
    // one above INT_MAX so that "-2147483648" still comes out as INT_MIN; a positive value at the
    // cap is brought down to INT_MAX below.
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = qMin<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(INT_MAX) + 1);
    value = negative ? -value : value;
    return int(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
}

// Gives the number of the whole disk, without the slice: "disk2s1" is cut to "2s1", then to "2".
// The prefix is optional, so "2s1" gives 2 as well.
int diskNumberOfDeviceName(const QString &deviceName)
{
    const QString rest = deviceName.startsWith(QLatin1String("disk")) ? deviceName.mid(4) : deviceName;
    return intValueOf(rest.section(u's', 0, 0));
}

// Returns nullopt when the volumes cannot be read, and an empty list when they can but none
// qualifies; callers have to keep the two apart. Each accepted volume either joins a listed disk,
// is resolved to its backing disks, or is listed under its own disk number.
std::optional<DiskList> ZuHostInformation::mountedHarddisks(bool resolveLogicalDevices)
{
    tq::Volumes &service = tq::platform().volumes();
    const auto volumes = service.mountedVolumes();
    if (!volumes) {
        tq_log_level(kLogError, "Error:    DASessionCreate returned NULL");
        return std::nullopt;
    }
    DiskList list;
    for (const tq::Volume &volume : *volumes) {
        if (volume.path == QLatin1String("/private/var/vm"))
            continue;
        // External disks, card readers and optical media never count.
        if (volume.removable || volume.ejectable)
            continue;
        // A null name means that it could not be read; an empty one is accepted.
        if (volume.name.isNull()) {
            tq_log_level(kLogError, "Error: getResourceValue == NULL, %i", 1176);
            continue;
        }
        if (!volume.deviceName.startsWith(QLatin1String("disk")))
            continue;
        const int number = diskNumberOfDeviceName(volume.deviceName);

        // A further volume of a disk already listed joins its name, after the others.
        bool matched = false;
        for (DiskRecord &record : list)
            if (recordNumber(record) == number) {
                record[kDiskNameKey] = record.value(kDiskNameKey).toString() + QStringLiteral(", ") + volume.name;
                matched = true;
            }
        if (matched)
            continue;

        // Resolved records carry the number of the backing disk, not of the volume. With two APFS
        // volumes on disk1 backed by disk0, the first is listed as 0; the second, number 1,
        // matches nothing above, is resolved again and joins record 0 inside _addDiskToList(), in
        // front of the first name.
        if (resolveLogicalDevices) {
            const auto description = service.describeDevice(volume.deviceName);
            if (!description) {
                tq_log_level(kLogError, "Error: DADiskCopyDescription == NULL, %i", 1153);
            } else {
                bool found = false;
                if (description->volumeKind == QLatin1String("zfs"))
                    _findZFSBacking(&found, volume.name, list, number);
                else if (description->mediaLeaf.value_or(false) || description->mediaName == QLatin1String("AppleAPFSMedia"))
                    found = _findRAIDBacking(volume.deviceName, *description, volume.name, list);
                // The backing disks are in the list by now; going on would also list the logical
                // device. If nothing was found, the volume falls through and keeps its own number.
                if (found)
                    continue;
            }
        }
        _addDiskToList(list, number, volume.name, QString());
    }

    // Boot disk first, by a swap: the former first record takes the boot disk's place.
    if (list.size() >= 2) {
        // Searching starts at 1 because a boot disk in first place needs no move. Disks 2, 3, 0
        // with boot disk 0 become 0, 3, 2. A result of -1 leaves the order as it is.
        const int boot = bootDiskBSDNum();
        for (qsizetype i = 1; i < list.size(); ++i)
            if (recordNumber(list.at(i)) == boot) {
                list.swapItemsAt(0, i);
                break;
            }
    }
    return list;
}

// Only a number that was read is cached. The -1 for another kind of root device is not stored, so
// the next call asks the platform again.
int ZuHostInformation::bootDiskBSDNum()
{
    const int cached = g_bootDisk.load();
    if (cached != kBootDiskUnknown)
        return cached;
    const QString device = tq::platform().volumes().rootDevice();
    if (!device.startsWith(QLatin1String("/dev/disk")))
        return -1;
    // Nine characters are "/dev/disk", so "/dev/disk1s5" leaves "1s5" and gives 1.
    const int number = intValueOf(device.mid(9).section(u's', 0, 0));
    g_bootDisk.store(number);
    return number;
}

void ZuHostInformation::resetBootDiskCache()
{
    g_bootDisk.store(kBootDiskUnknown);
}

// Keeps one record per disk number. The detail is used only when the record is created: adding
// "Data" to "System (ABC)" gives "Data, System (ABC)", and the detail passed with "Data" is
// dropped.
void ZuHostInformation::_addDiskToList(DiskList &list, int number, const QString &name, const QString &detail)
{
    // A further volume of a listed disk goes in front of the names already there.
    bool matched = false;
    for (DiskRecord &record : list)
        if (recordNumber(record) == number) {
            record[kDiskNameKey] = name + QStringLiteral(", ") + record.value(kDiskNameKey).toString();
            matched = true;
        }
    if (matched)
        return;
    DiskRecord record;
    record[kDiskNumberKey] = number;
    record[kDiskNameKey] = detail.isNull() ? name : makeString("%@ (%@)", name, detail);
    list.append(record);
}

QString ZuHostInformation::_serialNumberForIOKitObject(const tq::DeviceEntry &entry)
{
    const tq::DeviceTree &tree = tq::platform().deviceTree();
    // The keys are tried in this order and the first one present wins, even if its text is empty
    // after trimming. The placeholder is returned only when none of them is found.
    for (const char *key : {"Serial Number", "device serial", "USB Serial Number"}) {
        const QVariant serial = tree.searchProperty(entry, QString::fromLatin1(key));
        if (serial.isValid())
            return trimmedOfBlanks(serial.toString());
    }
    return QStringLiteral("NOSERIAL");
}

// Adds a record for each member disk of the pool whose virtual disk is bsdNum, so a mirror of
// disk2 and disk3 puts the volume's name on both. *found is only ever set to true here; the caller
// must initialise it to false.
void ZuHostInformation::_findZFSBacking(bool *found, const QString &volumeName, DiskList &list, long bsdNum)
{
    const tq::DeviceTree &tree = tq::platform().deviceTree();
    const QString poolDevice = makeString("disk%li", bsdNum);
    for (const tq::DeviceEntry &medium : tree.storageMedia()) {
        if (tree.property(medium, kBSDNameKey).toString() != poolDevice)
            continue;
        // Two levels up lie the pool's members.
        for (const tq::DeviceEntry &parent : tree.parents(medium))
            for (const tq::DeviceEntry &grandparent : tree.parents(parent)) {
                const QVariant name = tree.searchProperty(grandparent, kBSDNameKey);
                if (!name.isValid())
                    tq_log_level(kLogError, "Error: couldn't get bsd name");
                const QString member = name.toString();
                if (name.isValid() && looksLikeDiskName(member)) {
                    _addDiskToList(list, diskNumberOfDeviceName(member), volumeName, _serialNumberForIOKitObject(grandparent));
                    *found = true;
                } else {
                    tq_log_level(kLogError, "Error: bsd name doesn't look good %@", name);
                }
            }
    }
}

bool ZuHostInformation::_findRAIDBacking(const QString &bsdName, const tq::DeviceDescription &props, const QString &volumeName,
                                         DiskList &list)
{
    Q_UNUSED(bsdName);
    // A medium without the UUID property yields a null string below, which equals a null
    // mediaUUID. Without this exit, such media would all match and the volume would be credited to
    // unrelated disks.
    if (props.mediaUUID.isNull())
        return false;
    const tq::DeviceTree &tree = tq::platform().deviceTree();
    bool found = false;
    for (const tq::DeviceEntry &medium : tree.storageMedia()) {
        if (tree.property(medium, QStringLiteral("UUID")).toString() != props.mediaUUID)
            continue;
        const QVariant providers = tree.property(medium, QStringLiteral("SoftRAID Provider Array"));
        if (providers.isValid()) {
            // A software RAID volume counts for each member disk, the member named as detail
            // the way the machine's user knows it ("sdc1" on Linux).
            for (const QString &member : providers.toStringList()) {
                if (looksLikeDiskName(member)) {
                    _addDiskToList(list, diskNumberOfDeviceName(member), volumeName,
                                   tq::platform().diskNames().displayNameForDevice(member));
                    found = true;
                } else {
                    tq_log_level(kLogError, "Error: 1bsd name doesn't look good %@", member);
                }
            }
            // The provider list already names the member disks, so the walk up the tree is left
            // out for this medium. If no member name fitted, found stays false and the caller
            // lists the volume under its own number.
            continue;
        }
        // Three levels up: past an APFS container and its synthesized disk to the partition
        // that backs it.
        for (const tq::DeviceEntry &parent : tree.parents(medium))
            for (const tq::DeviceEntry &grandparent : tree.parents(parent))
                for (const tq::DeviceEntry &ancestor : tree.parents(grandparent)) {
                    // An ancestor without a name is passed over silently; only a name of the wrong
                    // form is logged.
                    const QVariant name = tree.searchProperty(ancestor, kBSDNameKey);
                    if (name.isValid() && looksLikeDiskName(name.toString())) {
                        _addDiskToList(list, diskNumberOfDeviceName(name.toString()), volumeName, _serialNumberForIOKitObject(ancestor));
                        found = true;
                    } else if (name.isValid()) {
                        tq_log_level(kLogError, "Error: bsd name doesn't look good %@", name);
                    }
                }
    }
    return found;
}

// Gives the raw device of the whole disk that holds the first volume of this name: a volume on
// "disk2s1" yields "/dev/rdisk2". Returns a null string, after logging, when no volume matches or
// the volumes cannot be read.
QString bsdPathForVolume(const QString &volumeName)
{
    const auto volumes = tq::platform().volumes().mountedVolumes();
    if (volumes) {
        for (const tq::Volume &volume : *volumes) {
            if (volume.deviceName.isEmpty())
                continue;
            if (volume.name.isNull()) {
                tq_log_level(kLogError, "Error: volNameAsCFString == NULL, %i", 207);
                continue;
            }
            if (volume.name == volumeName)
                return makeString("/dev/rdisk%@", volume.deviceName.mid(4).section(u's', 0, 0));
        }
    }
    tq_log_level(kLogError, "Error: bsdPathForVolume got nothing");
    return QString();
}
