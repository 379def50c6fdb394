/*
 * Collects the state of software RAID sets from /proc, sysfs and the tools of Btrfs, LVM and ZFS.
 * Each kind is first looked for in files under root_, and only a hit there leads through tool(),
 * which finds the program, to run(), which executes it. memberKernelName() turns the names these
 * sources use for a member into the kernel's name, and btrfsFilesystems() relies on it to match
 * mounts to file systems. No state is kept between calls.
 */
#include "platform/linux/LinuxRaid.h"

#include "platform/linux/MountInfo.h"
#include "support/Task.h"

#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace tq::lnx {

RaidListingResult LinuxRaid::listRAID(double limitSeconds)
{
    Q_UNUSED(limitSeconds); // reading a proc file does not hang
    RaidListingResult result;
    const QString path = QStringLiteral("/proc/mdstat");
    // Three cases: a readable file is passed on as it is, a missing one becomes the text of a
    // driver without arrays, and one that exists but cannot be read leaves the output empty, so
    // that a failure does not look like "no arrays".
    if (const auto text = root_.readFile(path))
        result.output = *text;
    else if (!root_.exists(path))
        // The md driver is not loaded, so there is no md array: what the kernel shows then.
        result.output = QByteArrayLiteral("Personalities : \nunused devices: <none>\n");
    return result;
}

QString LinuxRaid::tool(const QString &name) const
{
    // Under another root the files describe a fake tree, while a tool would report on the real
    // machine; no path is given, so no tool runs.
    if (!root_.root().isEmpty())
        return {};
    // The folders are tried in this order and PATH is not consulted, so the result does not depend
    // on the environment of the process.
    for (const char *folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/", "/usr/local/sbin/"}) {
        const QString path = QString::fromLatin1(folder) + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

RaidToolResult LinuxRaid::run(const QStringList &command, double limitSeconds) const
{
    // present tells a tool that was found from the default result the callers return when there is
    // nothing to run; launched tells a failed start from a tool that ran and reported an error.
    RaidToolResult result;
    result.present = true;
    Process process;
    // Warnings of the tool must not end up within the text that is parsed, such as the JSON of
    // lvs.
    process.setStandardError(Process::StandardError::Separate);
    process.setOutputLimit(4 << 20);
    if (!process.start(command)) {
        result.launched = false;
        result.errorOutput = process.errorString().toUtf8();
        return result;
    }
    result.timedOut = process.waitUntilExitWithTimeout(limitSeconds);
    result.output = process.readAll();
    result.errorOutput = process.readAllStandardError();
    // A process without an exit status gets -1, which cannot be taken for the 0 of success.
    result.exitStatus = process.exitStatus().value_or(-1);
    return result;
}

// Describes the Btrfs file systems that list at least two devices in sysfs. The sysfs part is
// there without root; mount point, degraded flag and the tool's reports are added only as far as
// they can be had, and stay at their defaults otherwise. limitSeconds holds for each run of the
// tool: two mounted sets mean four runs, each with the whole limit.
QList<parsers::BtrfsFacts> LinuxRaid::btrfsFilesystems(double limitSeconds)
{
    QList<parsers::BtrfsFacts> filesystems;
    const QString base = QStringLiteral("/sys/fs/btrfs/");
    QList<MountEntry> mounts;
    bool mountsRead = false;
    // The tool's answers need root (CAP_SYS_ADMIN); without it sysfs alone tells.
    const QString btrfs = geteuid() == 0 ? tool(QStringLiteral("btrfs")) : QString();
    for (const QString &uuid : root_.list(base)) {
        const QString folder = base + uuid;
        QStringList devids = root_.list(folder + QStringLiteral("/devinfo"));
        if (devids.size() < 2)
            continue; // "features", or a file system on one device: no set
        // Sorted as numbers, since as text device 10 would come before device 2.
        std::sort(devids.begin(), devids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        parsers::BtrfsFacts fs;
        fs.uuid = uuid;
        fs.label = root_.readValue(folder + QStringLiteral("/label")).value_or(QString());
        for (const QString &devid : devids) {
            parsers::BtrfsFacts::Device d;
            d.devid = devid.toInt();
            const QString info = folder + QStringLiteral("/devinfo/") + devid;
            // Only a value of "1" marks a device as missing; where the attribute cannot be read,
            // the device counts as present.
            d.missing = root_.readValue(info + QStringLiteral("/missing")).value_or(QString()) == QLatin1String("1");
            d.errorStats = root_.readFile(info + QStringLiteral("/error_stats"), 4096).value_or(QByteArray());
            fs.devices.append(d);
        }
        fs.blockDevices = root_.list(folder + QStringLiteral("/devices"));
        static const QStringList profiles{QStringLiteral("raid1"),   QStringLiteral("raid1c3"), QStringLiteral("raid1c4"),
                                          QStringLiteral("raid10"),  QStringLiteral("raid5"),   QStringLiteral("raid6"),
                                          QStringLiteral("raid0"),   QStringLiteral("dup"),     QStringLiteral("single")};
        QStringList data;
        // The folder also holds counters, so only names of known profiles are taken. While data is
        // converted from one profile to another there can be two, which gives a text such as
        // "raid1+single".
        for (const QString &name : root_.list(folder + QStringLiteral("/allocation/data")))
            if (profiles.contains(name))
                data.append(name);
        fs.dataProfile = data.join(u'+');

        // The mount table is read at most once per call, and not at all when no file system gets
        // past the device count above.
        if (!mountsRead) {
            mounts = parseMountInfo(root_.readFile(QStringLiteral("/proc/self/mountinfo")).value_or(QByteArray()));
            mountsRead = true;
        }
        for (const MountEntry &m : mounts) {
            if (m.fileSystemType != QLatin1String("btrfs"))
                continue;
            // The mount table names just one member as the source, and it may be any of them, so
            // the source is reduced to its kernel name and looked up among all members.
            const QString source = memberKernelName(m.source);
            if (source.isEmpty() || !fs.blockDevices.contains(source))
                continue;
            fs.mountPoint = m.mountPoint;
            // Split at the commas so that "degraded" matches as a whole option, not as part of
            // another one.
            fs.mountedDegraded = m.superOptions.split(u',').contains(QStringLiteral("degraded"));
            break;
        }
        // The tool is asked by mount point, so a file system that is not mounted keeps only its
        // sysfs facts. Output of a failed run is dropped.
        if (!btrfs.isEmpty() && !fs.mountPoint.isEmpty()) {
            const RaidToolResult stats = run({btrfs, QStringLiteral("device"), QStringLiteral("stats"), fs.mountPoint}, limitSeconds);
            if (stats.succeeded())
                fs.deviceStats = stats.output;
            const RaidToolResult scrub = run({btrfs, QStringLiteral("scrub"), QStringLiteral("status"), fs.mountPoint}, limitSeconds);
            if (scrub.succeeded())
                fs.scrubStatus = scrub.output;
        }
        filesystems.append(fs);
    }
    return filesystems;
}

RaidToolResult LinuxRaid::lvmReport(double limitSeconds)
{
    // A RAID volume that is active has its images in device-mapper.
    bool images = false;
    for (const QString &block : root_.list(QStringLiteral("/sys/block"))) {
        if (!block.startsWith(QLatin1String("dm-")))
            continue;
        const QString name = root_.readValue(QStringLiteral("/sys/block/%1/dm/name").arg(block)).value_or(QString());
        // LVM names the hidden parts of a RAID volume with "_rimage_" and those of an older mirror
        // with "_mimage_", such as "vg-root_rimage_0". One is enough to make asking lvs
        // worthwhile.
        if (name.contains(QLatin1String("_rimage_")) || name.contains(QLatin1String("_mimage_"))) {
            images = true;
            break;
        }
    }
    const QString lvs = images ? tool(QStringLiteral("lvs")) : QString();
    if (lvs.isEmpty())
        return {};
    // With -a the report includes the hidden image volumes too, not only the volumes they make up.
    return run({lvs, QStringLiteral("--reportformat"), QStringLiteral("json"), QStringLiteral("-a"), QStringLiteral("-o"),
                QStringLiteral("lv_name,vg_name,lv_parent,segtype,lv_attr,lv_health_status,raid_sync_action,raid_mismatch_count,"
                               "copy_percent,devices")},
               limitSeconds);
}

RaidToolResult LinuxRaid::zpoolStatus(double limitSeconds)
{
    const QString zpool = root_.exists(QStringLiteral("/sys/module/zfs")) ? tool(QStringLiteral("zpool")) : QString();
    if (zpool.isEmpty())
        return {};
    RaidToolResult result = run({zpool, QStringLiteral("status"), QStringLiteral("-p")}, limitSeconds);
    // Asked again only after a failure that printed nothing. A run that timed out is not repeated,
    // as it could use up the limit a second time, and a failure with output keeps that output.
    if (result.present && !result.timedOut && result.exitStatus != 0 && result.output.isEmpty())
        // An old zpool without -p.
        result = run({zpool, QStringLiteral("status")}, limitSeconds);
    return result;
}

// Gives the kernel name of a set's member, such as "sdb1" for a by-id link that leads to
// /dev/sdb1. A path is tried as it stands, a bare name in each of the usual link folders in turn.
// A name is returned only if /sys/class/block has it, so empty means that no such block device is
// there now; a "devid N" placeholder is no name and gives empty at once.
QString LinuxRaid::memberKernelName(const QString &memberName) const
{
    if (memberName.isEmpty() || memberName.startsWith(QLatin1String("devid ")))
        return {};
    QStringList candidates;
    if (memberName.startsWith(u'/'))
        candidates.append(memberName);
    else
        for (const char *folder : {"/dev/disk/by-id/", "/dev/disk/by-path/", "/dev/disk/by-partuuid/", "/dev/disk/by-uuid/",
                                   "/dev/mapper/", "/dev/"})
            candidates.append(QString::fromLatin1(folder) + memberName);
    for (const QString &candidate : candidates) {
        const QString resolved = root_.resolve(candidate);
        if (resolved.isEmpty())
            continue;
        const QString name = resolved.section(u'/', -1);
        if (root_.exists(QStringLiteral("/sys/class/block/") + name))
            return name;
    }
    // A device that is gone is still known by its kernel name.
    const QString name = memberName.section(u'/', -1);
    return root_.exists(QStringLiteral("/sys/class/block/") + name) ? name : QString();
}

} // namespace tq::lnx
