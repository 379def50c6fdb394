// What the privileged helper agrees to do, decided without privileges and without touching a
// device: which device a caller may name, which drive-tool arguments it may ask for, which polkit
// action guards each request, and the command the helper then runs. The helper acts only on a
// verdict from here; the tests go through every rule as a table.
#pragma once

#include "platform/DriveToolUses.h"
#include "platform/linux/BlockDevices.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace tq::helper {

// The D-Bus names of the helper.
inline constexpr char kServiceName[] = "com.quorvex.Vigilon.Helper";
inline constexpr char kObjectPath[] = "/com/quorvex/Vigilon/Helper";
inline constexpr char kInterface[] = "com.quorvex.Vigilon.Helper1";
// Errors it answers with (the message says more).
inline constexpr char kErrorRefused[] = "com.quorvex.Vigilon.Helper.Error.Refused";           // not a device or arguments it serves
inline constexpr char kErrorNotAuthorized[] = "com.quorvex.Vigilon.Helper.Error.NotAuthorized"; // polkit said no
inline constexpr char kErrorNoPolkit[] = "com.quorvex.Vigilon.Helper.Error.NoPolkit";          // nobody to ask: refused
inline constexpr char kErrorFailed[] = "com.quorvex.Vigilon.Helper.Error.Failed";             // the device could not be opened
inline constexpr char kErrorBusy[] = "com.quorvex.Vigilon.Helper.Error.Busy";                 // too many calls of this caller at once

// The polkit actions (dist/polkit/com.quorvex.Vigilon.policy).
inline constexpr char kActionRead[] = "com.quorvex.Vigilon.read-smart";
inline constexpr char kActionSelfTest[] = "com.quorvex.Vigilon.start-self-test";

// The drive tool's run: as long as the application gives it, and as much output.
inline constexpr double kToolTimeLimit = 30;                 // seconds
inline constexpr qint64 kToolOutputLimit = qint64(4) << 20;  // bytes of standard output

struct Verdict {
    bool allowed = false;
    QString reason;          // why not, for the caller and the journal
    QString kernelName;      // "sda", "nvme0n1"
    QString devicePath;      // "/dev/sda"
    QString deviceNumber;    // "8:0", what the opened node must be
    bool ata = false, nvme = false;
    QString action;          // the polkit action that guards the request
    QStringList useArguments; // drive tool: the use's arguments, as given
};

// A device the caller names: "/dev/NAME" or "NAME", where NAME is a whole physical disk that
// sysfs lists (not a partition, not a logical device such as loop, md, dm or zram, not an
// optical drive, not a device with removable media) and nothing but letters and digits.
Verdict judgeDevice(const QString &device, const lnx::BlockScan &blocks);

// The S.M.A.R.T. status query of a device.
Verdict judgeStatusQuery(const QString &device, const lnx::BlockScan &blocks);

// A run of the drive tool: the device as above, and the arguments of one of the application's
// uses (driveToolUses()), exactly. Starting a self-test is its own action.
Verdict judgeDriveTool(const QString &device, const QStringList &useArguments, const lnx::BlockScan &blocks);

// Whether the node opened for a verdict is the device that was judged: a block device with the
// judged major:minor. A path replaced between the judgement and the open fails here.
bool isJudgedDevice(const Verdict &verdict, mode_t mode, dev_t rdev);

// The drive tool's command for a verdict, the device given as the descriptor the helper opened
// and judged ("/proc/self/fd/N": /dev/fd is a link that not every system makes), with its type
// named so that the tool does not guess it from a name: executable, "--tolerance=permissive",
// "--drivedb=DB", "--drivedb=+FILE" for each added database, "--smart=on", "-d TYPE", the use's
// arguments, "/proc/self/fd/N".
QStringList driveToolCommand(const Verdict &verdict, const QString &executable, const QString &driveDatabase,
                             const QStringList &addedDatabases, int fd);

} // namespace tq::helper
