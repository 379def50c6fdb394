// The helper's D-Bus object on the system bus. Each call is judged (HelperRules), then
// authorised by polkit for the calling bus name, then carried out on the device node that the
// helper opened itself and checked to be the judged device; calls run on worker threads so that
// one slow drive does not hold up the others.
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

#include <atomic>

namespace tq::helper {

class HelperService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit HelperService(QDBusConnection bus, QObject *parent = nullptr);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // No call under way, and none for this long.
    bool idleFor(qint64 milliseconds) const;

private:
    void serve(const QDBusMessage &message);
    QDBusMessage smartStatus(const QDBusMessage &message);
    QDBusMessage runDriveTool(const QDBusMessage &message);
    // Null message when allowed, else the error reply.
    QDBusMessage authorise(const QDBusMessage &message, const QString &action);

    QDBusConnection bus_;
    std::atomic<int> busy_{0};
    mutable QMutex lock_;
    QElapsedTimer sinceLast_;
};

} // namespace tq::helper
