// The bytes of the pass-through: command blocks, sense data, IDENTIFY DEVICE words and the NVMe
// log page command, against tables written from SAT-3, ACS-3 and the NVMe base specification.
#include "platform/linux/PassThroughCodec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

using namespace tq::lnx;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cdbBytes(const Cdb16 &cdb)
{
    return Bytes(cdb.begin(), cdb.end());
}

// Sense data as libata writes it for an ATA PASS-THROUGH with CK_COND: descriptor format,
// RECOVERED ERROR, ATA PASS THROUGH INFORMATION AVAILABLE, one ATA Status Return descriptor.
Bytes descriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, const AtaRegisters &r)
{
    // Byte 7 counts what follows the 8-byte header: 14, which is the descriptor's two leading
    // bytes and the 12 that 0Ch announces. The zeros between the registers are the high bytes of
    // 16-bit fields. ERROR thus lands at byte 11, COUNT at 13 and STATUS at 21.
    return {0x72, key, asc, ascq, 0, 0, 0, 14, 0x09, 0x0C, 0x00, r.error, 0, r.count, 0, r.lbaLow, 0, r.lbaMid, 0, r.lbaHigh, r.device, r.status};
}

// The same in fixed format (libata without D_SENSE): ERROR, STATUS, DEVICE, COUNT in the
// INFORMATION field, LBA in COMMAND-SPECIFIC INFORMATION.
Bytes fixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, const AtaRegisters &r)
{
    // Here the registers have no tag of their own: ERROR, STATUS, DEVICE and COUNT are bytes 3 to
    // 6 and the LBA bytes 9 to 11. What tells them from an ordinary SCSI answer is the key and the
    // codes at bytes 12 and 13.
    return {0x70, 0, key, r.error, r.status, r.device, r.count, 10, 0, r.lbaLow, r.lbaMid, r.lbaHigh, asc, ascq, 0, 0, 0, 0};
}

// Recorded through SG_IO from Linux 6.1's libata on QEMU 7.2's emulated AHCI disk.
const Bytes kRecordedReturnStatus = {0x72, 0x01, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x0e, 0x09, 0x0c, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4f, 0x00, 0xc2, 0x00, 0x50};
const Bytes kRecordedCheckPowerMode = {0x72, 0x01, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x0e, 0x09, 0x0c, 0x00,
                                       0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50};
// SMART RETURN STATUS with S.M.A.R.T. switched off: aborted, fixed format in the layout of
// libata before 6.10 (ERROR 04h and STATUS 41h at bytes 8 and 9).
const Bytes kRecordedAbortedFixed = {0x70, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x04,
                                     0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The fields are ERROR, COUNT, LBA low, mid and high, DEVICE and STATUS. For SMART RETURN STATUS
// the verdict is in LBA mid and high: the command sends 4Fh and C2h, a drive within its thresholds
// returns them unchanged, and one past a threshold returns F4h and 2Ch.
const AtaRegisters kSmartOk{0x00, 0x00, 0x00, 0x4F, 0xC2, 0x00, 0x50};
const AtaRegisters kSmartFailing{0x00, 0x00, 0x00, 0xF4, 0x2C, 0x00, 0x50};
const AtaRegisters kAborted{0x04, 0x00, 0x00, 0x4F, 0xC2, 0x00, 0x51}; // ABRT in ERROR, ERR in STATUS

} // namespace

TEST(PassThroughCodec, AtaCommandBlocks)
{
    struct Case {
        const char *what;
        Cdb16 cdb;
        Bytes expected;
    };
    // Byte 1 is the protocol shifted left by one: non-data 3 gives 06h, PIO data-in 4 gives 08h.
    // In byte 2, 20h asks for the registers back, and the 0Eh of IDENTIFY DEVICE is 08h for from
    // the device, 04h for counting in blocks and 02h for a length in COUNT. FEATURES, COUNT, LBA
    // mid and high and the command sit at bytes 4, 6, 10, 12 and 14.
    const Case cases[] = {
        {"SMART RETURN STATUS, non-data, CK_COND", encodeAtaPassThrough16(smartCommand(0xDA), AtaProtocol::NonData, true),
         {0x85, 0x06, 0x20, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}},
        {"SMART ENABLE OPERATIONS", encodeAtaPassThrough16(smartCommand(0xD8), AtaProtocol::NonData, false),
         {0x85, 0x06, 0x00, 0, 0xD8, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}},
        {"SMART ENABLE ATTRIBUTE AUTOSAVE", encodeAtaPassThrough16(smartCommand(0xD2, 0xF1), AtaProtocol::NonData, false),
         {0x85, 0x06, 0x00, 0, 0xD2, 0, 0xF1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}},
        {"IDENTIFY DEVICE, PIO in, one block counted in COUNT", encodeAtaPassThrough16(identifyDeviceCommand(), AtaProtocol::PioDataIn, false),
         {0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}},
        {"CHECK POWER MODE, CK_COND", encodeAtaPassThrough16(checkPowerModeCommand(), AtaProtocol::NonData, true),
         {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE5, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cdbBytes(c.cdb), c.expected) << c.what;
}

TEST(PassThroughCodec, AtaRegistersFromSenseData)
{
    struct Case {
        const char *what;
        Bytes sense;
        std::optional<AtaRegisters> registers;
    };
    // The decoder has to walk the list: the first descriptor is 2 + 6 bytes long, and the
    // registers start behind it.
    Bytes twoDescriptors = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 26,
                            0x02, 0x06, 0, 0, 0, 0, 0, 0, // sense key specific, skipped
                            0x09, 0x0C, 0x00, 0x00, 0, 0x00, 0, 0x00, 0, 0xF4, 0, 0x2C, 0x00, 0x50};
    // 18 of the 22 bytes still hold LBA mid at byte 17, but LBA high and STATUS are gone. Half a
    // set of registers must count as none, or a status would be judged from missing bytes.
    Bytes truncated = descriptorSense(0x01, 0x00, 0x1D, kSmartOk);
    truncated.resize(18);
    // The older fixed layout leaves bytes 3 and 4 zero and has ERROR and STATUS at 8 and 9. The
    // VALID bit turns the first byte into F0h and leaves the format as it is. For key 05h with
    // code 20h the bytes look like a healthy answer, yet the device did not know the command, so
    // no registers may be read from them.
    const Case cases[] = {
        {"recorded: SMART RETURN STATUS", kRecordedReturnStatus, kSmartOk},
        {"recorded: CHECK POWER MODE, active or idle", kRecordedCheckPowerMode, AtaRegisters{0, 0xFF, 0, 0, 0, 0, 0x50}},
        {"recorded: aborted, fixed format of older libata", kRecordedAbortedFixed, AtaRegisters{0x04, 0, 0, 0, 0, 0, 0x41}},
        {"descriptor format", descriptorSense(0x01, 0x00, 0x1D, kSmartOk), kSmartOk},
        {"descriptor after another one", twoDescriptors, kSmartFailing},
        {"fixed format, pass-through information", fixedSense(0x01, 0x00, 0x1D, kSmartFailing), kSmartFailing},
        {"fixed format with VALID bit (libata since 6.10)", [] { Bytes b = fixedSense(0x0B, 0x00, 0x00, kAborted); b[0] |= 0x80; return b; }(), kAborted},
        {"fixed format, aborted by the drive", fixedSense(0x0B, 0x00, 0x00, kAborted), kAborted},
        {"fixed format of a SCSI device: INVALID COMMAND OPERATION CODE", fixedSense(0x05, 0x20, 0x00, kSmartOk), std::nullopt},
        {"descriptor cut short", truncated, std::nullopt},
        {"no sense data", {}, std::nullopt},
        {"vendor-specific response code", {0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeAtaRegisters(c.sense), c.registers) << c.what;
}

TEST(PassThroughCodec, JudgingAnSgIoOutcome)
{
    struct Case {
        const char *what;
        int ioctlErrno;
        std::uint8_t scsiStatus;
        std::uint16_t host, driver;
        Bytes sense;
        qint32 code;
    };
    // Driver status 08h means that sense data came along and is no failure in itself. The two
    // aborts differ in what is behind them: with registers the drive itself refused, which is an
    // error; with 47h and no registers the command was lost on its way, which counts as not
    // responding. Time-outs, a busy device and one becoming ready are of this second kind, where
    // asking again can help.
    const Case cases[] = {
        {"recorded: answered with registers (CK_COND)", 0, 0x02, 0, 0x08, kRecordedReturnStatus, tq::kSmartSuccess},
        {"recorded: aborted by the drive, older libata", 0, 0x02, 0, 0x08, kRecordedAbortedFixed, tq::kSmartError},
        {"good status, nothing to tell", 0, 0x00, 0, 0, {}, tq::kSmartSuccess},
        {"no CAP_SYS_RAWIO", EPERM, 0, 0, 0, {}, tq::kSmartNotPermitted},
        {"no read access", EACCES, 0, 0, 0, {}, tq::kSmartNotPermitted},
        {"not a SCSI generic device", ENOTTY, 0, 0, 0, {}, tq::kSmartNotFound},
        {"device gone", ENODEV, 0, 0, 0, {}, tq::kSmartNotFound},
        {"timed out in the host", 0, 0, 0x03, 0, {}, tq::kSmartNotResponding},
        {"no connection any more", 0, 0, 0x01, 0, {}, tq::kSmartNotFound},
        {"timed out in the driver", 0, 0, 0, 0x06, {}, tq::kSmartNotResponding},
        {"busy", 0, 0x08, 0, 0, {}, tq::kSmartNotResponding},
        {"aborted by the drive", 0, 0x02, 0, 0x08, descriptorSense(0x0B, 0x00, 0x00, kAborted), tq::kSmartError},
        {"aborted on the way", 0, 0x02, 0, 0x08, {0x72, 0x0B, 0x47, 0x00, 0, 0, 0, 0}, tq::kSmartNotResponding},
        {"no ATA behind the SCSI device", 0, 0x02, 0, 0x08, fixedSense(0x05, 0x20, 0x00, {}), tq::kSmartNotFound},
        {"becoming ready", 0, 0x02, 0, 0x08, {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01}, tq::kSmartNotResponding},
        {"check condition without sense", 0, 0x02, 0, 0, {}, tq::kSmartError},
    };
    for (const Case &c : cases) {
        SgIoOutcome outcome;
        outcome.ioctlErrno = c.ioctlErrno;
        outcome.scsiStatus = c.scsiStatus;
        outcome.hostStatus = c.host;
        outcome.driverStatus = c.driver;
        outcome.sense = c.sense;
        EXPECT_EQ(judgeAtaCommand(outcome).code, c.code) << c.what;
    }
}

TEST(PassThroughCodec, SmartReturnStatusAndPowerMode)
{
    EXPECT_EQ(decodeSmartReturnStatus(kSmartOk), false);
    EXPECT_EQ(decodeSmartReturnStatus(kSmartFailing), true);
    // Neither pair is in LBA mid and high: the answer tells nothing and must not pass for healthy.
    EXPECT_EQ(decodeSmartReturnStatus(AtaRegisters{0, 0, 0, 0, 0, 0, 0x50}), std::nullopt);

    // Single values count, not ranges: 40h is standby while 41h next to it is active, and 12h is
    // unknown rather than taken for one of its neighbours.
    const std::pair<std::uint8_t, PowerMode> modes[] = {
        {0x00, PowerMode::Standby}, {0x01, PowerMode::Standby}, {0x40, PowerMode::Standby}, {0x80, PowerMode::Idle},
        {0x83, PowerMode::Idle},    {0xFF, PowerMode::Active},  {0x41, PowerMode::Active},  {0x12, PowerMode::Unknown},
    };
    for (const auto &[count, mode] : modes)
        EXPECT_EQ(decodePowerMode(count), mode) << int(count);
}

TEST(PassThroughCodec, IdentifyDeviceWords)
{
    auto identify = [](std::uint16_t w82, std::uint16_t w85, std::uint16_t w87, bool checksum) {
        IdentifyDeviceData data{};
        // Words are little-endian: 746Bh in word 82 puts 6Bh at byte 164 and 74h at byte 165.
        auto put = [&](int word, std::uint16_t value) {
            data[std::size_t(word) * 2] = std::uint8_t(value);
            data[std::size_t(word) * 2 + 1] = std::uint8_t(value >> 8);
        };
        put(0, 0x0040); // fixed ATA device
        put(82, w82);
        put(85, w85);
        put(87, w87);
        if (checksum) {
            // The signature A5h must be in place before the sum is taken, since byte 510 is part
            // of it. Byte 511 then brings all 512 bytes to zero modulo 256: for the first case the
            // others add up to 345h, which is 45h in a byte, so BBh is stored.
            put(255, 0x00A5);
            std::uint8_t sum = 0;
            for (int i = 0; i < 511; ++i)
                sum = std::uint8_t(sum + data[std::size_t(i)]);
            data[511] = std::uint8_t(-sum);
        }
        return data;
    };
    struct Case {
        const char *what;
        IdentifyDeviceData data;
        bool valid, supported;
        std::optional<bool> enabled;
    };
    IdentifyDeviceData badChecksum = identify(0x746B, 0x7469, 0x4163, true);
    badChecksum[511] ^= 0x01;
    IdentifyDeviceData atapi = identify(0x746B, 0x7469, 0x4163, false);
    atapi[1] = 0x85; // word 0: 8580h, a packet device
    // Bit 0 is S.M.A.R.T. in words 82 and 85: set in 746Bh and 7469h, clear in 7468h. Word 85
    // counts only when word 87 has bit 14 set and bit 15 clear, as in 4163h; with 0000h the
    // enabled state stays open. FFFFh in word 82 reports nothing, so its set bit 0 is not taken as
    // support.
    const Case cases[] = {
        {"supported and enabled (integrity word in use)", identify(0x746B, 0x7469, 0x4163, true), true, true, true},
        {"supported, switched off", identify(0x746B, 0x7468, 0x4163, false), true, true, false},
        {"words 85-87 not valid", identify(0x746B, 0x7469, 0x0000, false), true, true, std::nullopt},
        {"no S.M.A.R.T. feature set", identify(0x7468, 0x7468, 0x4163, false), true, false, false},
        {"word 82 all ones", identify(0xFFFF, 0x7469, 0x4163, false), true, false, true},
        {"integrity word disagrees", badChecksum, false, false, std::nullopt},
        {"packet device", atapi, false, false, std::nullopt},
        {"blank", IdentifyDeviceData{}, false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const IdentifyFacts facts = decodeIdentifyDevice(c.data);
        EXPECT_EQ(facts.valid, c.valid) << c.what;
        EXPECT_EQ(facts.smartSupported, c.supported) << c.what;
        EXPECT_EQ(facts.smartEnabled, c.enabled) << c.what;
    }
}

TEST(PassThroughCodec, NvmeHealthLogCommandAndAnswers)
{
    std::array<std::uint8_t, 512> page{};
    const nvme_passthru_cmd command = encodeGetHealthLog(0xFFFFFFFF, page.data());
    EXPECT_EQ(command.opcode, 0x02);
    EXPECT_EQ(command.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(command.data_len, 512u);
    EXPECT_EQ(command.cdw10, 0x007F0002u); // 128 dwords less one, log 02h
    EXPECT_EQ(command.cdw11, 0u);
    EXPECT_EQ(command.addr, std::uint64_t(reinterpret_cast<std::uintptr_t>(page.data())));

    struct Case {
        const char *what;
        int result, error;
        qint32 code;
        bool retryWithNamespace;
    };
    // A result of -1 is a failed call with its errno, a positive one the controller's own status.
    // 4002h is Invalid Field, 02h, with the Do Not Retry bit 4000h, which must not hide the code.
    // A second try with the real namespace is for the two codes that can mean a refused broadcast
    // id; after a reset or with an unready namespace another id would not help.
    const Case cases[] = {
        {"success", 0, 0, tq::kSmartSuccess, false},
        {"no CAP_SYS_ADMIN", -1, EACCES, tq::kSmartNotPermitted, false},
        {"interrupted", -1, EINTR, tq::kSmartNotResponding, false},
        {"broadcast namespace refused: Invalid Field", 0x4002, 0, tq::kSmartError, true},
        {"Invalid Namespace or Format", 0x000B, 0, tq::kSmartError, true},
        {"Namespace Not Ready", 0x0082, 0, tq::kSmartNotResponding, false},
        {"aborted by the host (a reset)", 0x0371, 0, tq::kSmartNotResponding, false},
        {"Internal Error", 0x0006, 0, tq::kSmartError, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(judgeNvmeAdminCommand(c.result, c.error), c.code) << c.what;
        EXPECT_EQ(nvmeRetryWithNamespace(c.result), c.retryWithNamespace) << c.what;
    }
}
