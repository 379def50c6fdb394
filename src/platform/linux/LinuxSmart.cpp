/*
 * Reads S.M.A.R.T. data by sending ATA commands or an NVMe log request to a disk's device node. A
 * lookup resolves the name to a whole disk, picks the command set from what storage knows about
 * it, and opens a channel that the resulting device object owns. ATA commands all pass through
 * run(), which encodes them, executes them on the channel and turns the outcome into a status
 * code; the health log goes through the channel's admin call instead. The caller must open the
 * matching interface successfully before sending ATA commands, since that step also checks for
 * standby and records the settings found.
 */
#include "platform/linux/LinuxSmart.h"

#include "support/Log.h"

#include <QFile>

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace tq::lnx {

namespace {

// In milliseconds, the unit both ioctls take, so 15 s. It bounds one command, not a whole query:
// openAtaInterface alone sends up to two.
constexpr unsigned kCommandTimeoutMs = 15000;

class NodeChannel final : public DeviceChannel {
public:
    // Takes ownership of fd: the destructor closes it, so the caller must not close it as well.
    explicit NodeChannel(int fd) : fd_(fd) {}
    ~NodeChannel() override { ::close(fd_); }

    SgIoOutcome execute(const Cdb16 &cdb, std::span<std::uint8_t> dataIn, std::span<std::uint8_t> senseBuffer) override
    {
        // sg_io_hdr_t wants a non-const command pointer, so the const block is copied. The copy
        // and both buffers have to stay alive until the ioctl returns.
        Cdb16 command = cdb;
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.cmdp = command.data();
        header.cmd_len = std::uint8_t(command.size());
        header.dxfer_direction = dataIn.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
        header.dxferp = dataIn.empty() ? nullptr : dataIn.data();
        header.dxfer_len = unsigned(dataIn.size());
        header.sbp = senseBuffer.data();
        // The header field is one byte, so a sense buffer may be at most 255 bytes long; run()
        // passes 64.
        header.mx_sb_len = std::uint8_t(senseBuffer.size());
        header.timeout = kCommandTimeoutMs;
        SgIoOutcome outcome;
        if (::ioctl(fd_, SG_IO, &header) < 0) {
            outcome.ioctlErrno = errno;
            return outcome;
        }
        // A successful ioctl only means that the request was carried through. Whether the drive
        // accepted the command shows in these three statuses and the sense data, which
        // judgeAtaCommand weighs.
        outcome.scsiStatus = header.status;
        outcome.hostStatus = header.host_status;
        outcome.driverStatus = header.driver_status;
        // Trimmed to the bytes actually written, so stale buffer content is not decoded; the min
        // keeps the view inside the buffer.
        outcome.sense = senseBuffer.first(std::min<std::size_t>(header.sb_len_wr, senseBuffer.size()));
        return outcome;
    }

    int nvmeAdmin(nvme_passthru_cmd &command, int *errnoValue) override
    {
        command.timeout_ms = kCommandTimeoutMs;
        const int result = ::ioctl(fd_, NVME_IOCTL_ADMIN_CMD, &command);
        if (result < 0)
            *errnoValue = errno;
        return result;
    }

    int nvmeNamespaceId() override { return ::ioctl(fd_, NVME_IOCTL_ID); }

private:
    int fd_;
};

class LinuxSmartDevice final : public SmartDevice {
public:
    enum class Kind { None, Ata, Nvme };

    LinuxSmartDevice(Kind kind, std::unique_ptr<DeviceChannel> channel, QString disk, QString path, bool suspended)
        : kind_(kind), channel_(std::move(channel)), disk_(std::move(disk)), path_(std::move(path)), suspended_(suspended)
    {
    }

    // Depends on the kind alone and sends nothing, so it can be asked before an interface is
    // opened. Kind::None gets an invalid QVariant for each key.
    QVariant property(const QString &key) const override
    {
        if (kind_ == Kind::Ata && key == QLatin1String("SMART Capable"))
            return true;
        if (kind_ == Kind::Ata && key == QLatin1String("IOUserClientClass"))
            return QStringLiteral("ATASMARTUserClient");
        if (kind_ == Kind::Nvme && key == QLatin1String("NVMe SMART Capable"))
            return true;
        return {};
    }

    bool openAtaInterface(qint32 *status) override
    {
        *status = kSmartNotFound;
        if (kind_ != Kind::Ata || !channel_)
            return false;
        // Tested before any command, because even a harmless one could make the kernel resume the
        // device.
        if (suspended_) {
            reportAsleep(QStringLiteral("suspended by the kernel's power management"));
            *status = kSmartDriveAsleep;
            return false;
        }
        // CHECK POWER MODE first: it does not spin a drive up, and a drive in standby stays so.
        const AtaCommandResult power = run(checkPowerModeCommand(), true);
        // Only these failures end the attempt, as IDENTIFY DEVICE would meet the same obstacle.
        // Other errors, such as a drive rejecting the command, fall through.
        if (power.code == kSmartNotPermitted || power.code == kSmartNotResponding || power.code == kSmartNotFound) {
            *status = power.code;
            return false;
        }
        // Without returned registers the power mode is unknown, and the drive is then treated as
        // awake.
        if (power.code == kSmartSuccess && power.registers && decodePowerMode(power.registers->count) == PowerMode::Standby) {
            reportAsleep(QStringLiteral("in standby"));
            *status = kSmartDriveAsleep;
            return false;
        }
        // A drive without CHECK POWER MODE is asked all the same, as smartctl does.

        IdentifyDeviceData identify{};
        const AtaCommandResult identified = run(identifyDeviceCommand(), false, identify);
        if (identified.code != kSmartSuccess) {
            *status = identified.code;
            return false;
        }
        // Unusable data is an error, whereas valid data without S.M.A.R.T. support below is
        // reported as kSmartNotFound, so the two cases stay distinguishable for the caller.
        const IdentifyFacts facts = decodeIdentifyDevice(identify);
        if (!facts.valid) {
            tq_log_level(kLogWarning, "S.M.A.R.T.: %@ (%@) answered IDENTIFY DEVICE with unusable data.", disk_, path_);
            *status = kSmartError;
            return false;
        }
        if (!facts.smartSupported) {
            *status = kSmartNotFound;
            return false;
        }
        // Whether autosave is on cannot be read back from a drive, so it stays unknown (and is
        // then left on by the caller).
        asFound_.operationsEnabled = facts.smartEnabled;
        *status = kSmartSuccess;
        return true;
    }

    AtaSmartSettings ataSettingsAsFound() const override { return asFound_; }

    // Like the other ATA commands, this reaches run(), which uses channel_ without a null test:
    // openAtaInterface must have succeeded first.
    qint32 ataEnableDisableOperations(bool enable) override
    {
        return run(smartCommand(enable ? ata::kSmartEnableOperations : ata::kSmartDisableOperations), false).code;
    }

    qint32 ataEnableDisableAutosave(bool enable) override
    {
        return run(smartCommand(ata::kSmartAttributeAutosave, enable ? 0xF1 : 0x00), false).code;
    }

    qint32 ataReturnStatus(bool *thresholdExceeded) override
    {
        // The verdict comes back in the drive's registers, not as data. Passing true asks for
        // those registers to be returned through the sense data; without them there is nothing to
        // decode.
        const AtaCommandResult result = run(smartCommand(ata::kSmartReturnStatus), true);
        if (result.code != kSmartSuccess)
            return result.code;
        const std::optional<bool> exceeded = result.registers ? decodeSmartReturnStatus(*result.registers) : std::nullopt;
        // A missing or unrecognised verdict becomes an error instead of passing for a healthy
        // drive, and *thresholdExceeded is left untouched.
        if (!exceeded) {
            tq_log_level(kLogWarning, "S.M.A.R.T.: %@ (%@) answered SMART RETURN STATUS without a status in its registers.", disk_, path_);
            return kSmartError;
        }
        *thresholdExceeded = *exceeded;
        return kSmartSuccess;
    }

    bool openNvmeInterface(qint32 *status) override
    {
        *status = kind_ == Kind::Nvme && channel_ ? kSmartSuccess : kSmartNotFound;
        return *status == kSmartSuccess;
    }

    qint32 nvmeReadHealthLog(NvmeHealthLog *log) override
    {
        if (kind_ != Kind::Nvme || !channel_)
            return kSmartNotFound;
        // Filled locally and copied to *log only on success, so a failed query leaves the caller's
        // page as it was.
        NvmeHealthLog page{};
        int error = 0;
        nvme_passthru_cmd command = encodeGetHealthLog(nvme::kAllNamespaces, page.data());
        int result = channel_->nvmeAdmin(command, &error);
        // The first request addresses all namespaces at once. If the result calls for it, the
        // request is repeated with the node's own namespace id; without a positive id the first
        // result stands and is judged below.
        if (nvmeRetryWithNamespace(result)) {
            if (const int namespaceId = channel_->nvmeNamespaceId(); namespaceId > 0) {
                command = encodeGetHealthLog(std::uint32_t(namespaceId), page.data());
                result = channel_->nvmeAdmin(command, &error);
            }
        }
        // The ioctl result is negative for a system error, with the cause in error, zero for
        // success, and positive for an NVMe status from the controller.
        const qint32 code = judgeNvmeAdminCommand(result, error);
        if (code == kSmartNotPermitted)
            reportRefusal();
        else if (code == kSmartError)
            tq_log_level(kLogWarning, "S.M.A.R.T.: %@ (%@) refused the health log (NVMe status 0x%x).", disk_, path_, result);
        if (code != kSmartSuccess)
            return code;
        *log = page;
        return kSmartSuccess;
    }

private:
    AtaCommandResult run(const AtaTaskFile &registers, bool checkCondition, std::span<std::uint8_t> dataIn = {})
    {
        // outcome.sense is a view into this array, so the outcome must be judged before run()
        // returns.
        std::array<std::uint8_t, 64> sense{};
        // The buffer decides the protocol: IDENTIFY DEVICE passes one and becomes PioDataIn, while
        // SMART RETURN STATUS passes none and becomes NonData.
        const AtaProtocol protocol = dataIn.empty() ? AtaProtocol::NonData : AtaProtocol::PioDataIn;
        const SgIoOutcome outcome = channel_->execute(encodeAtaPassThrough16(registers, protocol, checkCondition), dataIn, sense);
        const AtaCommandResult result = judgeAtaCommand(outcome);
        if (result.code == kSmartNotPermitted)
            reportRefusal();
        return result;
    }

    void reportRefusal()
    {
        if (refusalReported_)
            return;
        // Set per device object, so several refused commands on one opened drive log the advice
        // once; opening the drive again starts afresh.
        refusalReported_ = true;
        tq_log_level(kLogError, "%@", permissionAdvice(disk_, path_, kind_ == Kind::Nvme));
    }

    void reportAsleep(const QString &state)
    {
        tq_log_level(kLogInfo, "S.M.A.R.T.: %@ (%@) is %@; its status is not read so as not to wake it up.", disk_, path_, state);
    }

    Kind kind_;
    std::unique_ptr<DeviceChannel> channel_;
    QString disk_, path_;
    // Taken when the device is opened and not refreshed afterwards.
    bool suspended_;
    bool refusalReported_ = false;
    // Filled only at the end of a successful openAtaInterface; until then it holds its defaults.
    AtaSmartSettings asFound_;
};

} // namespace

std::unique_ptr<DeviceChannel> openDeviceNode(const QString &path, int *errnoValue)
{
    // Read-only and non-blocking, as smartctl opens: no exclusive claim, no media wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *errnoValue = errno;
        return nullptr;
    }
    return std::make_unique<NodeChannel>(fd);
}

std::unique_ptr<DeviceChannel> channelOnDescriptor(int fd)
{
    return std::make_unique<NodeChannel>(fd);
}

QString permissionAdvice(const QString &disk, const QString &devicePath, bool nvme)
{
    return makeString("S.M.A.R.T.: the system refused access to %@ (%@), so its status is unknown. Run Vigilon as root, or give it "
                      "read access to the device (the 'disk' group) and the capability %@ (for example: setcap %@+ep on the "
                      "vigilon executable).",
                      disk, devicePath, nvme ? "CAP_SYS_ADMIN" : "CAP_SYS_RAWIO",
                      nvme ? "cap_sys_admin" : "cap_sys_rawio");
}

LinuxSmartPassThrough::LinuxSmartPassThrough(const LinuxStorage &storage, ChannelOpener opener)
    : storage_(storage), opener_(std::move(opener))
{
}

std::unique_ptr<SmartDevice> LinuxSmartPassThrough::openDevice(const QString &deviceName, qint32 *status)
{
    // disk points into this snapshot, so the snapshot must be held until openDisk has returned.
    const auto snapshot = storage_.snapshot();
    const QString key = snapshot->keyOfAppName(deviceName);
    const QString diskName = key.isEmpty() ? QString() : snapshot->blocks.diskOf(key);
    const BlockDevice *disk = snapshot->blocks.find(diskName);
    if (!disk) {
        *status = kSmartNotFound;
        return nullptr;
    }
    return openDisk(*disk, snapshot->appName(diskName), status);
}

std::unique_ptr<SmartDevice> LinuxSmartPassThrough::openDisk(const BlockDevice &diskDevice, const QString &label, qint32 *status)
{
    const BlockDevice *disk = &diskDevice;
    const QString path = QStringLiteral("/dev/") + disk->name;
    LinuxSmartDevice::Kind kind = LinuxSmartDevice::Kind::None;
    if (disk->nvme)
        kind = LinuxSmartDevice::Kind::Nvme;
    else if (disk->ata && !disk->optical)
        kind = LinuxSmartDevice::Kind::Ata;
    // The device gets a null channel and the opener is never called; both open...Interface methods
    // then answer kSmartNotFound.
    if (kind == LinuxSmartDevice::Kind::None) {
        // Nothing is sent to it; the missing properties say "not capable".
        *status = kSmartSuccess;
        return std::make_unique<LinuxSmartDevice>(kind, nullptr, label, path, false);
    }

    int error = 0;
    std::unique_ptr<DeviceChannel> channel = opener_(storage_.root().path(path), &error);
    if (!channel) {
        *status = codeForErrno(error);
        // A null channel must not be paired with success, which could otherwise happen if the
        // opener left error at 0.
        if (*status == kSmartSuccess)
            *status = kSmartError;
        if (*status == kSmartNotPermitted)
            tq_log_level(kLogError, "%@", permissionAdvice(label, path, kind == LinuxSmartDevice::Kind::Nvme));
        else
            tq_log_level(kLogError, "S.M.A.R.T.: cannot open %@ for %@: %@.", path, label, QString::fromLocal8Bit(std::strerror(error)));
        return nullptr;
    }
    const bool suspended = storage_.root().readValue(disk->sysPath + QStringLiteral("/device/power/runtime_status")) == QStringLiteral("suspended");
    *status = kSmartSuccess;
    return std::make_unique<LinuxSmartDevice>(kind, std::move(channel), label, path, suspended);
}

} // namespace tq::lnx
