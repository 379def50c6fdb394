// The S.M.A.R.T. pass-through of a Linux machine: ATA commands through SG_IO (ATA PASS-THROUGH
// (16)), the NVMe health log through NVME_IOCTL_ADMIN_CMD, both on the whole disk's device node.
//
// A drive is treated with care: an optical drive never gets ATA commands; a drive in standby
// (CHECK POWER MODE) or runtime-suspended by the kernel is not woken up, its status stays
// unknown; what the drive's S.M.A.R.T. settings were is read from IDENTIFY DEVICE so that the
// caller can leave them as it found them. Both ioctls need privileges (CAP_SYS_RAWIO for ATA
// pass-through, CAP_SYS_ADMIN for NVMe admin commands, and read access to the node): a refusal
// is logged once per query with how to grant access.
#pragma once

#include "platform/SmartPassThrough.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/PassThroughCodec.h"

#include <functional>
#include <span>

namespace tq::lnx {

// A drive in standby or suspended: not asked, so as not to wake it.
using tq::kSmartDriveAsleep;

// The transport to one opened device node.
class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;
    // One ATA PASS-THROUGH (16) command through SG_IO; dataIn empty for a non-data command.
    // outcome.sense points into senseBuffer.
    virtual SgIoOutcome execute(const Cdb16 &cdb, std::span<std::uint8_t> dataIn, std::span<std::uint8_t> senseBuffer) = 0;
    // One NVMe admin command: the ioctl's return value; *errnoValue set when it is negative.
    virtual int nvmeAdmin(nvme_passthru_cmd &command, int *errnoValue) = 0;
    // The namespace id of the node (NVME_IOCTL_ID); negative when unknown.
    virtual int nvmeNamespaceId() = 0;
};

// Opens a device node (its path on disk); null with *errnoValue set when it cannot be opened.
using ChannelOpener = std::function<std::unique_ptr<DeviceChannel>(const QString &path, int *errnoValue)>;
// The real one: open(2) read-only, SG_IO and the NVMe ioctls.
std::unique_ptr<DeviceChannel> openDeviceNode(const QString &path, int *errnoValue);
// The same on a descriptor already open, which the channel then owns (the privileged helper opens
// and checks the node itself).
std::unique_ptr<DeviceChannel> channelOnDescriptor(int fd);

class LinuxSmartPassThrough final : public SmartPassThrough {
public:
    explicit LinuxSmartPassThrough(const LinuxStorage &storage, ChannelOpener opener = openDeviceNode);
    std::unique_ptr<SmartDevice> openDevice(const QString &deviceName, qint32 *status) override;
    // The same for a whole disk already looked up; label names it in log lines.
    std::unique_ptr<SmartDevice> openDisk(const BlockDevice &disk, const QString &label, qint32 *status);

private:
    const LinuxStorage &storage_;
    ChannelOpener opener_;
};

// The log line of a refused query.
QString permissionAdvice(const QString &disk, const QString &devicePath, bool nvme);

} // namespace tq::lnx
