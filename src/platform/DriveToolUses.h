// Every use Vigilon makes of the drive tool, in one table: the checks, the disk tools and the
// diagnosis tool run the tool only by naming a use, and the privileged helper serves exactly the
// argument lists of this table (src/helper/HelperRules.cpp), so that a use added here is served
// there and a use typed out anywhere else does not compile.
#pragma once

#include <QList>
#include <QStringList>

#include <optional>

enum class DriveToolUse {
    StartShortSelfTest, // -t short: "Testing has begun", "Self-test has begun" (NVMe); "Operation not supported by device"
    StartLongSelfTest,  // -t long
    SelfTestLog,        // -l selftest: the line beginning with "# 1" (" 0" in NVMe logs)
    Capabilities,       // -c: "Self-test routine in progress", "% of test remaining."
    AllInformation,     // -a: the "NVMe Log" section or the table after "ATTRIBUTE_NAME"; the watch's forced reading
    WatchReading,       // -n standby -a: the status runs' reading, which leaves a drive in standby asleep
};

struct DriveToolUseSpec {
    DriveToolUse use;
    QStringList arguments;  // as the tool gets them, between the fixed leading arguments and the device
    bool startsSelfTest;    // changes the drive's state: guarded by its own polkit action
};

// All uses, each once.
const QList<DriveToolUseSpec> &driveToolUses();

QStringList driveToolArguments(DriveToolUse use);
// The use whose arguments these are, exactly; none for anything else.
std::optional<DriveToolUse> driveToolUseOf(const QStringList &arguments);
