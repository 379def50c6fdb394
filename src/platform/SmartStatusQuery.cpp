/*
 * Asks an opened device for its health summary over ATA or NVMe and gathers the result in one
 * answer. The ATA path changes drive settings to do so, and each exit after a successful open goes
 * through restoreAtaSettings.
 */
#include "platform/SmartStatusQuery.h"

namespace tq {

namespace {

void restoreAtaSettings(SmartDevice &device, const AtaSmartSettings &asFound, bool autosaveSwitchedOn)
{
    // Comparing with false holds only for a known "off"; an unknown setting stays on. Autosave
    // goes first because a drive rejects that command once S.M.A.R.T. operations are disabled.
    if (autosaveSwitchedOn && asFound.autosaveEnabled == false)
        device.ataEnableDisableAutosave(false);
    if (asFound.operationsEnabled == false)
        device.ataEnableDisableOperations(false);
}

void queryAta(SmartDevice &device, SmartStatusAnswer &answer)
{
    qint32 code = 0;
    if (!device.openAtaInterface(&code)) {
        answer.code = code;
        return;
    }
    answer.opened = true;
    const AtaSmartSettings asFound = device.ataSettingsAsFound();
    answer.code = device.ataEnableDisableOperations(true);
    if (answer.code != 0) {
        restoreAtaSettings(device, asFound, false);
        return;
    }
    answer.code = device.ataEnableDisableAutosave(true);
    if (answer.code != 0) {
        restoreAtaSettings(device, asFound, false);
        return;
    }
    answer.code = device.ataReturnStatus(&answer.thresholdExceeded);
    // The codes of the restoring commands are dropped, so answer.code remains that of the status
    // request.
    restoreAtaSettings(device, asFound, true);
}

void queryNvme(SmartDevice &device, SmartStatusAnswer &answer)
{
    qint32 code = 0;
    if (!device.openNvmeInterface(&code)) {
        answer.code = code;
        return;
    }
    answer.opened = true;
    answer.code = device.nvmeReadHealthLog(&answer.healthLog);
}

} // namespace

SmartStatusAnswer querySmartStatus(SmartDevice &device)
{
    SmartStatusAnswer answer;
    // ATA is tested first, so a device that also reports NVMe capability is queried as ATA.
    if (device.property(QStringLiteral("SMART Capable")).toBool()
        || device.property(QStringLiteral("IOUserClientClass")).toString() == QLatin1String("ATASMARTUserClient")) {
        answer.kind = SmartStatusAnswer::Ata;
        queryAta(device, answer);
    } else if (device.property(QStringLiteral("NVMe SMART Capable")).toBool()) {
        answer.kind = SmartStatusAnswer::Nvme;
        queryNvme(device, answer);
    }
    return answer;
}

} // namespace tq
