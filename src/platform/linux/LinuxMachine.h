// The real Linux machine: volumes and devices from /proc/self/mountinfo, sysfs and the udev
// database, the S.M.A.R.T. pass-through through SG_IO and the NVMe admin ioctl, power, network
// and host facts, the syslog file or the journal, md RAID from /proc/mdstat, smartctl as the
// drive tool, and mount, sleep and wake events.
//
// Everything below /sys, /proc, /dev, /run/udev and /var/log is read under a root folder: "/"
// on the machine itself, a small fake tree in tests.
#pragma once

#include "platform/Platform.h"

#include <functional>
#include <memory>

namespace tq {

namespace lnx {
class LinuxStorage;
class DeviceChannel;
// Opens a device node for the pass-through; null with *errnoValue set when it cannot.
using ChannelOpener = std::function<std::unique_ptr<DeviceChannel>(const QString &path, int *errnoValue)>;
} // namespace lnx

class LinuxMachine final : public Platform {
public:
    explicit LinuxMachine(const QString &root = QStringLiteral("/"));
    // Tests: device nodes opened through opener instead of open(2) and the ioctls.
    LinuxMachine(const QString &root, lnx::ChannelOpener opener);
    ~LinuxMachine() override;

    Volumes &volumes() override;
    DeviceTree &deviceTree() override;
    SmartPassThrough &smart() override;
    PowerSources &power() override;
    NetworkInterfaces &network() override;
    HostFacts &host() override;
    DiskNames &diskNames() override;
    SystemLog &systemLog() override;
    RaidListing &raid() override;
    DriveTool &driveTool() override;
    Events &events() override;

    // Starts watching for mounts (polling the mount table) and for sleep and wake (D-Bus). On
    // the main thread, once the main loop exists; without it no events come.
    void startEvents();

    lnx::LinuxStorage &storage();

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace tq
