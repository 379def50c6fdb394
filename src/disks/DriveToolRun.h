// Running the drive tool (smartctl) for one disk: the fixed leading arguments, the use's
// arguments, the device; standard output only, read after the end and decoded as 7-bit ASCII.
#pragma once

#include "platform/DriveTool.h"

#include <QString>
#include <QStringList>

#include <optional>

inline constexpr double kDriveToolTimeLimit = 30; // seconds, for the checks' runs
// smartctl's output is kilobytes; a tool gone wrong cannot take more memory than this.
inline constexpr qint64 kDriveToolOutputLimit = qint64(4) << 20;

struct DriveToolResult {
    QStringList command;    // executable and arguments
    bool launched = false;  // false: not installed (logged once per run), the system refused
                            // to start it (the alert was given), or the application stops
    bool timedOut = false;  // it did not end within the limit and was ended
    bool stopped = false;   // the application stops: it was ended early, or not started
    tq::DriveToolRefusal refusal = tq::DriveToolRefusal::None; // the privileged helper did not run it, and why
    QString refusalDetail;
    std::optional<int> exitStatus; // smartctl's bit set: 1 bad command line, 2 open failed, ...
    QString output;         // standard output; bytes outside ASCII read as U+FFFD

    // The command as one line, arguments joined by single blanks.
    QString commandLine() const { return command.join(u' '); }
};

// The whole command for disk N: the tool, "--tolerance=permissive", "--drivedb=…",
// "--smart=on", the use's arguments, and the platform's device for the disk.
QStringList driveToolCommand(int diskNumber, const QStringList &useArguments);

// Runs the tool and waits: at most limitSeconds when it is above 0 (then it is ended), else
// until it ends. A tool that is not installed is logged once per run of the application with how
// to install it; any other launch failure is reported through tq::reportLaunchFailure. Where the
// machine delegates the tool to its privileged helper, the helper runs it with the same limits. Blocks; call
// from background work or where the caller accepts the wait.
DriveToolResult runDriveTool(int diskNumber, DriveToolUse use, double limitSeconds = kDriveToolTimeLimit);

// For a run the helper did not make: what stopped it and how to grant it, for the window and the
// status (translated; the log has its own line). Empty when the helper did not refuse.
QString driveToolRefusalText(const DriveToolResult &result);
