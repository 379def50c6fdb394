// Where the drive tool (smartctl of smartmontools, or a stand-in with the same arguments and
// markers) and its drive database live.
#pragma once

#include <QString>

namespace tq {

struct DriveToolLocation {
    QString executable;       // absolute path
    QString driveDatabase;    // absolute path of "drivedb.h", given as --drivedb=
    QString workingDirectory; // the folder the tool runs in
};

class DriveTool {
public:
    virtual ~DriveTool() = default;
    virtual DriveToolLocation location() const = 0;
};

} // namespace tq
