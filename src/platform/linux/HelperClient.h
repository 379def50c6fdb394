// The user's side of the privileged helper (vigilon-helper, the D-Bus system service
// com.quorvex.Vigilon.Helper): a Vigilon without the privilege for the drives' pass-through and
// smartctl asks the helper, which polkit authorises per call. A refusal, or a helper that cannot
// be reached, leaves the status unknown; the log says once per reason how to grant access.
#pragma once

#include "platform/DriveTool.h"
#include "platform/SmartPassThrough.h"

#include <QString>

namespace tq::lnx {

class LinuxStorage;

// Whether this process can send raw commands to the drives itself: CAP_SYS_RAWIO in its
// effective set (root has it, so has the headless service). VIGILON_DRIVE_ACCESS=helper or
// =direct overrides the answer.
bool hasDirectDriveAccess();

// The helper's S.M.A.R.T. status query behind the pass-through's interface: opening a device
// asks the helper for the whole query, and the device then answers from that result.
class HelperSmartPassThrough final : public SmartPassThrough {
public:
    explicit HelperSmartPassThrough(const LinuxStorage &storage);
    std::unique_ptr<SmartDevice> openDevice(const QString &deviceName, qint32 *status) override;

private:
    const LinuxStorage &storage_;
};

// smartctl through the helper.
DriveToolDelegatedRun runDriveToolThroughHelper(const QString &device, DriveToolUse use);

// What a failed call to the helper means for the tool's run, by the D-Bus error's name.
DriveToolRefusal refusalOf(const QString &errorName);

// The log line for a failed call to the helper, by the D-Bus error's name and message; empty
// when it needs none. Each reason is logged once per run of the application.
QString helperAdvice(const QString &errorName, const QString &errorMessage);

} // namespace tq::lnx
