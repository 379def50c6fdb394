// Disk numbers and the device paths that belong to them. Inside the application every
// physical disk has a number N and its devices are named diskN and diskNsM; what a person
// sees and what the tools are given are the machine's own paths.
#pragma once

#include <QString>

#include <optional>

namespace tq {

class DiskNames {
public:
    virtual ~DiskNames() = default;
    // The device path shown for disk N: "/dev/disk2" on the simulated machine, "/dev/sda" or
    // "/dev/nvme0n1" on Linux; empty when there is no such disk.
    virtual QString devicePathForDisk(int diskNumber) const = 0;
    // The device argument the drive tool gets for disk N ("disk2", "/dev/sda").
    virtual QString driveToolDevice(int diskNumber) const = 0;
    // The disk number of a kernel device name as it appears in kernel log lines ("sda",
    // "sda2", "nvme0n1", "dm-0", "disk2s1"); none when it belongs to no known disk.
    virtual std::optional<int> diskNumberForKernelName(const QString &kernelName) const = 0;
    // How a person knows the device the application names diskN or diskNsM: the name itself on
    // the simulated machine, the kernel's name ("sdc1", "nvme0n1p2") on Linux.
    virtual QString displayNameForDevice(const QString &deviceName) const { return deviceName; }
};

} // namespace tq
