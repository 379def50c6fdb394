// The bytes of the S.M.A.R.T. pass-through: ATA commands wrapped in the SCSI ATA PASS-THROUGH
// (16) command of SAT (T10 SAT-3, 12.2) for SG_IO, the ATA registers a drive answers with in the
// sense data, IDENTIFY DEVICE words, and the NVMe Get Log Page admin command with its SMART /
// health information page. Pure functions; the transport lives in LinuxSmart.cpp.
#pragma once

#include "platform/SmartPassThrough.h"

#include <linux/nvme_ioctl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tq::lnx {

// ---- ATA over SAT ---------------------------------------------------------------------------

using Cdb16 = std::array<std::uint8_t, 16>;

namespace ata {
inline constexpr std::uint8_t kPassThrough16 = 0x85; // SCSI operation code
inline constexpr std::uint8_t kSmart = 0xB0;
inline constexpr std::uint8_t kIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kCheckPowerMode = 0xE5;
// SMART subcommands (the FEATURE register).
inline constexpr std::uint8_t kSmartAttributeAutosave = 0xD2; // COUNT F1h enables, 00h disables
inline constexpr std::uint8_t kSmartEnableOperations = 0xD8;
inline constexpr std::uint8_t kSmartDisableOperations = 0xD9;
inline constexpr std::uint8_t kSmartReturnStatus = 0xDA;
// The SMART key in LBA mid/high; a drive past a threshold answers F4h/2Ch instead.
inline constexpr std::uint8_t kSmartLbaMid = 0x4F, kSmartLbaHigh = 0xC2;
inline constexpr std::uint8_t kSmartFailLbaMid = 0xF4, kSmartFailLbaHigh = 0x2C;
// STATUS register bits.
inline constexpr std::uint8_t kStatusErr = 0x01, kStatusDf = 0x20, kStatusBsy = 0x80;
} // namespace ata

// The 28-bit register set of one ATA command.
struct AtaTaskFile {
    std::uint8_t feature = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0;
};

enum class AtaProtocol : std::uint8_t { NonData = 3, PioDataIn = 4 };

// ATA PASS-THROUGH (16). checkCondition (CK_COND) asks for the registers after the command in
// the sense data even when it succeeds; PIO data-in moves one 512-byte block.
Cdb16 encodeAtaPassThrough16(const AtaTaskFile &registers, AtaProtocol protocol, bool checkCondition);

AtaTaskFile smartCommand(std::uint8_t subcommand, std::uint8_t count = 0);
AtaTaskFile identifyDeviceCommand();
AtaTaskFile checkPowerModeCommand();

// The registers an ATA device answers with (the low bytes; 48-bit commands are not used).
struct AtaRegisters {
    std::uint8_t error = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, status = 0;
    bool operator==(const AtaRegisters &) const = default;
};

struct SenseKey {
    std::uint8_t key = 0, asc = 0, ascq = 0;
};

namespace sense {
inline constexpr std::uint8_t kNoSense = 0x0, kRecoveredError = 0x1, kNotReady = 0x2, kMediumError = 0x3,
                              kHardwareError = 0x4, kIllegalRequest = 0x5, kUnitAttention = 0x6, kAbortedCommand = 0xB;
} // namespace sense

// Sense key, ASC and ASCQ of fixed (70h/71h) or descriptor (72h/73h) sense data; none when the
// buffer holds no sense data.
std::optional<SenseKey> decodeSenseKey(std::span<const std::uint8_t> senseData);
// The ATA registers in sense data: descriptor format with the ATA Status Return descriptor
// (09h), or fixed format with the pass-through information (INFORMATION and COMMAND-SPECIFIC
// INFORMATION fields, SAT-3 12.2.2.6). None when the sense data carries no registers.
std::optional<AtaRegisters> decodeAtaRegisters(std::span<const std::uint8_t> senseData);

// What one SG_IO call gave back (struct sg_io_hdr after the ioctl).
struct SgIoOutcome {
    int ioctlErrno = 0; // errno of a failed ioctl; 0 when the call itself went through
    std::uint8_t scsiStatus = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    std::span<const std::uint8_t> sense; // the bytes written (sb_len_wr)
};

// How an ATA command through SG_IO ended: a status code of SmartPassThrough.h (0 when the
// drive carried it out) and the registers it answered with, when the sense data had them.
struct AtaCommandResult {
    qint32 code = kSmartSuccess;
    std::optional<AtaRegisters> registers;
};
AtaCommandResult judgeAtaCommand(const SgIoOutcome &outcome);

// SMART RETURN STATUS: true when the drive reports a threshold exceeded; none when its
// registers carry neither answer.
std::optional<bool> decodeSmartReturnStatus(const AtaRegisters &registers);

// CHECK POWER MODE answers in COUNT: 00h Standby_z, 01h Standby_y, 40h NV cache power mode
// spun down, 80h-83h Idle, FFh Active or Idle (ACS-3 7.3).
enum class PowerMode { Standby, Idle, Active, Unknown };
PowerMode decodePowerMode(std::uint8_t count);

// IDENTIFY DEVICE data: 256 little-endian words.
using IdentifyDeviceData = std::array<std::uint8_t, 512>;
struct IdentifyFacts {
    bool valid = false;          // not blank, and the integrity word agrees when it is used
    bool smartSupported = false; // word 82 bit 0
    std::optional<bool> smartEnabled; // word 85 bit 0, when words 85-87 are valid
};
IdentifyFacts decodeIdentifyDevice(const IdentifyDeviceData &data);

// ---- NVMe -------------------------------------------------------------------------------------

static_assert(sizeof(nvme_passthru_cmd) == 72, "the NVMe admin ioctl's command layout");

namespace nvme {
inline constexpr std::uint8_t kGetLogPage = 0x02;
inline constexpr std::uint8_t kSmartHealthLog = 0x02;
inline constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;
// Status codes (generic command status, NVMe base 4.1.1.1).
inline constexpr std::uint16_t kInvalidField = 0x02, kInvalidNamespace = 0x0B, kNamespaceNotReady = 0x82;
} // namespace nvme

// Get Log Page of the SMART / health information log (02h), 512 bytes into buffer.
nvme_passthru_cmd encodeGetHealthLog(std::uint32_t namespaceId, void *buffer, std::uint32_t length = 512);

// The SMART / health information log (NVMe base 5.16.1.3), the fields used here.
struct NvmeSmartLog {
    std::uint8_t criticalWarning;  // bit 0 spare, 1 temperature, 2 reliability, 3 read-only, 4 backup
    std::uint8_t temperature[2];   // kelvin, little-endian
    std::uint8_t availableSpare;
    std::uint8_t availableSpareThreshold;
    std::uint8_t percentageUsed;
    std::uint8_t reserved[506];
};
static_assert(sizeof(NvmeSmartLog) == 512, "the health log page is 512 bytes");
static_assert(sizeof(NvmeHealthLog) == sizeof(NvmeSmartLog));

// How the admin ioctl ended: its return value (negative with errnoValue set, or the NVMe status
// field of the completion when positive) mapped to a status code.
qint32 judgeNvmeAdminCommand(int ioctlResult, int errnoValue);
// Whether a Get Log Page refused with this status deserves a second try addressed to the
// namespace itself (some controllers do not take the broadcast namespace id).
bool nvmeRetryWithNamespace(int ioctlResult);

// errno of a system call on the device mapped to a status code.
qint32 codeForErrno(int errnoValue);

} // namespace tq::lnx
