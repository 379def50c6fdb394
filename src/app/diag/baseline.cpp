// vigilon-diag baseline [show | accept N|SERIAL|DEVICE | forget SERIAL|DEVICE], watch N and
// exitstatus STATUS: the disks Vigilon watches with their baselines (the user's own settings), one
// drive-tool reading of a disk with its exit status decoded bit by bit and its failure-risk band, and a bare exit status
// decoded.
#include "app/diag/Diag.h"
#include "app/diag/DiagMachine.h"

#include "checks/DiskWatch.h"
#include "checks/RaidWatch.h"
#include "checks/Risk.h"
#include "checks/SMARTCheck.h"
#include "core/Defaults.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Gives one object per bit that exitStatusBits returns, with its place and its weight: bit 3 has
// the value 8. Shared by the watch and exitstatus commands.
QJsonArray exitBitsJson(int status)
{
    QJsonArray bits;
    for (int bit : parsers::exitStatusBits(status))
        bits.append(QJsonObject{{"bit", bit}, {"value", 1 << bit}, {"meaning", parsers::exitBitText(bit)}});
    return bits;
}

QJsonObject countersJson(const QMap<QString, qint64> &counters)
{
    QJsonObject o;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Used for the list of baselines and for the stored baseline in the watch output, so a changed
// field shows in both. A date that was never set comes out as an empty text.
QJsonObject recordJson(const watch::DiskRecord &r)
{
    QJsonObject counters;
    for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
        counters.insert(it.key(), QJsonObject{{"baseline", it->baseline}, {"current", it->current}, {"reported", it->reported}});
    return QJsonObject{{"identity", r.identity()},
                       {"serial", r.serial},
                       {"model", r.model},
                       {"device", r.device},
                       {"name", r.name},
                       {"baseline_date", r.baselineDate.toString(Qt::ISODate)},
                       {"last_data", r.lastData.toString(Qt::ISODate)},
                       {"missed_runs", r.missedRuns},
                       {"skipped_runs", r.skippedRuns},
                       {"grown", r.grown()},
                       {"counters", counters}};
}

QJsonDocument recordsJson(const watch::Records &records)
{
    QJsonArray list;
    for (const watch::DiskRecord &r : records)
        list.append(recordJson(r));
    // Taken from the same limits that watchDisk hands to observe, so the summary and the reading
    // judge by one set of numbers.
    const int staleRuns = SMARTCheck::watchLimits().staleRuns;
    return QJsonDocument(QJsonObject{{"disks", list}, {"summary", QJsonArray::fromStringList(watch::summaryLines(records, staleRuns))}});
}

// "3" is disk 3 of the machine; a serial number or a device path is taken as it is.
QString diskKey(QStringList &args, QString *error)
{
    // Needs at least one argument, which baseline() has checked. Taking it out leaves the rest for
    // chooseDiagMachine.
    const QString given = args.takeFirst();
    bool isNumber = false;
    const int number = given.toInt(&isNumber);
    if (!isNumber)
        return given;
    // Has to stay alive until the device path has been looked up, because the chosen platform
    // lasts only as long as this object.
    const auto machine = chooseDiagMachine(args, error);
    if (!machine)
        return {};
    // An empty path leaves *error empty as well. That is how the caller tells a disk that does not
    // exist from a machine that could not be chosen.
    return tq::platform().diskNames().devicePathForDisk(number);
}

int baseline(const QStringList &arguments)
{
    QStringList args = arguments;
    registerDefaults();
    // No action at all means show. "show" with anything after it fails the next test and ends in
    // the error message.
    const QString action = args.isEmpty() ? QStringLiteral("show") : args.takeFirst();
    watch::Records records = watch::loadRecords();
    if (action == QLatin1String("show") && args.isEmpty())
        return printJson(recordsJson(records));
    if ((action != QLatin1String("accept") && action != QLatin1String("forget")) || args.isEmpty())
        return diagError(QStringLiteral("baseline: give 'show', 'accept N' or 'forget SERIAL'"));
    QString error;
    const QString key = diskKey(args, &error);
    if (key.isEmpty())
        return diagError(error.isEmpty() ? QStringLiteral("baseline: no such disk") : error);
    // Looked up before accept or forget changes the records. A key without a record stands for
    // itself.
    const QString disk = records.contains(key) ? records.value(key).device : key;
    // Changes the records in memory only; they are stored further down, once it is clear that
    // something was done.
    const bool done = action == QLatin1String("accept") ? watch::accept(records, key, tq::tq_now()) : watch::forget(records, key);
    // Accepting a disk accepts the error counters of its RAID members too.
    int raidAccepted = 0;
    if (action == QLatin1String("accept")) {
        watch::Records raid = raidwatch::loadRecords();
        // RAID members may be known by the key or by the device path, so both are tried. When the
        // two are the same, the second call is left out and no device is counted twice.
        raidAccepted = raidwatch::accept(raid, key, tq::tq_now()) + (disk != key ? raidwatch::accept(raid, disk, tq::tq_now()) : 0);
        if (raidAccepted > 0)
            raidwatch::saveRecords(raid);
    }
    // A disk without a baseline of its own still counts as accepted when a RAID record matched it.
    if (!done && raidAccepted == 0)
        return diagError(QStringLiteral("baseline: Vigilon watches no disk '%1' (see 'vigilon-diag baseline show')").arg(key));
    if (done)
        watch::saveRecords(records);
    // Comes after both saves, so it covers the disk records and the RAID records alike.
    tq_defaults_synchronize();
    QJsonObject out = recordsJson(records).object();
    if (action == QLatin1String("accept"))
        out.insert("raid_devices_accepted", raidAccepted);
    return printJson(QJsonDocument(out));
}

int watchDisk(const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    // Takes --simulate and its file out of args first, since oneDiskNumber accepts nothing but a
    // single number. The object is held to the end of the function, because every platform call
    // below depends on it.
    const auto machine = chooseDiagMachine(args, &error);
    if (!machine)
        return diagError(error);
    const int number = oneDiskNumber(args);
    if (number < 0)
        return diagError(QStringLiteral("watch: give one disk number, as in 'watch 0'"));
    // The reason is already printed, so only the status is left to return.
    if (!listedDisk("watch", number))
        return 1;
    registerDefaults();
    DiskAnswer plan;
    plan.number = number;
    plan.device = tq::platform().diskNames().devicePathForDisk(number);
    std::mutex lock;
    const DiskAnswer answer = askDisk(plan, lock);
    // Any status other than verified or failing is shown as unknown.
    const char *meaning = answer.status == kSmartStatusVerified ? "verified" : answer.status == kSmartStatusFailing ? "failing" : "unknown";
    QJsonObject result{{"disk", number},
                       {"device_path", answer.device},
                       {"status", meaning},
                       {"asleep", answer.asleep},
                       {"tool_ran", answer.toolRan},
                       {"unknown_reason", answer.toolReason},
                       {"refused", answer.refusal},
                       {"serial", answer.drive.serial},
                       {"model", answer.drive.model},
                       {"counters", countersJson(answer.drive.counters)},
                       {"odd_values", QJsonArray::fromStringList(answer.drive.oddValues)}};
    // Both fields are left out when the reading has no exit status, so a missing field is not
    // mistaken for status 0.
    if (answer.exitStatus) {
        result.insert("exit_status", *answer.exitStatus);
        result.insert("exit_bits", exitBitsJson(*answer.exitStatus));
    }
    // The baseline as stored, and what this reading would raise against it (nothing is saved).
    watch::Records records = watch::loadRecords();
    // Read before observe is given the records, so what is printed is the baseline as stored.
    if (const watch::DiskRecord *r = watch::findRecord(records, answer.drive.serial, answer.device))
        result.insert("baseline", recordJson(*r));
    watch::Reading reading;
    reading.device = answer.device;
    reading.drive = answer.drive;
    // Sleep is tested first and wins. An unknown status still counts as data when the drive gave
    // some, for instance counters without a verdict; only when both are lacking is it NoData.
    reading.outcome = answer.asleep                                                          ? watch::Reading::Outcome::Asleep
                      : answer.status != kSmartStatusUnknown || answer.drive.hasData() ? watch::Reading::Outcome::Data
                                                                                        : watch::Reading::Outcome::NoData;
    const watch::Finding finding = watch::observe(records, reading, tq::tq_now(), SMARTCheck::watchLimits());
    QJsonArray growth;
    for (const watch::Growth &g : finding.growth)
        growth.append(watch::growthText(g));
    result.insert("growth", growth);
    // The failure-risk band this reading gives (kernel I/O errors are the monitor's, not known here).
    risk::Inputs inputs = risk::inputsFrom(answer.drive, answer.status, answer.exitStatus);
    for (auto it = records.value(finding.identity).counters.cbegin(); it != records.value(finding.identity).counters.cend(); ++it)
        if (it->current > it->baseline && !parsers::isBitSetCounter(it.key()))
            inputs.grown.insert(it.key());
    // By now inputs.grown holds the counters that stand above their baseline, such as baseline 5
    // and current 7. Equal values and bit-set counters stay out. The set has to be complete before
    // this call.
    const risk::Assessment assessment = risk::assess(inputs);
    result.insert("failure_risk", QJsonObject{{"band", risk::bandKey(assessment.band)},
                                              {"reasons", QJsonArray::fromStringList(assessment.reasons)},
                                              {"meaning", risk::bandExplanation(assessment.band)}});
    return printJson(QJsonDocument(result));
}

int exitStatus(const QStringList &args)
{
    bool ok = false;
    // Base 0 lets the prefix choose the notation, so 64 and 0x40 are the same status. Any other
    // count of arguments leaves ok false and is refused below.
    const int status = args.size() == 1 ? args.first().toInt(&ok, 0) : -1;
    if (!ok || status < 0 || status > 255)
        return diagError(QStringLiteral("exitstatus: give one exit status of the drive tool, 0 to 255"));
    // The unusable bits are tested first, so a status with bits of both kinds is unknown, not
    // failing.
    const char *verdict = (status & parsers::kExitUnusableBits) ? "unknown" : (status & parsers::kExitFailingBits) ? "failing" : "usable";
    // The command itself returns 0 whatever the verdict; a script has to read the verdict field.
    return printJson(QJsonDocument(QJsonObject{{"exit_status", status},
                                               {"bits", exitBitsJson(status)},
                                               {"verdict", verdict},
                                               {"description", parsers::exitStatusDescription(status)}}));
}

// Constructing these constants adds the commands to diagCommands() before main runs, from top to
// bottom within the file. Nothing else here refers to the three functions, so a command without
// its constant could not be reached.
const DiagRegistration registerBaseline(
    {"baseline", "[show | accept N|SERIAL|DEVICE | forget SERIAL|DEVICE]  the watched disks' baselines; accept the current values", baseline});
const DiagRegistration registerWatch(
    {"watch", "N [--simulate FILE]  one drive-tool reading of disk N: exit bits decoded, counters, growth against the baseline", watchDisk});
const DiagRegistration registerExitStatus({"exitstatus", "STATUS  the drive tool's exit status decoded bit by bit", exitStatus});

} // namespace
