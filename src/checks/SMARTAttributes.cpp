// The attribute collection: "smartctl -a" of every disk, its attribute table or NVMe health
// log read into the history (kind 5 the normalised value, kind 6 the raw value).
#include "checks/SMARTCheck.h"

#include "checks/CheckSupport.h"
#include "checks/parsers/SmartAttributes.h"
#include "disks/DriveToolRun.h"
#include "history/CheckKinds.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"

QString checkSMARTAttributes(int diskNumber, const QString &diskName)
{
    // Waits for the drive tool, so attributeCheck() calls this from background work. A run cut
    // short is still parsed, because the part already written may hold values.
    const DriveToolResult run = runDriveTool(diskNumber, DriveToolUse::AllInformation);
    if (run.stopped && run.launched)
        tq_log_level(kLogNotice, "S.M.A.R.T. attribute check: smartctl -a was ended for disk %@ because Vigilon stops; reading what it wrote",
                     diskName);
    if (run.timedOut)
        tq_log_level(kLogError,
                     "S.M.A.R.T. attribute check: smartctl -a did not complete within 30 seconds and had to be terminated for disk %@; reading what it wrote",
                     diskName);
    const parsers::AttributeReading reading = parsers::parseSmartAttributes(run.output, diskName);
    // Covers output with a table or health log but no readable value. Output with neither is not
    // logged here; the returned report text is built in both cases.
    if (reading.found() && reading.values.isEmpty())
        tq_log_level(kLogWarning,
                     "S.M.A.R.T. attribute check: the drive tool's output for disk %@ has %@, but no value could be read from it; "
                     "nothing is stored for this disk (vigilon-diag attributes shows what was read)",
                     diskName,
                     reading.source == parsers::AttributeSource::NvmeHealthLog ? QStringLiteral("an NVMe health log")
                                                                               : QStringLiteral("an attribute table"));
    if (reading.found() && !reading.values.isEmpty()) {
        // The history is written on the main thread. The values are captured by copy because this
        // function may have returned before the block runs.
        dispatch_async_main([values = reading.values, diskName] {
            for (const parsers::AttributeValue &value : values) {
                checks::recordHistoryValue(kCheckSMARTAttribute, value.name, value.normalized, diskName);
                checks::recordHistoryValue(kCheckSMARTAttributeRaw, value.name, value.raw, diskName);
            }
        });
    }
    return parsers::attributeReportText(run.commandLine(), run.output, reading);
}

void SMARTCheck::attributeCheck()
{
    if (tq::programsStopped())
        return; // the application stops: no new run
    // Comes after the early return so that it stays paired with the enable call in the last
    // main-thread block; a return added between them would leave sudden termination disabled.
    tq::disableSuddenTermination();
    // The disk list is read before the background work starts and is copied into it. If it is not
    // available, an empty list is used: the loop does nothing, but the counter, the save and the
    // enable call still follow.
    const DiskList disks = ZuHostInformation::mountedHarddisks(true).value_or(DiskList());
    dispatch_async_back([disks] {
        int saved = 0;
        for (const DiskRecord &disk : disks) {
            const QString name = disk.value(kDiskNameKey).toString();
            // The exclude list is the one kept under "smart", and an excluded disk is skipped
            // before the drive tool is started for it.
            if (checks::isExcluded(QStringLiteral("smart"), name)) {
                tq_log_level(kLogNotice, "S.M.A.R.T. attribute check skipped disk because it is on the exclude list: %@", name);
                continue;
            }
            checkSMARTAttributes(disk.value(kDiskNumberKey).toInt(), name);
            ++saved;
        }
        checks::incrementCounter(QStringLiteral("smartattribute_count"));
        tq_log_level(kLogNotice, "S.M.A.R.T. attribute check - saved attributes of %i disk(s).", saved);
        // Queued after every value of the run, so the save comes last.
        dispatch_async_main([] {
            if (CheckDelegate *delegate = checkDelegate()) {
                delegate->saveHistory();
                delegate->updateTooltip();
            }
            // Outside the delegate test, so sudden termination is enabled again even when there is
            // no delegate to save the history.
            tq::enableSuddenTermination();
        });
    });
}
