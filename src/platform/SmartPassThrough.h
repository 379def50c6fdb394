// The drive's own S.M.A.R.T. summary status without any tool: ATA SMART RETURN STATUS (with
// ENABLE OPERATIONS and ATTRIBUTE AUTOSAVE) and the NVMe SMART / health information log.
//
// Every operation answers with a status code: 0 for success, otherwise one of the codes below
// or another non-zero code of the implementation.
#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace tq {

enum SmartStatusCode : qint32 {
    kSmartSuccess = 0,
    kSmartNotFound = qint32(0xE00002BE),      // no such device, or not S.M.A.R.T. capable
    kSmartError = qint32(0xE00002BC),         // general failure
    kSmartNotPermitted = qint32(0xE00002E2),  // the system refused access (privileges)
    kSmartNotResponding = qint32(0xE00002ED), // the device does not respond; worth retrying
    kSmartDriveAsleep = qint32(0xE00002D8),   // in standby or suspended: not asked, so as not to wake it
};

using NvmeHealthLog = std::array<std::uint8_t, 512>; // log page 02h; byte 0: critical warning

// What the drive's S.M.A.R.T. settings were when the device was opened; none when unknown.
struct AtaSmartSettings {
    std::optional<bool> operationsEnabled;
    std::optional<bool> autosaveEnabled;
};

// One opened block-storage device. Used from one thread; released by destruction.
class SmartDevice {
public:
    virtual ~SmartDevice() = default;

    // Properties of the block-storage device: "SMART Capable" (bool), "IOUserClientClass"
    // (text, "ATASMARTUserClient" for ATA drives), "NVMe SMART Capable" (bool). Invalid when
    // absent.
    virtual QVariant property(const QString &key) const = 0;

    // ATA interface. Opening it first; the other calls only after a successful open. False
    // when it cannot be opened; *status then holds the code of the step that failed, which may
    // be 0 when the device simply offers no such interface.
    virtual bool openAtaInterface(qint32 *status) = 0;
    virtual AtaSmartSettings ataSettingsAsFound() const = 0;
    virtual qint32 ataEnableDisableOperations(bool enable) = 0;
    virtual qint32 ataEnableDisableAutosave(bool enable) = 0;
    // thresholdExceeded is written only on success.
    virtual qint32 ataReturnStatus(bool *thresholdExceeded) = 0;

    // NVMe interface, opened as the ATA one.
    virtual bool openNvmeInterface(qint32 *status) = 0;
    // log is written only on success.
    virtual qint32 nvmeReadHealthLog(NvmeHealthLog *log) = 0;
};

class SmartPassThrough {
public:
    virtual ~SmartPassThrough() = default;
    // The block-storage device behind a device name "diskN" (the whole disk or one of its
    // partitions, found by walking up from the medium). Null with *status set (kSmartNotFound
    // when there is no such device or no block-storage device above it).
    virtual std::unique_ptr<SmartDevice> openDevice(const QString &deviceName, qint32 *status) = 0;
};

} // namespace tq
