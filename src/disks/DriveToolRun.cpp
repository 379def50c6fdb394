/*
 * Builds the drive tool's command for one disk, runs it and folds the outcome into one
 * DriveToolResult. A run passes its gates in order: the application is not stopping, the tool is
 * present, and the platform either takes the run over or leaves it to a child process here. Both
 * routes decode the output the same way and log when it was cut off. The flag that keeps a missing
 * tool from being logged again is shared by the callers, hence atomic. A refusal recorded by the
 * delegated route is turned into text for the user separately.
 */
#include "disks/DriveToolRun.h"

#include "platform/Platform.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Task.h"

#include <QFileInfo>

#include <atomic>

namespace {

// A machine without the drive tool is told once per run of the application what is missing
// and how to get it; every later run of the tool is quietly not started.
std::atomic<bool> g_missingToolReported{false};

// Looks at the file anew on each call, so a tool installed while the application runs is picked up
// without a restart.
bool driveToolInstalled(const QString &executable)
{
    if (QFileInfo(executable).isExecutable()) {
        g_missingToolReported.store(false); // installed meanwhile: a later removal is told again
        return true;
    }
    // The exchange sets the flag and reads its old value in one step, so of several threads that
    // find the tool missing at once, one logs and the others return quietly.
    if (g_missingToolReported.exchange(true))
        return false;
    if (QFileInfo(executable).fileName() == QLatin1String("sim_smartctl"))
        tq_log_level(kLogError,
                     "S.M.A.R.T.: the simulated machine's stand-in drive tool (%@) is not there, so its self-tests and attribute "
                     "values are not available. Build the project (scripts/build), or install Vigilon's package, which brings it.",
                     executable);
    else
        tq_log_level(kLogError,
                     "S.M.A.R.T.: the drive tool smartctl (%@) is not installed, so self-tests and attribute values are not "
                     "available. Install the package smartmontools (Debian, Ubuntu: sudo apt install smartmontools); Vigilon "
                     "uses it from the next check on.",
                     executable);
    return false;
}

} // namespace

// runDriveTool() depends on the order: it takes the first element as the program to look for and
// the last as the device to hand to the delegated run, so new options belong between them.
QStringList driveToolCommand(int diskNumber, const QStringList &useArguments)
{
    tq::Platform &machine = tq::platform();
    const tq::DriveToolLocation tool = machine.driveTool().location();
    QStringList command{tool.executable, QStringLiteral("--tolerance=permissive"), QStringLiteral("--drivedb=") + tool.driveDatabase};
    // The plus sign makes smartctl add the file's entries to the database named before instead of
    // replacing it.
    for (const QString &added : tool.addedDatabases)
        command.append(QStringLiteral("--drivedb=+") + added);
    command.append(QStringLiteral("--smart=on"));
    command += useArguments;
    command.append(machine.diskNames().driveToolDevice(diskNumber));
    return command;
}

// 7-bit ASCII: any other byte is no character of the output.
static QString decodeAscii(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    // Each byte gives one character, so a two-byte UTF-8 letter becomes two U+FFFD.
    for (char byte : bytes)
        text.append(quint8(byte) < 0x80 ? QChar(quint8(byte)) : QChar(QChar::ReplacementCharacter));
    return text;
}

DriveToolResult runDriveTool(int diskNumber, DriveToolUse use, double limitSeconds)
{
    DriveToolResult result;
    // Filled in before the early returns, so the caller can show the command of a run that never
    // started.
    result.command = driveToolCommand(diskNumber, driveToolArguments(use));
    // Tested before the installation check, so that a shutdown is not logged as a missing tool.
    if (tq::programsStopped()) {
        result.stopped = true;
        return result;
    }
    if (!driveToolInstalled(result.command.first()))
        return result;
    tq::DriveTool &tool = tq::platform().driveTool();
    if (tool.delegated()) {
        const tq::DriveToolDelegatedRun run = tool.runDelegated(result.command.last(), use);
        result.launched = run.launched;
        result.refusal = run.refusal;
        result.refusalDetail = run.refusalDetail;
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
        // A start that fails because programs are being stopped is no launch failure, so no report
        // is made for it.
        if (tq::programsStopped())
            result.stopped = true;
        else
            tq::reportLaunchFailure();
        return result;
    }
    result.launched = true;
    if (limitSeconds > 0)
        result.timedOut = process.waitUntilExitWithTimeout(limitSeconds);
    else
        process.waitUntilExit();
    // A run cut off by its limit while the application stops counts as stopped and not as timed
    // out; one that ended within the limit keeps both flags false.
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

QString driveToolRefusalText(const DriveToolResult &result)
{
    using tq::DriveToolRefusal;
    switch (result.refusal) {
    case DriveToolRefusal::None:
        return {};
    case DriveToolRefusal::NotAuthorized:
        return makeLocalizedString("Refused: polkit does not allow this user to use the drives through Vigilon's helper (%@). An "
                                       "administrator can allow it with a polkit rule in /etc/polkit-1/rules.d/; Vigilon's log shows one.",
                                       result.refusalDetail);
    case DriveToolRefusal::NoPolkit:
        return makeLocalizedString("Refused: Vigilon's helper cannot ask polkit, so it allows nothing (%@). Install and start polkit "
                                       "(the package polkitd), or run Vigilon as root.",
                                       result.refusalDetail);
    case DriveToolRefusal::NotServed:
        return makeLocalizedString("Refused: Vigilon's helper does not serve this request: %@.", result.refusalDetail);
    case DriveToolRefusal::Unreachable:
        return makeLocalizedString("Vigilon's helper for access to the drives cannot be reached (%@). Install Vigilon's package, which "
                                       "brings the helper, or run Vigilon as root.",
                                       result.refusalDetail);
    case DriveToolRefusal::DeviceFailed:
        return makeLocalizedString("Vigilon's helper could not open the drive: %@.", result.refusalDetail);
    }
    return {};
}
