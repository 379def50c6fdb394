/*
 * Asks a drive for its own health verdict and reduces the ATA or NVMe answer to one summary
 * status. queryDisk() repeats PrintSMARTDataForBSDNode() while the drive does not respond, waiting
 * in retryPause() between tries; checkDisk() drops the code and keeps the status. The replaceable
 * pause is shared between threads under a lock.
 */
#include "disks/SmartStatus.h"

#include "platform/Platform.h"
#include "platform/SmartStatusQuery.h"
#include "support/Log.h"

#include <QThread>

#include <mutex>

namespace {

constexpr int kMaximumRetries = 50;

std::mutex g_pauseLock;
std::function<void()> g_pause;

void retryPause()
{
    // Copied under the lock but called after its release, so a long pause blocks nobody and the
    // function may itself call setSmartRetryPause().
    std::function<void()> pause;
    {
        std::lock_guard guard(g_pauseLock);
        pause = g_pause;
    }
    if (pause)
        pause();
    else
        QThread::msleep(100);
}

} // namespace

qint32 PrintSMARTDataForBSDNode(const QString &deviceName, int *status)
{
    // The longer prefix is tested first: /dev/rdisk2 becomes disk2, whereas cutting only /dev/
    // would leave rdisk2, which the next test rejects.
    QString name = deviceName;
    if (name.startsWith(QLatin1String("/dev/r")))
        name = name.mid(6);
    else if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    if (!name.startsWith(QLatin1String("disk")))
        return tq::kSmartNotFound;

    qint32 code = tq::kSmartNotFound;
    const std::unique_ptr<tq::SmartDevice> device = tq::platform().smart().openDevice(name, &code);
    // A missing device with code 0 would read as success, so it becomes not found.
    if (!device)
        return code != 0 ? code : tq::kSmartNotFound;

    const tq::SmartStatusAnswer answer = tq::querySmartStatus(*device);
    switch (answer.kind) {
    case tq::SmartStatusAnswer::Ata:
        if (answer.opened && answer.code == 0)
            *status = answer.thresholdExceeded ? kSmartStatusFailing : kSmartStatusVerified;
        return answer.code;
    case tq::SmartStatusAnswer::Nvme:
        // Byte 0 holds the critical-warning bits (spare, temperature, reliability, read-only,
        // volatile backup, persistent memory).
        if (answer.opened && answer.code == 0)
            *status = answer.healthLog[0] == 0 ? kSmartStatusVerified : kSmartStatusFailing;
        return answer.code;
    case tq::SmartStatusAnswer::None: break;
    }
    return tq::kSmartNotFound;
}

void setSmartRetryPause(std::function<void()> pause)
{
    std::lock_guard guard(g_pauseLock);
    g_pause = std::move(pause);
}

DiskQuery queryDisk(int diskNumber)
{
    const QString name = makeString("disk%i", diskNumber);
    int status = kSmartStatusUnknown;
    qint32 code = PrintSMARTDataForBSDNode(name, &status);
    // At most 51 queries and 50 pauses; at 100 ms each the pauses add up to 5 seconds.
    for (int retry = 0; code == tq::kSmartNotResponding && retry < kMaximumRetries; ++retry) {
        retryPause();
        code = PrintSMARTDataForBSDNode(name, &status);
    }
    if (code != 0 && status == kSmartStatusVerified) {
        tq_log_level(kLogError, "Error: S.M.A.R.T. check downgraded result for disk%i from VERIFIED to UNKNOWN because some error(%i) occured.",
                     diskNumber, code);
        return {kSmartStatusUnknown, code};
    }
    return {status, code};
}

int checkDisk(int diskNumber) { return queryDisk(diskNumber).status; }
