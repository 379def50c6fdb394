/*
 * Asks a disk for its S.M.A.R.T. health and reduces the answer to verified, failing or unknown,
 * together with an error code. queryDisk() builds the device name and repeats the query while the
 * device does not respond; PrintSMARTDataForBSDNode() opens the device and picks the ATA or NVMe
 * path by its properties. The status is written only on success, so the caller's initial value
 * stands after an error.
 */
#include "disks/SmartStatus.h"

#include "platform/Platform.h"
#include "support/Log.h"

#include <QThread>

#include <mutex>

namespace {

// With the default pause of 100 ms, 50 retries add about 5 s of waiting to the queries themselves.
constexpr int kMaximumRetries = 50;

std::mutex g_pauseLock;
std::function<void()> g_pause;

void retryPause()
{
    // The function is copied under the lock and called outside it, so a pause that takes long or
    // calls setSmartRetryPause() cannot block on the mutex.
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

// Switched-on settings are put back as found. Where the earlier state is unknown the setting
// stays on: switching it off could disable what other tools of the machine rely on, while
// leaving it on harms nothing.
void restoreAtaSettings(tq::SmartDevice &device, const tq::AtaSmartSettings &asFound, bool autosaveSwitchedOn)
{
    // Autosave goes first because an ATA drive rejects this command once S.M.A.R.T. operations are
    // off. Comparing with false, not negating, keeps an unknown state from counting as off.
    if (autosaveSwitchedOn && asFound.autosaveEnabled == false)
        device.ataEnableDisableAutosave(false);
    if (asFound.operationsEnabled == false)
        device.ataEnableDisableOperations(false);
}

qint32 queryAta(tq::SmartDevice &device, int *status)
{
    qint32 code = 0;
    if (!device.openAtaInterface(&code))
        return code;
    // Has to be read before the first switch below, or the settings would be seen as already on
    // and never be put back.
    const tq::AtaSmartSettings asFound = device.ataSettingsAsFound();
    code = device.ataEnableDisableOperations(true);
    if (code != 0)
        return code;
    code = device.ataEnableDisableAutosave(true);
    // Autosave was not switched on here, so only the operations setting is restored.
    if (code != 0) {
        restoreAtaSettings(device, asFound, false);
        return code;
    }
    bool thresholdExceeded = false;
    code = device.ataReturnStatus(&thresholdExceeded);
    if (code == 0)
        *status = thresholdExceeded ? kSmartStatusFailing : kSmartStatusVerified;
    restoreAtaSettings(device, asFound, true);
    return code;
}

qint32 queryNvme(tq::SmartDevice &device, int *status)
{
    qint32 code = 0;
    if (!device.openNvmeInterface(&code))
        return code;
    tq::NvmeHealthLog log{};
    code = device.nvmeReadHealthLog(&log);
    if (code != 0)
        return code;
    // Byte 0 holds the critical-warning bits (spare, temperature, reliability, read-only,
    // volatile backup, persistent memory).
    *status = log[0] == 0 ? kSmartStatusVerified : kSmartStatusFailing;
    return 0;
}

} // namespace

qint32 PrintSMARTDataForBSDNode(const QString &deviceName, int *status)
{
    QString name = deviceName;
    // The longer prefix is tested first: "/dev/rdisk2" also begins with "/dev/", and cutting only
    // that would leave "rdisk2", which the check below refuses.
    if (name.startsWith(QLatin1String("/dev/r")))
        name = name.mid(6);
    else if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    if (!name.startsWith(QLatin1String("disk")))
        return tq::kSmartNotFound;

    qint32 code = tq::kSmartNotFound;
    const std::unique_ptr<tq::SmartDevice> device = tq::platform().smart().openDevice(name, &code);
    // A missing device must not be reported with code 0, which callers read as success.
    if (!device)
        return code != 0 ? code : tq::kSmartNotFound;

    const bool smartCapable = device->property(QStringLiteral("SMART Capable")).toBool();
    const QString userClient = device->property(QStringLiteral("IOUserClientClass")).toString();
    if (smartCapable || userClient == QLatin1String("ATASMARTUserClient"))
        return queryAta(*device, status);
    if (device->property(QStringLiteral("NVMe SMART Capable")).toBool())
        return queryNvme(*device, status);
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
    // Only "not responding" is retried; any other code ends the loop at once. At most 51 queries
    // are made.
    for (int retry = 0; code == tq::kSmartNotResponding && retry < kMaximumRetries; ++retry) {
        retryPause();
        code = PrintSMARTDataForBSDNode(name, &status);
    }
    // Keeps the rule that VERIFIED is returned only with code 0; other statuses pass through with
    // their code.
    if (code != 0 && status == kSmartStatusVerified) {
        tq_log_level(kLogError, "Error: S.M.A.R.T. check downgraded result for disk%i from VERIFIED to UNKNOWN because some error(%i) occured.",
                     diskNumber, code);
        return {kSmartStatusUnknown, code};
    }
    return {status, code};
}

int checkDisk(int diskNumber) { return queryDisk(diskNumber).status; }
