/*
 * Turns a caller's device name and arguments into a Verdict, and an allowed verdict into the drive
 * tool's command line. Both kinds of request go through judgeDevice, which checks the spelling of
 * the name before looking it up in the block scan; a drive-tool run must first match a known use.
 * Nothing here opens a device: the caller opens the node, passes its mode and number to
 * isJudgedDevice, and only then builds the command with that descriptor.
 */
#include "helper/HelperRules.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tq::helper {

namespace {

Verdict refuse(const QString &reason)
{
    Verdict verdict;
    verdict.reason = reason;
    return verdict;
}

// Kernel names of whole disks are short and plain: "sda", "nvme0n1", "vdb", "hdc".
bool plainName(const QString &name)
{
    // The empty test must come first, since at(0) needs a character. The 0x7f limits are needed
    // because isLower and isDigit also accept letters and digits of other scripts. "sda1" passes
    // here; it takes the scan's kind to refuse it as a partition.
    if (name.isEmpty() || name.size() > 32 || !name.at(0).isLower() || name.at(0).unicode() > 0x7f)
        return false;
    for (const QChar c : name)
        if (c.unicode() > 0x7f || !(c.isLower() || c.isDigit()))
            return false;
    return true;
}


} // namespace

Verdict judgeDevice(const QString &device, const lnx::BlockScan &blocks)
{
    QString name = device;
    if (name.startsWith(QLatin1Char('/'))) {
        if (!name.startsWith(QLatin1String("/dev/")))
            return refuse(QStringLiteral("'%1' is not a device under /dev").arg(device));
        // Drops the five characters of "/dev/". A deeper path such as "/dev/mapper/x" leaves
        // "mapper/x", which plainName refuses for its slash.
        name = name.mid(5);
    }
    if (!plainName(name))
        return refuse(QStringLiteral("'%1' is not the name of a whole disk").arg(device));
    const lnx::BlockDevice *found = blocks.find(name);
    if (!found)
        return refuse(QStringLiteral("%1 is not a block device of this machine").arg(name));
    if (found->kind == lnx::BlockDevice::Kind::Partition)
        return refuse(QStringLiteral("%1 is a partition, not a whole disk").arg(name));
    if (found->kind == lnx::BlockDevice::Kind::Logical || found->driver != lnx::BlockDevice::Driver::None)
        return refuse(QStringLiteral("%1 is a logical device, not a drive").arg(name));
    if (found->optical)
        return refuse(QStringLiteral("%1 is an optical drive").arg(name));
    if (found->removableMedia)
        return refuse(QStringLiteral("%1 has removable media").arg(name));
    // isJudgedDevice compares against this number, so a verdict without one could never be matched
    // to an opened node.
    if (found->deviceNumber.isEmpty())
        return refuse(QStringLiteral("%1 has no device number").arg(name));

    Verdict verdict;
    verdict.allowed = true;
    verdict.kernelName = name;
    verdict.devicePath = QStringLiteral("/dev/") + name;
    verdict.deviceNumber = found->deviceNumber;
    verdict.ata = found->ata;
    verdict.nvme = found->nvme;
    verdict.action = QString::fromLatin1(kActionRead);
    return verdict;
}

Verdict judgeStatusQuery(const QString &device, const lnx::BlockScan &blocks)
{
    return judgeDevice(device, blocks);
}

Verdict judgeDriveTool(const QString &device, const QStringList &useArguments, const lnx::BlockScan &blocks)
{
    // Exactly the application's own uses, from the table it runs the tool by.
    const DriveToolUseSpec *match = nullptr;
    // List equality: the same arguments in the same order, with nothing added or left out.
    for (const DriveToolUseSpec &use : driveToolUses())
        if (use.arguments == useArguments)
            match = &use;
    if (!match)
        return refuse(QStringLiteral("the arguments '%1' are not a use of the drive tool that is served").arg(useArguments.join(u' ')));
    Verdict verdict = judgeDevice(device, blocks);
    if (!verdict.allowed)
        return verdict;
    verdict.useArguments = useArguments;
    // Replaces the read action that judgeDevice set, so a self-test asks for its own permission.
    verdict.action = QString::fromLatin1(match->startsSelfTest ? kActionSelfTest : kActionRead);
    return verdict;
}

bool isJudgedDevice(const Verdict &verdict, mode_t mode, dev_t rdev)
{
    if (!verdict.allowed || !S_ISBLK(mode))
        return false;
    // rdev is the device the node stands for, not the file system holding it; major 8, minor 0
    // gives "8:0".
    return verdict.deviceNumber == QStringLiteral("%1:%2").arg(major(rdev)).arg(minor(rdev));
}

QStringList driveToolCommand(const Verdict &verdict, const QString &executable, const QString &driveDatabase,
                             const QStringList &addedDatabases, int fd)
{
    // NVMe is tested before ATA, and a disk flagged as neither is addressed as SCSI.
    const QString type = verdict.nvme ? QStringLiteral("nvme") : verdict.ata ? QStringLiteral("sat") : QStringLiteral("scsi");
    QStringList command{executable, QStringLiteral("--tolerance=permissive"), QStringLiteral("--drivedb=") + driveDatabase};
    for (const QString &added : addedDatabases)
        command.append(QStringLiteral("--drivedb=+") + added);
    command += {QStringLiteral("--smart=on"), QStringLiteral("-d"), type};
    command += verdict.useArguments;
    // /proc/self is resolved by the tool's own process, so fd must be open there under the same
    // number.
    command.append(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return command;
}

} // namespace tq::helper
