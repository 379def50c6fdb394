#include "platform/linux/PassThroughCodec.h"

#include <cerrno>

namespace tq::lnx {

Cdb16 encodeAtaPassThrough16(const AtaTaskFile &registers, AtaProtocol protocol, bool checkCondition)
{
    Cdb16 cdb{};
    cdb[0] = ata::kPassThrough16;
    cdb[1] = std::uint8_t(std::uint8_t(protocol) << 1); // EXTEND 0: 28-bit command
    std::uint8_t flags = checkCondition ? 0x20 : 0x00;  // CK_COND
    if (protocol == AtaProtocol::PioDataIn)
        flags |= 0x08 | 0x04 | 0x02; // T_DIR from the device, BYTE_BLOCK, T_LENGTH in COUNT
    cdb[2] = flags;
    cdb[4] = registers.feature;
    cdb[6] = registers.count;
    cdb[8] = registers.lbaLow;
    cdb[10] = registers.lbaMid;
    cdb[12] = registers.lbaHigh;
    cdb[13] = registers.device;
    cdb[14] = registers.command;
    return cdb;
}

AtaTaskFile smartCommand(std::uint8_t subcommand, std::uint8_t count)
{
    AtaTaskFile registers;
    registers.feature = subcommand;
    registers.count = count;
    registers.lbaMid = ata::kSmartLbaMid;
    registers.lbaHigh = ata::kSmartLbaHigh;
    registers.command = ata::kSmart;
    return registers;
}

AtaTaskFile identifyDeviceCommand()
{
    AtaTaskFile registers;
    registers.count = 1;
    registers.command = ata::kIdentifyDevice;
    return registers;
}

AtaTaskFile checkPowerModeCommand()
{
    AtaTaskFile registers;
    registers.command = ata::kCheckPowerMode;
    return registers;
}

std::optional<SenseKey> decodeSenseKey(std::span<const std::uint8_t> senseData)
{
    if (senseData.size() < 4)
        return std::nullopt;
    const std::uint8_t responseCode = senseData[0] & 0x7F;
    if (responseCode == 0x72 || responseCode == 0x73)
        return SenseKey{std::uint8_t(senseData[1] & 0x0F), senseData[2], senseData[3]};
    if (responseCode == 0x70 || responseCode == 0x71) {
        SenseKey key{std::uint8_t(senseData[2] & 0x0F), 0, 0};
        if (senseData.size() > 12)
            key.asc = senseData[12];
        if (senseData.size() > 13)
            key.ascq = senseData[13];
        return key;
    }
    return std::nullopt;
}

std::optional<AtaRegisters> decodeAtaRegisters(std::span<const std::uint8_t> senseData)
{
    if (senseData.size() < 8)
        return std::nullopt;
    const std::uint8_t responseCode = senseData[0] & 0x7F;
    if (responseCode == 0x72 || responseCode == 0x73) {
        const std::size_t end = std::min<std::size_t>(senseData.size(), 8 + std::size_t(senseData[7]));
        for (std::size_t at = 8; at + 2 <= end; at += 2 + std::size_t(senseData[at + 1])) {
            // ATA Status Return descriptor: type 09h, additional length 0Ch.
            if (senseData[at] != 0x09 || senseData[at + 1] < 0x0C || at + 14 > end)
                continue;
            const auto d = senseData.subspan(at, 14);
            return AtaRegisters{d[3], d[5], d[7], d[9], d[11], d[12], d[13]};
        }
        return std::nullopt;
    }
    if ((responseCode == 0x70 || responseCode == 0x71) && senseData.size() >= 14) {
        // Fixed format carries the registers only for a pass-through answer: ATA PASS THROUGH
        // INFORMATION AVAILABLE (00h/1Dh), or a command the device aborted.
        const std::uint8_t key = senseData[2] & 0x0F;
        const bool passThroughInformation = senseData[12] == 0x00 && senseData[13] == 0x1D;
        if (!passThroughInformation && key != sense::kAbortedCommand)
            return std::nullopt;
        const bool valid = senseData[0] & 0x80;
        const bool information = senseData[3] | senseData[4] | senseData[5] | senseData[6];
        if (valid || information)
            return AtaRegisters{senseData[3], senseData[6], senseData[9], senseData[10], senseData[11], senseData[5], senseData[4]};
        // libata before Linux 6.10 wrote the registers five bytes further on, without the VALID
        // bit, and its 18 bytes of sense data cut off LBA mid and high.
        auto at = [&](std::size_t index) { return index < senseData.size() ? senseData[index] : std::uint8_t(0); };
        return AtaRegisters{at(8), at(11), at(17), at(18), at(19), at(10), at(9)};
    }
    return std::nullopt;
}

// Host bytes of the SCSI midlayer (include/scsi/scsi_status.h).
static qint32 codeForHostStatus(std::uint16_t host)
{
    switch (host) {
    case 0x00: // DID_OK
        return kSmartSuccess;
    case 0x01: // DID_NO_CONNECT
    case 0x04: // DID_BAD_TARGET
        return kSmartNotFound;
    case 0x02: // DID_BUS_BUSY
    case 0x03: // DID_TIME_OUT
    case 0x05: // DID_ABORT
    case 0x08: // DID_RESET
    case 0x0B: // DID_SOFT_ERROR
    case 0x0C: // DID_IMM_RETRY
    case 0x0D: // DID_REQUEUE
        return kSmartNotResponding;
    default:
        return kSmartError;
    }
}

AtaCommandResult judgeAtaCommand(const SgIoOutcome &outcome)
{
    AtaCommandResult result;
    if (outcome.ioctlErrno != 0) {
        result.code = codeForErrno(outcome.ioctlErrno);
        return result;
    }
    if (const qint32 host = codeForHostStatus(outcome.hostStatus); host != kSmartSuccess) {
        result.code = host;
        return result;
    }
    switch (outcome.driverStatus & 0x0F) {
    case 0x01: // DRIVER_BUSY
    case 0x06: // DRIVER_TIMEOUT
        result.code = kSmartNotResponding;
        return result;
    case 0x04: // DRIVER_ERROR
    case 0x05: // DRIVER_INVALID
    case 0x07: // DRIVER_HARD
        result.code = kSmartError;
        return result;
    default:
        break;
    }
    result.registers = decodeAtaRegisters(outcome.sense);
    const bool deviceError = result.registers && (result.registers->status & (ata::kStatusErr | ata::kStatusDf));
    const bool deviceBusy = result.registers && (result.registers->status & ata::kStatusBsy);

    switch (outcome.scsiStatus) {
    case 0x00: // GOOD
        result.code = deviceError ? kSmartError : kSmartSuccess;
        return result;
    case 0x08: // BUSY
    case 0x28: // TASK SET FULL
        result.code = kSmartNotResponding;
        return result;
    case 0x02: // CHECK CONDITION
        break;
    default:
        result.code = kSmartError;
        return result;
    }

    const std::optional<SenseKey> key = decodeSenseKey(outcome.sense);
    if (!key) {
        result.code = kSmartError;
        return result;
    }
    switch (key->key) {
    case sense::kNoSense:
    case sense::kRecoveredError:
        // With CK_COND a completed command reports RECOVERED ERROR, ATA PASS THROUGH
        // INFORMATION AVAILABLE; the registers tell how it went.
        result.code = deviceBusy ? kSmartNotResponding : deviceError ? kSmartError : kSmartSuccess;
        return result;
    case sense::kNotReady:
    case sense::kUnitAttention:
        result.code = kSmartNotResponding;
        return result;
    case sense::kIllegalRequest:
        // The SCSI layer refused ATA PASS-THROUGH: the device has no ATA behind it.
        result.code = kSmartNotFound;
        return result;
    case sense::kAbortedCommand:
        // Aborted by the drive (ERR in its status), or on the way (a reset, a lost link).
        result.code = deviceError ? kSmartError : kSmartNotResponding;
        return result;
    default:
        result.code = kSmartError;
        return result;
    }
}

std::optional<bool> decodeSmartReturnStatus(const AtaRegisters &registers)
{
    if (registers.lbaMid == ata::kSmartLbaMid && registers.lbaHigh == ata::kSmartLbaHigh)
        return false;
    if (registers.lbaMid == ata::kSmartFailLbaMid && registers.lbaHigh == ata::kSmartFailLbaHigh)
        return true;
    return std::nullopt;
}

PowerMode decodePowerMode(std::uint8_t count)
{
    switch (count) {
    case 0x00:
    case 0x01:
    case 0x40:
        return PowerMode::Standby;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
        return PowerMode::Idle;
    case 0x41:
    case 0xFF:
        return PowerMode::Active;
    default:
        return PowerMode::Unknown;
    }
}

static std::uint16_t word(const IdentifyDeviceData &data, int index)
{
    return std::uint16_t(data[std::size_t(index) * 2] | (data[std::size_t(index) * 2 + 1] << 8));
}

IdentifyFacts decodeIdentifyDevice(const IdentifyDeviceData &data)
{
    IdentifyFacts facts;
    bool blank = true;
    for (std::uint8_t byte : data)
        blank = blank && byte == 0;
    if (blank)
        return facts;
    // Word 255: signature A5h in the low byte, then the bytes sum to 0 modulo 256.
    if ((word(data, 255) & 0xFF) == 0xA5) {
        std::uint8_t sum = 0;
        for (std::uint8_t byte : data)
            sum = std::uint8_t(sum + byte);
        if (sum != 0)
            return facts;
    }
    // Word 0 bit 15 set: an ATAPI (packet) device, not an ATA one.
    if (word(data, 0) & 0x8000)
        return facts;
    facts.valid = true;
    const std::uint16_t commandSets = word(data, 82);
    facts.smartSupported = commandSets != 0x0000 && commandSets != 0xFFFF && (commandSets & 0x0001);
    // Words 85-87 are valid when word 87 reads 01b in bits 15:14.
    if ((word(data, 87) & 0xC000) == 0x4000)
        facts.smartEnabled = (word(data, 85) & 0x0001) != 0;
    return facts;
}

nvme_passthru_cmd encodeGetHealthLog(std::uint32_t namespaceId, void *buffer, std::uint32_t length)
{
    nvme_passthru_cmd command{};
    command.opcode = nvme::kGetLogPage;
    command.nsid = namespaceId;
    command.addr = std::uint64_t(reinterpret_cast<std::uintptr_t>(buffer));
    command.data_len = length;
    const std::uint32_t dwords = length / 4 - 1; // zero-based
    command.cdw10 = ((dwords & 0xFFFF) << 16) | nvme::kSmartHealthLog;
    command.cdw11 = dwords >> 16;
    return command;
}

qint32 judgeNvmeAdminCommand(int ioctlResult, int errnoValue)
{
    if (ioctlResult < 0)
        return codeForErrno(errnoValue);
    if (ioctlResult == 0)
        return kSmartSuccess;
    const int status = ioctlResult & 0x7FF; // status code type and status code
    if (status == nvme::kNamespaceNotReady || status == 0x370 /* host path error */ || status == 0x371 /* aborted by host */)
        return kSmartNotResponding;
    return kSmartError;
}

bool nvmeRetryWithNamespace(int ioctlResult)
{
    const int status = ioctlResult & 0x7FF;
    return ioctlResult > 0 && (status == nvme::kInvalidField || status == nvme::kInvalidNamespace);
}

qint32 codeForErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return kSmartSuccess;
    case EACCES:
    case EPERM:
        return kSmartNotPermitted;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTTY:
    case EINVAL:
    case EOPNOTSUPP:
        return kSmartNotFound;
    case EBUSY:
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
    case EIO:
        return kSmartNotResponding;
    default:
        return kSmartError;
    }
}

} // namespace tq::lnx
