// The helper's D-Bus object on the system bus. Each call is admitted on the bus's thread: its
// size is checked (a device name or an argument list too long for any real call is refused before
// anything is copied), its caller may have at most kCallsPerCaller calls under way (one user's
// backlog never delays another's: more are refused at once), it is judged (HelperRules), and
// polkit is asked for the calling bus name without waiting for the answer. Only an authorised
// call then takes a worker thread, where it is carried out on the device node that the helper
// opened itself and checked to be the judged device; one slow drive does not hold up the others.
//
//   SmartStatus(s device) -> (i code, s kind, b thresholdExceeded, ay healthLog)
//     code: the platform's S.M.A.R.T. status code of the whole query (0 success); kind "ata",
//     "nvme" or "" (not capable); thresholdExceeded for ATA, the 512-byte health log for NVMe.
//   RunDriveTool(s device, as arguments) -> (b launched, b timedOut, b truncated, i exitStatus, ay output)
//     exitStatus -1 when the tool was killed.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>

#include <QHash>

#include <atomic>
#include <memory>

class QThreadPool;

namespace tq::helper {

// A caller with this many calls under way has the next refused with kErrorBusy.
inline constexpr int kCallsPerCaller = 8;
// No call Vigilon makes comes near these.
inline constexpr qsizetype kMaxDeviceLength = 256;
inline constexpr qsizetype kMaxArguments = 32;
inline constexpr qsizetype kMaxArgumentLength = 256;
// Error texts repeat at most this much of what the caller sent.
inline constexpr qsizetype kMaxErrorText = 300;

struct PendingCall;

class HelperService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit HelperService(QDBusConnection bus, QObject *parent = nullptr);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // No call under way, and none for this long.
    bool idleFor(qint64 milliseconds) const;

private:
    void admit(const QDBusMessage &message);
    void authorised(const std::shared_ptr<PendingCall> &call, const QDBusMessage &polkitReply);
    // Sends the reply and counts the call as done.
    void finish(const std::shared_ptr<PendingCall> &call, const QDBusMessage &reply);
    QDBusMessage smartStatus(const PendingCall &call);
    QDBusMessage runDriveTool(const PendingCall &call);
    // The uid of a caller's connection, asked of the bus once per connection.
    std::optional<uint> callerUid(const QString &busName);

    QDBusConnection bus_;
    QThreadPool *workers_;
    std::atomic<int> busy_{0};
    mutable QMutex lock_;
    QElapsedTimer sinceLast_;
    QHash<uint, int> underWay_;         // per caller uid, under lock_
    QHash<QString, uint> uidOfName_;    // bus thread only
};

} // namespace tq::helper
