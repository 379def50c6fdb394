// The machine the application runs on, chosen once in main: the real Linux machine or a
// simulated one described by a JSON file. Everything the logic asks of the operating system
// goes through the parts below. Every part may be used from the main thread and from
// background work at the same time.
#pragma once

#include "platform/DeviceTree.h"
#include "platform/DiskNames.h"
#include "platform/DriveTool.h"
#include "platform/Events.h"
#include "platform/HostFacts.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerSources.h"
#include "platform/RaidListing.h"
#include "platform/SmartPassThrough.h"
#include "platform/SystemLog.h"
#include "platform/Volumes.h"

namespace tq {

class Platform {
public:
    virtual ~Platform() = default;

    virtual Volumes &volumes() = 0;
    virtual DeviceTree &deviceTree() = 0;
    virtual SmartPassThrough &smart() = 0;
    virtual PowerSources &power() = 0;
    virtual NetworkInterfaces &network() = 0;
    virtual HostFacts &host() = 0;
    virtual DiskNames &diskNames() = 0;
    virtual SystemLog &systemLog() = 0;
    virtual RaidListing &raid() = 0;
    virtual DriveTool &driveTool() = 0;
    virtual Events &events() = 0;

    // The process is about to end, perhaps without destructors: remove temporary files.
    virtual void prepareForExit() {}
};

// The machine in use. Using it before one was chosen is a programming error and ends the
// process with a message.
Platform &platform();
// Not owned; it must outlive its use. nullptr forgets the choice.
void setPlatform(Platform *machine);
bool hasPlatform();

// Installs a machine for a scope (tests), restoring the previous choice afterwards.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform &machine);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform &) = delete;
    ScopedPlatform &operator=(const ScopedPlatform &) = delete;

private:
    Platform *previous_;
};

} // namespace tq
