/*
 * Puts the Linux implementations behind the interfaces of Platform. One Parts object owns them
 * all, and the accessors hand out references into it, so these are valid only as long as the
 * LinuxMachine. Volumes, device tree and disk names are one LinuxStorage and so share one
 * snapshot. Whether drives are reached directly or through the helper is settled once, at
 * construction. The watcher is built with the rest but does nothing until startEvents().
 */
#include "platform/linux/LinuxMachine.h"

#include "platform/linux/DriveDatabase.h"
#include "platform/linux/HelperClient.h"
#include "platform/linux/LinuxEvents.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxRaid.h"
#include "platform/linux/LinuxSmart.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/LinuxSystemLog.h"

#include <QFileInfo>

namespace tq {

namespace {

// smartctl of the system (Debian's smartmontools), with the drive database it reads by itself.
class SystemDriveTool final : public DriveTool {
public:
    DriveToolLocation location() const override
    {
        // The first path is filled in before the search, so the location names a program even when
        // no candidate is executable; starting it then fails, rather than an empty path being
        // passed on.
        DriveToolLocation location;
        location.executable = QStringLiteral("/usr/sbin/smartctl");
        for (const char *candidate : {"/usr/sbin/smartctl", "/usr/local/sbin/smartctl", "/sbin/smartctl", "/usr/bin/smartctl"})
            if (QFileInfo(QLatin1String(candidate)).isExecutable()) {
                location.executable = QLatin1String(candidate);
                break;
            }
        location.driveDatabase = systemDriveDatabase();
        location.addedDatabases = localDriveDatabases();
        // The tool runs in the folder of its drive database, or in "/" when that folder does not
        // exist, because a process cannot be started in a missing directory.
        location.workingDirectory = QFileInfo(location.driveDatabase).absolutePath();
        if (!QFileInfo(location.workingDirectory).isDir())
            location.workingDirectory = QStringLiteral("/");
        return location;
    }

    bool delegated() const override { return throughHelper; }
    DriveToolDelegatedRun runDelegated(const QString &device, DriveToolUse use) override
    {
        return lnx::runDriveToolThroughHelper(device, use);
    }

    bool throughHelper = false;
};

} // namespace

// The order of the members matters: they are constructed from top to bottom and destroyed in
// reverse. storage stands before the pass-throughs and the watcher that are built on it, and
// events before watcher, which keeps references to both.
struct LinuxMachine::Parts {
    Parts(const QString &root, lnx::ChannelOpener opener, bool throughHelper)
        : storage(lnx::SysRoot(root)), smart(storage, std::move(opener)), helperSmart(storage), power(lnx::SysRoot(root)),
          network(lnx::SysRoot(root)), host(lnx::SysRoot(root)), systemLog(lnx::SysRoot(root)), raid(lnx::SysRoot(root)),
          watcher(storage, events)
    {
        // This one flag steers both the drive tool (delegated()) and the choice in
        // LinuxMachine::smart(), so the two take the same way to a drive.
        driveTool.throughHelper = throughHelper;
    }
    lnx::LinuxStorage storage;
    lnx::LinuxSmartPassThrough smart;
    lnx::HelperSmartPassThrough helperSmart;
    lnx::LinuxPower power;
    lnx::LinuxNetwork network;
    lnx::LinuxHostFacts host;
    lnx::LinuxSystemLog systemLog;
    lnx::LinuxRaid raid;
    SystemDriveTool driveTool;
    Events events;
    lnx::LinuxEvents watcher;
};

// The machine itself, without the privilege for the drives: the helper does what needs it.
LinuxMachine::LinuxMachine(const QString &root)
    : d(std::make_unique<Parts>(root, lnx::openDeviceNode, lnx::SysRoot(root).root().isEmpty() && !lnx::hasDirectDriveAccess()))
{
}
// With an opener of its own the machine does not use the helper, whatever the privileges of the
// process; otherwise smart() would bypass the opener.
LinuxMachine::LinuxMachine(const QString &root, lnx::ChannelOpener opener) : d(std::make_unique<Parts>(root, std::move(opener), false)) {}
LinuxMachine::~LinuxMachine() = default;

Volumes &LinuxMachine::volumes() { return d->storage; }
DeviceTree &LinuxMachine::deviceTree() { return d->storage; }
SmartPassThrough &LinuxMachine::smart()
{
    if (d->driveTool.throughHelper)
        return d->helperSmart;
    return d->smart;
}
PowerSources &LinuxMachine::power() { return d->power; }
NetworkInterfaces &LinuxMachine::network() { return d->network; }
HostFacts &LinuxMachine::host() { return d->host; }
DiskNames &LinuxMachine::diskNames() { return d->storage; }
SystemLog &LinuxMachine::systemLog() { return d->systemLog; }
RaidListing &LinuxMachine::raid() { return d->raid; }
DriveTool &LinuxMachine::driveTool() { return d->driveTool; }
Events &LinuxMachine::events() { return d->events; }
lnx::LinuxStorage &LinuxMachine::storage() { return d->storage; }

void LinuxMachine::startEvents()
{
    // Started without an argument, so the fallback poll of the mount table runs at the default of
    // 2 seconds.
    d->watcher.start();
}

} // namespace tq
