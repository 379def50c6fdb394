// External programs, run without a shell: a command is a list whose first element is the
// executable's absolute path and whose other elements are its arguments, passed unchanged.
//
// The run functions block the calling thread until the program's output has ended; call them
// from background work, never from the main thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tq {

// One started program with pipes on its standard output (and standard error). Standard input
// is /dev/null. Output is collected whenever the object waits or reads, so a program is never
// blocked on a full pipe while its caller waits for it. Use from one thread at a time.
//
// Destroying a Process closes its pipes but does not end the program; an unfinished program is
// reaped in the background when it ends.
class Process {
public:
    enum class StandardError {
        Separate, // its own pipe, read with readAllStandardError
        Merged,   // the same pipe as standard output
        Inherit,  // wherever this application's standard error goes
        Discard,  // /dev/null
    };
    enum class Channel { StandardOutput, StandardError };
    enum class TerminationReason { Exit, Signal };

    Process();
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Before start.
    void setStandardError(StandardError mode);
    void setWorkingDirectory(const QString &path);
    // Each chunk as it is read goes to handler instead of being collected for readAll. Called
    // on the thread that waits or reads.
    void setOutputHandler(std::function<void(Channel, const QByteArray &)> handler);
    // At most this many bytes per stream are kept for readAll; what comes after them is read
    // (so the program never blocks) and dropped. 0: no limit.
    void setOutputLimit(qint64 bytes);
    // Whether bytes were dropped for the limit.
    bool outputTruncated() const;

    // False when the system refuses to start the program; errorString() says why. Callers
    // that start programs themselves then call reportLaunchFailure() and give up the run.
    bool start(const QStringList &command);
    QString errorString() const;
    qint64 pid() const; // 0 before a successful start

    bool isRunning();
    // After the end: the exit code, or the signal number when terminationReason() is Signal.
    // None while running, before start, or when the status could not be read.
    std::optional<int> exitStatus() const;
    TerminationReason terminationReason() const;

    // Waits until the program ends. When it still runs after limit seconds it is asked to
    // terminate (SIGTERM), again every 0.05 s; one that still runs after a grace period of 2 s
    // is killed (SIGKILL). Returns true when termination had to be requested. Only a program
    // that cannot be killed (stuck in the kernel) is left running, 2 s after the SIGKILL.
    bool waitUntilExitWithTimeout(double limit);
    // Waits without a limit.
    void waitUntilExit();
    // Waits at most limit seconds, never terminating; true when the program has ended.
    bool waitForExit(double limit);
    // Reads until every pipe has reached its end (all writers, children included, closed it).
    void waitForEndOfOutput();
    void terminate(); // SIGTERM once

    // The standard output (with Merged: both streams) collected so far, and what waits in the
    // pipe now; taken out of the object. After the program has ended this is all it wrote.
    QByteArray readAll();
    QByteArray readAllStandardError();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The shut-down: from now on every wait for a program ends it at once (SIGTERM, then SIGKILL
// after the grace period), a wait for the end of output stops waiting, and no program starts
// any more (start() fails with "the application is stopping"). There is no way back.
void stopAllPrograms();
bool programsStopped();

// The text every Part shows when the system cannot start an external program.
QString launchFailureAlertText();
// What reportLaunchFailure does; an empty function restores the default, which logs at level
// Error and hands the alert (launchFailureAlertText, button "OK") to the main thread.
void setLaunchFailureHandler(std::function<void()> handler);
void reportLaunchFailure();

} // namespace tq
