/*
 * Builds the smartctl command for a numbered disk, runs it and hands back its output with flags
 * that tell how the run ended. A use is turned into arguments, these into the whole command, and
 * runDriveTool() then passes through fixed gates: application stopping, tool not installed, run by
 * the privileged helper, run as a child process. Each gate returns early with the command already
 * filled in, so callers can name it in messages.
 */
#include "disks/DriveToolRun.h"

#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Task.h"

#include <QFileInfo>

#include <atomic>

namespace {

// A machine without the drive tool is told once per run of the application what is missing
// and how to get it; every later run of the tool is quietly not started.
std::atomic<bool> g_missingToolReported{false};

bool driveToolInstalled(const QString &executable)
{
    if (QFileInfo(executable).isExecutable()) {
        g_missingToolReported.store(false); // installed meanwhile: a later removal is told again
        return true;
    }
    // The exchange sets the flag and reads its old value in one step, so of two checks running at
    // once only one logs the message.
    if (!g_missingToolReported.exchange(true))
        tq_log_level(kLogError,
                     "S.M.A.R.T.: the drive tool smartctl (%@) is not installed, so self-tests and attribute values are not "
                     "available. Install the package smartmontools (Debian, Ubuntu: sudo apt install smartmontools); Vigilon "
                     "uses it from the next check on.",
                     executable);
    return false;
}

} // namespace

QStringList driveToolArguments(DriveToolUse use)
{
    switch (use) {
    case DriveToolUse::StartShortSelfTest:
        return {QStringLiteral("-t"), QStringLiteral("short")};
    case DriveToolUse::StartLongSelfTest:
        return {QStringLiteral("-t"), QStringLiteral("long")};
    case DriveToolUse::SelfTestLog:
        return {QStringLiteral("-l"), QStringLiteral("selftest")};
    case DriveToolUse::Capabilities:
        return {QStringLiteral("-c")};
    case DriveToolUse::AllInformation:
        return {QStringLiteral("-a")};
    }
    return {};
}

// The positions matter to runDriveTool(), which takes the first element as the executable to look
// for and the last as the device for the helper. New arguments belong between the two.
QStringList driveToolCommand(int diskNumber, const QStringList &useArguments)
{
    tq::Platform &machine = tq::platform();
    const tq::DriveToolLocation tool = machine.driveTool().location();
    QStringList command{tool.executable, QStringLiteral("--tolerance=permissive"), QStringLiteral("--drivedb=") + tool.driveDatabase,
                        QStringLiteral("--smart=on")};
    command += useArguments;
    command.append(machine.diskNames().driveToolDevice(diskNumber));
    return command;
}

// 7-bit ASCII: any other byte is no character of the output.
static QString decodeAscii(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    // One character per byte keeps lengths equal: the two bytes of a UTF-8 "é" become two
    // replacement characters. The cast to quint8 is needed because char may be signed, and a byte
    // such as 0xE9 would then be negative and pass as below 0x80.
    for (char byte : bytes)
        text.append(quint8(byte) < 0x80 ? QChar(quint8(byte)) : QChar(QChar::ReplacementCharacter));
    return text;
}

DriveToolResult runDriveTool(int diskNumber, const QStringList &useArguments, double limitSeconds)
{
    DriveToolResult result;
    result.command = driveToolCommand(diskNumber, useArguments);
    if (tq::programsStopped()) {
        result.stopped = true;
        return result;
    }
    if (!driveToolInstalled(result.command.first()))
        return result;
    tq::DriveTool &tool = tq::platform().driveTool();
    if (tool.delegated()) {
        // The helper receives only the device and the use's arguments, not the command assembled
        // above, which here serves the result and the log message.
        const tq::DriveToolDelegatedRun run = tool.runDelegated(result.command.last(), useArguments);
        result.launched = run.launched;
        result.timedOut = run.timedOut;
        result.exitStatus = run.exitStatus;
        result.output = decodeAscii(run.output);
        if (run.truncated)
            tq_log_level(kLogError, "Error: %@ wrote more than %i MiB; only the first %i MiB are read", result.commandLine(),
                         int(kDriveToolOutputLimit >> 20), int(kDriveToolOutputLimit >> 20));
        return result;
    }
    tq::Process process;
    process.setStandardError(tq::Process::StandardError::Discard);
    process.setOutputLimit(kDriveToolOutputLimit);
    process.setWorkingDirectory(tq::platform().driveTool().location().workingDirectory);
    if (!process.start(result.command)) {
        // A start refused because the application is stopping is no fault of the tool, so it is
        // marked as stopped and raises no alert.
        if (tq::programsStopped())
            result.stopped = true;
        else
            tq::reportLaunchFailure();
        return result;
    }
    result.launched = true;
    // A limit of 0 or less waits without end; timedOut then stays false.
    if (limitSeconds > 0)
        result.timedOut = process.waitUntilExitWithTimeout(limitSeconds);
    else
        process.waitUntilExit();
    // When the application stops, a run cut short is reported as stopped, not as a timeout. A run
    // that had ended by itself keeps both flags false. The first assignment reads timedOut, so it
    // must come before the reset.
    if (tq::programsStopped()) {
        result.stopped = result.stopped || result.timedOut;
        result.timedOut = false;
    }
    result.exitStatus = process.exitStatus();
    result.output = decodeAscii(process.readAll());
    if (process.outputTruncated())
        tq_log_level(kLogError, "Error: %@ wrote more than %i MiB; only the first %i MiB are read", result.commandLine(),
                     int(kDriveToolOutputLimit >> 20), int(kDriveToolOutputLimit >> 20));
    return result;
}

DriveToolResult runDriveTool(int diskNumber, DriveToolUse use, double limitSeconds)
{
    return runDriveTool(diskNumber, driveToolArguments(use), limitSeconds);
}
