/*
 * Measures the free space of the boot volume or of the mounted local volumes, and reports those
 * that fall below a threshold in percent or gigabytes. A run picks its paths by the
 * `diskspace_checkanydisk` setting, filtering mounted volumes by Mac or Linux rules, then measures
 * each path in one loop. That loop feeds the history, the problem list and the running totals from
 * which the result, detail and tooltip texts are built. Settings are read afresh during the run,
 * so the keys and default values registered in the description at the end must match those the
 * check reads.
 */
#include "checks/DiskSpaceCheck.h"

#include "checks/CheckSupport.h"
#include "core/Readings.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QSet>

namespace {

// Entries must be lower case, because both volume filters lower the file system type before they
// look it up.
const QSet<QString> kMacNetworkTypes{QStringLiteral("nfs"), QStringLiteral("afpfs"), QStringLiteral("smbfs")};
// Linux backends list only block-device file systems; these would be mounts of a remote share
// that a backend still described with a device.
const QSet<QString> kLinuxNetworkTypes{QStringLiteral("nfs"),       QStringLiteral("nfs4"),  QStringLiteral("cifs"),
                                       QStringLiteral("smb3"),      QStringLiteral("smbfs"), QStringLiteral("afpfs"),
                                       QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),   QStringLiteral("ceph"),
                                       QStringLiteral("glusterfs")};
// Compared exactly, case included. On a Mac layout a protocol that is not listed here keeps its
// volume out of the check.
const QSet<QString> kKnownProtocols{QStringLiteral("Secure Digital"), QStringLiteral("FireWire"), QStringLiteral("PCI-Express"),
                                    QStringLiteral("USB"),            QStringLiteral("SATA"),     QStringLiteral("PCI")};

// A single-precision number as the platform writes one by default: seven significant digits,
// without trailing zeros ("9.9", "4.99", "4.199094").
QString floatText(float value)
{
    // Widening to double exposes the float's rounding error: 9.9f becomes 9.8999996..., and seven
    // digits bring it back to "9.9".
    return QString::number(double(value), 'g', 7);
}

// The tests on the volume's own fields come first, and the device is described only for volumes
// that pass them. A volume whose device cannot be named or described is kept, so missing
// information leads to a measurement rather than a silent gap.
bool keepMacVolume(const tq::Volume &volume)
{
    const QString &path = volume.path;
    if (path != QLatin1String("/") && !path.startsWith(QLatin1String("/Volumes/")))
        return false;
    // These mounts lie under "/Volumes/" and would pass the test above. The snapshots are matched
    // by prefix, so that any suffix after the name is covered too.
    if (path == QLatin1String("/Volumes/MobileBackups") || path.startsWith(QLatin1String("/Volumes/com.apple.TimeMachine.localsnapshots")))
        return false;
    if (volume.removable)
        return false;
    if (kMacNetworkTypes.contains(volume.fileSystemType.toLower()))
        return false;
    if (path.isEmpty())
        return true;
    // Without a disk behind the path (or its description) the volume is measured.
    if (volume.deviceName.isEmpty())
        return true;
    const auto description = tq::platform().volumes().describeDevice(volume.deviceName);
    if (!description)
        return true;
    const QString &protocol = description->deviceProtocol;
    // Null and empty differ here: a null protocol drops the volume at once, while an empty but
    // non-null one matches no known name and ends in the logged case below.
    if (protocol.isNull())
        return false;
    if (protocol == QLatin1String("Virtual Interface"))
        return false;
    if (kKnownProtocols.contains(protocol))
        return true;
    // The volume is left out, but its protocol is kept in a setting. There is one slot, so a later
    // unknown protocol overwrites an earlier one.
    tq_log_level(kLogNotice, "Disk-Space check: disk with path %@ connected with unknown protocol %@\n", path, protocol);
    setDefaultString(QStringLiteral("debugUnknownDiskSpaceProtocols"), protocol);
    return false;
}

// Linux: block-device file systems wherever they are mounted, on any bus (virtio and SAS
// disks are the real disks of many machines); never removable media, never a network share,
// never an image or memory (loop, zram, nbd: no bus, nothing but the image behind).
bool keepLinuxVolume(const tq::Volume &volume)
{
    if (volume.removable)
        return false;
    if (kLinuxNetworkTypes.contains(volume.fileSystemType.toLower()))
        return false;
    // The opposite of the Mac rule: a file system without a device behind it is not measured.
    if (volume.deviceName.isEmpty())
        return false;
    const auto description = tq::platform().volumes().describeDevice(volume.deviceName);
    // A device that is named but cannot be described still counts as a disk.
    if (!description)
        return true;
    // md, device-mapper and btrfs pools name no bus of their own; over internal disks they
    // are kept, an image (ejectable, no disk behind) is not.
    if (description->deviceProtocol.isEmpty())
        return !volume.ejectable;
    // Any bus that has a name is accepted, so a new kind of bus needs no list to be extended.
    return true;
}

} // namespace

// Returns an empty list both when the platform cannot list its volumes and when the filter keeps
// none. The check then measures nothing and says so in its detail text.
QStringList DiskSpaceCheck::localVolumes()
{
    QStringList paths;
    const auto volumes = tq::platform().volumes().mountedVolumes();
    if (!volumes)
        return paths;
    const bool mac = checks::machineConventions() == checks::MachineConventions::Mac;
    for (const tq::Volume &volume : *volumes)
        if (mac ? keepMacVolume(volume) : keepLinuxVolume(volume))
            paths.append(volume.path);
    return paths;
}

void DiskSpaceCheck::check(const CheckTrigger &)
{
    const QString modeKey = QStringLiteral("diskspace_checkanydisk");
    // Mode 0 takes "/" directly, without listing or filtering volumes. Modes 1 and 2 share the
    // filtered list, and mode 2 also applies the exclude list in the loop.
    const QStringList paths = defaultInt(modeKey) == 0 ? QStringList{QStringLiteral("/")} : localVolumes();

    int problemCount = 0;
    int measuredCount = 0;
    // A start value above any percentage, so the first measured volume replaces it. It may be
    // shown only when something was measured; a problem implies that, since both counters grow in
    // the same pass.
    float lowestPercent = 666.0f;
    QString problemLines;
    tq::Volumes &volumes = tq::platform().volumes();
    QList<readings::Volume> measured;

    for (const QString &path : paths) {
        const qint64 mode = defaultInt(modeKey);
        if (mode == 2) {
            // Exclusions are stored without the Mac mount folder: "/Volumes/Data" is looked up as
            // "Data", while "/" and a Linux path such as "/mnt/data" are looked up in full.
            const QString bare = QString(path).remove(QStringLiteral("/Volumes/"));
            if (checks::stringList(defaultArray(QStringLiteral("diskspace_exclude_list"))).contains(bare))
                continue;
        }
        const tq::VolumeCapacity capacity = volumes.capacity(path);
        // Also keeps a zero capacity from becoming the divisor of the percentage below. A volume
        // skipped here counts neither as measured nor as a problem.
        if (!capacity.ok || !(capacity.totalBytes > 0)) {
            // A volume that went away between listing and measuring ends up here too.
            const QString description = capacity.ok ? QStringLiteral("the volume reports no capacity") : capacity.errorDescription;
            tq_log_level(kLogError, "Error: problem retrieving free Disk Space for path %@: %@\n%@", path, description,
                         capacity.errorDetails);
            continue;
        }
        const QString name = volumes.displayName(path);
        // A full file system is the problem this check is for; only placeholder volumes are left out.
        if (capacity.availableBytes < 1 && !capacity.full) {
            // These names only silence the log line; a volume with nothing available that is not
            // marked full is skipped whatever its name.
            static const QStringList pseudoVolumes{QStringLiteral("Recovery HD"), QStringLiteral("Recovery"), QStringLiteral("Preboot"),
                                                   QStringLiteral("VM")};
            if (!pseudoVolumes.contains(name))
                tq_log_level(kLogNotice,
                             "Disk-Space check: ignoring disk %@ because it has exactly 0 bytes free, which indicates it probably is not a real disk\n",
                             path);
            continue;
        }
        const float percent = float(capacity.availableBytes / capacity.totalBytes * 100.0);
        // Decimal gigabytes: 4,990,000,000 bytes are 4.99, not the 4.65 that units of 1024³ would
        // give.
        const double gigabytes = capacity.availableBytes / 1000000000.0;
        // Recorded before the threshold is tested, so healthy volumes have a history too, and in
        // percent even when the threshold is in gigabytes, as the history kind's label promises.
        checks::recordHistoryValue(kCheckDiskSpace, name, percent);
        measured.append({path, name, double(capacity.availableBytes), double(capacity.totalBytes)});

        // One number serves both units. With 0.5, a 2 TB volume with 8 GB free (0.4 percent) is a
        // problem in percent but not in gigabytes. The comparisons are strict, so a value exactly
        // at the threshold passes.
        const float threshold = defaultFloat(QStringLiteral("diskspace_threshold"));
        if (defaultInt(QStringLiteral("diskspacecheck_useabsolute")) == 0) {
            if (threshold > percent) {
                tq_log_level(kLogError, "Disk-Space check: ERROR! Disk %@ has only %.2f%% space free.", name, percent);
                problemLines += makeString("%@ (%.2f%% space free)\n", name, percent);
                ++problemCount;
                // The keys are placeholders for message texts; the default notification text uses
                // %D for the volume and %S for the measured value.
                addProblem({{QStringLiteral("%D"), name}, {QStringLiteral("%C"), QStringLiteral("Disk-Space")},
                            {QStringLiteral("%S"), floatText(percent)}, {QStringLiteral("%F"), QString()}});
            }
        } else {
            const float freeGB = float(gigabytes);
            if (threshold > freeGB) {
                tq_log_level(kLogError, "Disk-Space check: ERROR! Disk %@ has only %.2f GB space free.", name, freeGB);
                problemLines += makeString("%@ (%.2f GB space free)\n", name, freeGB);
                ++problemCount;
                addProblem({{QStringLiteral("%D"), name}, {QStringLiteral("%C"), QStringLiteral("Disk-Space")},
                            {QStringLiteral("%S"), floatText(freeGB)}, {QStringLiteral("%F"), QString()}});
            }
        }
        ++measuredCount;
        lowestPercent = qMin(lowestPercent, percent);
    }

    // Replaces the board's whole list once, after the loop, so volumes that were skipped or have
    // gone since the last run disappear from it.
    readings::update([&measured](readings::Board &board) { board.volumes = measured; });
    setLastcheckText(lastCheckTextNow());
    const bool bootOnly = defaultInt(modeKey) == 0;
    if (problemCount > 0) {
        setResultText(bootOnly ? tq::localized(QStringLiteral("Disk-Space check discovered a problem on the boot volume!"))
                               : makeLocalizedString("Disk-Space check discovered problems on %i of %i checked volume(s)!", problemCount,
                                                     measuredCount));
        setDetailText(bootOnly ? makeLocalizedString("Disk-Space check discovered the boot volume has only %.2f%% space free.", lowestPercent)
                               : makeLocalizedString("Disk-Space check %i problematic volume: \n%@", problemCount, problemLines));
        setTooltipText(makeLocalizedString("Disk-Space check (%@): ERROR: %i of %i volume(s) below minimum space", checks::shortTimeNow(),
                                           problemCount, int(paths.size())));
        setStatusWithImage(kStatusError);
    } else {
        // Reached also when no volume was measured, which is why the detail text below
        // distinguishes the two cases.
        setResultText(bootOnly ? tq::localized(QStringLiteral("Disk-Space check did not find a problem on the boot volume."))
                               : makeLocalizedString("Disk-Space check did not find any problems on all %i checked volume(s).", measuredCount));
        setStatusWithImage(kStatusOK);
        setTooltipText(makeLocalizedString("Disk-Space check (%@): all %i volume(s) O.K.", checks::shortTimeNow(), measuredCount));
        if (measuredCount > 0) {
            setDetailText(makeLocalizedString("Disk-Space check found that checked volume(s) have at least %.2f%% space free.", lowestPercent));
            tq_log_level(kLogNotice, "Disk-Space check: O.K. - %li checked volume(s) have at least %.2f%% space free.", long(measuredCount),
                         lowestPercent);
        } else {
            // Nothing measured: the running minimum still holds its start value, which is no
            // free space of any volume.
            setDetailText(tq::localized(QStringLiteral("Disk-Space check found no volume to measure.")));
            tq_log_level(kLogNotice, "Disk-Space check: O.K. - no volume could be measured.");
        }
    }
    // Counts completed runs whatever their outcome, under the key that the description lists among
    // its counters.
    checks::incrementCounter(QStringLiteral("diskspace_count"));
}

// Ties the check to its settings, history kind, counter and factory. Keys are repeated here as
// plain strings, so renaming one means changing it in the check as well.
CheckDescription DiskSpaceCheck::describe()
{
    CheckDescription d;
    d.name = "diskspace";
    d.className = "DiskSpaceCheck";
    d.printableName = VG_TR_NOOP("Disk-Space");
    d.enabled = false;
    d.intervalMinutes = 10;
    // A function rather than a ready map, so the notification text is translated when the defaults
    // are requested, not when the description is built.
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("diskspace_threshold"), 0.5},
            // 0: the threshold is in percent of the capacity, 1: in gigabytes.
            {QStringLiteral("diskspacecheck_useabsolute"), qlonglong(0)},
            {QStringLiteral("diskspace_checkanydisk"), qlonglong(0)},
            {QStringLiteral("diskspace_exclude_list"), QVariantList()},
            {QStringLiteral("diskspace_notification_text"),
             tq::localized(QStringLiteral("Vigilon has detected that the free space on the disk %D has fallen below the specified "
                                          "threshold (%S percent free)."))},
        };
    };
    // The position of a choice is the value stored: 0, 1 and 2 for the volumes checked, 0 and 1
    // for the unit. Reordering them would change what saved settings mean to the check.
    d.options = {
        {.kind = CheckOption::Decimal, .key = "diskspace_threshold", .label = VG_TR_NOOP("Minimum free space"),
         .rowLabel = VG_TR_NOOP("Warn below:"), .min = 0, .max = 1000000, .unitKey = "diskspacecheck_useabsolute",
         .unitLabel = VG_TR_NOOP("Unit of the minimum free space"), .unitChoices = {VG_TR_NOOP("percent"), VG_TR_NOOP("gigabytes")}},
        {.kind = CheckOption::Choice, .key = "diskspace_checkanydisk", .label = VG_TR_NOOP("Volumes checked"), .rowLabel = VG_TR_NOOP("Check:"),
         .choices = {VG_TR_NOOP("the system volume"), VG_TR_NOOP("every local volume"), VG_TR_NOOP("every local volume except those left out")}},
        {.kind = CheckOption::Exclusions, .key = "diskspace_exclude_list", .label = VG_TR_NOOP("Volumes the disk-space check leaves out"),
         .candidates = CheckOption::Volumes},
    };
    d.historyKinds = {{kCheckDiskSpace, "kCheckDiskSpace", VG_TR_NOOP("Disk space (percent free)")}};
    d.counters = {{"diskspace_count", VG_TR_NOOP("  %li Disk-Space checks\n")}};
    d.texts = {{"diskspace_notification_text", VG_TR_NOOP("Disk-space message")}};
    d.diagRuns = {{.name = "diskspace"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<DiskSpaceCheck>()); };
    return d;
}
