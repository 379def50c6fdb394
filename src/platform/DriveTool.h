// Where the drive tool (smartctl of smartmontools, or a stand-in with the same arguments and
// markers) and its drive database live, and, on a machine where this process lacks the
// privilege to run it on the drives, the privileged helper that runs it instead.
#pragma once

#include "platform/DriveToolUses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tq {

struct DriveToolLocation {
    QString executable;       // absolute path
    QString driveDatabase;    // absolute path of "drivedb.h", given as --drivedb=
    QStringList addedDatabases; // entries that take precedence, each given as --drivedb=+ after it
    QString workingDirectory; // the folder the tool runs in
};

// Why the helper did not run the tool.
enum class DriveToolRefusal {
    None,
    NotAuthorized, // polkit said no for this user: an administrator can allow it with a polkit rule
    NoPolkit,      // the helper cannot ask polkit, so it allows nothing
    NotServed,     // the helper does not serve this device or these arguments
    Unreachable,   // no system bus, or the helper is not installed or cannot start
    DeviceFailed,  // the helper could not open the device
};

// A run of the tool that was made by the helper.
struct DriveToolDelegatedRun {
    bool launched = false;  // false: the helper refused or could not be reached (logged), or has no tool
    DriveToolRefusal refusal = DriveToolRefusal::None;
    QString refusalDetail;  // the helper's own words
    bool timedOut = false;
    bool truncated = false; // more output than the limit; the rest was dropped
    std::optional<int> exitStatus;
    QByteArray output;
};

class DriveTool {
public:
    virtual ~DriveTool() = default;
    virtual DriveToolLocation location() const = 0;

    // True where the tool cannot run in this process on the drives and runDelegated() runs it.
    virtual bool delegated() const { return false; }
    // The use for the device the tool would get; the helper adds the fixed leading arguments and
    // its own time and output limits.
    virtual DriveToolDelegatedRun runDelegated(const QString &device, DriveToolUse use)
    {
        Q_UNUSED(device);
        Q_UNUSED(use);
        return {};
    }
};

} // namespace tq
