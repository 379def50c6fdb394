// The status runs beyond the summary status: each disk's drive-tool reading (exit bits, serial
// number, the failure-predicting counters), growth against the disk's baseline, runs without
// data, and disks left asleep. The records are in DiskWatch; this file asks the disks and turns
// the findings into problems and texts.
#include "checks/SMARTCheck.h"

#include "checks/CheckSupport.h"
#include "checks/Risk.h"
#include "core/Readings.h"
#include "disks/DriveToolRun.h"
#include "disks/SmartStatus.h"
#include "platform/SmartPassThrough.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <cmath>

namespace {

// Builds the record behind each alert this file raises. The short status is more than text:
// problemAction compares it with "GROWN" to decide whether the alert gets its button. Both
// literals are read as Latin-1, so they have to stay plain ASCII or Latin-1.
ProblemRecord watchProblem(const QString &disk, const char *kind, const char *shortStatus, const QString &message)
{
    return {{QStringLiteral("%D"), disk},
            {QStringLiteral("%C"), QString::fromLatin1(kind)},
            {QStringLiteral("%S"), QString::fromLatin1(shortStatus)},
            {QStringLiteral("%F"), message},
            {kProblemTextKey, QStringLiteral("smart_watch_notification_text")}};
}

QString answerDiskText(const DiskAnswer &answer) { return makeString("%@ (%@)", answer.name, answer.device); }

} // namespace

// Reads the settings anew at each call, so a changed limit takes effect at the next run without a
// restart.
watch::Limits SMARTCheck::watchLimits()
{
    watch::Limits limits;
    limits.growthAlerts = defaultInt(QStringLiteral("smart_growth_alerts")) != 0;
    // The bound is applied while the value is still 64 bits wide, so the narrowing to int cannot
    // overflow. The lower end matters as well: with a limit of 0, watchAbsentDisks would report a
    // disk that has missed no run, because its test skips only records with fewer missed runs than
    // the limit.
    limits.staleRuns = int(qBound(qint64(1), defaultInt(QStringLiteral("smart_stale_runs")), qint64(100000)));
    return limits;
}

int SMARTCheck::standbySkipLimit(double intervalSeconds)
{
    // A positive setting wins, capped at 100000. Otherwise the limit is 86400 seconds divided by
    // the interval, rounded up: hourly runs give 24, a 7000 second interval gives 13. Intervals
    // under a minute count as 60 seconds, so the result stays at 1440 or below, and a weekly
    // schedule still gives 1.
    const qint64 configured = defaultInt(QStringLiteral("smart_standby_max_skips"));
    if (configured > 0)
        return int(qMin<qint64>(configured, 100000));
    // One day's worth of this schedule, as smartd's "-n standby,N" is usually set.
    return qMax(1, int(std::ceil(86400.0 / qMax(60.0, intervalSeconds))));
}

DiskAnswer askDisk(const DiskAnswer &plan, std::mutex &queryLock)
{
    // The answer starts as a copy of the plan, so number, name, device and the forced flag reach
    // watchDisk even when an early return leaves the rest at its defaults.
    DiskAnswer answer = plan;
    {
        // The inner block releases the lock before the drive tool starts. Holding it through the
        // tool run would make the queries of the other disks wait for this disk's whole reading.
        std::lock_guard guard(queryLock);
        const DiskQuery query = queryDisk(answer.number);
        answer.status = query.status;
        answer.asleep = query.code == tq::kSmartDriveAsleep;
    }
    // A sleeping disk that is not forced ends here with toolRan false and no exit status;
    // driveToolVerdict shows that combination as "Asleep".
    if (answer.asleep && !answer.forced)
        return answer;

    // "-n standby": smartctl leaves a drive in standby or sleep as it is. A forced reading wakes it.
    const DriveToolResult run = runDriveTool(answer.number, answer.forced ? DriveToolUse::AllInformation : DriveToolUse::WatchReading);
    // Taken before the launch test, because a tool that did not start is a case in which the
    // refusal text is needed after the early return.
    answer.refusal = driveToolRefusalText(run);
    if (!run.launched || run.stopped)
        return answer; // no tool: the pass-through's answer is all there is
    answer.toolRan = true;
    answer.drive = parsers::parseDriveReading(run.output);
    // After a timeout the exit status stays empty, which tells a run that was cut off from one
    // that ended with status 0.
    if (!run.timedOut)
        answer.exitStatus = run.exitStatus;
    // A missing exit status is treated as bit 2, one of the unusable bits, so a timed-out or
    // abnormally ended run takes the failed-reading branch below instead of passing for a good
    // reading.
    const int exit = answer.exitStatus.value_or(0x04);
    // The tool can find the disk in standby although the pass-through did not. The disk then
    // counts as asleep only if the pass-through had no verdict; with one, that verdict stands and
    // the disk is treated as read.
    if (answer.drive.asleep()) {
        answer.asleep = answer.status == kSmartStatusUnknown;
    } else if (answer.forced && answer.asleep) {
        // Awake now: the summary status can be asked.
        std::lock_guard guard(queryLock);
        // The first query met the disk asleep, so its status is replaced by one asked after the
        // tool's reading. Clearing asleep lets watchDisk judge the exit bits and attributes of
        // this reading.
        answer.status = queryDisk(answer.number).status;
        answer.asleep = false;
    }
    // The order picks the most specific reason: a timeout comes first, since it also leaves no
    // exit status, then an abnormal end, then a missing device type, which needs both the matching
    // output line and bit 0. The decoded exit bits are the fallback. A disk the tool found asleep
    // is left out, because its exit status does not speak of a failed reading.
    if (!answer.drive.asleep() && (exit & parsers::kExitUnusableBits)) {
        if (run.timedOut)
            answer.toolReason = tq::localized(QStringLiteral("the drive tool did not finish in time"));
        else if (!run.exitStatus)
            answer.toolReason = tq::localized(QStringLiteral("the drive tool ended abnormally"));
        else if (const QString line = parsers::noSmartAccessLine(run.output); !line.isEmpty() && (exit & 0x01)) {
            answer.toolReason = makeLocalizedString("the drive tool finds no S.M.A.R.T. access to it (%@)", line);
            answer.noSmartAccess = true;
        } else
            answer.toolReason = parsers::exitStatusDescription(exit & parsers::kExitUnusableBits);
        // Values of a failed reading are not trusted.
        parsers::DriveReading kept;
        // Serial and model are kept so that the disk can still be identified, while counters and
        // attributes are dropped and cannot be compared with the baseline.
        kept.serial = answer.drive.serial;
        kept.model = answer.drive.model;
        kept.oddValues = answer.drive.oddValues;
        answer.drive = kept;
    }
    // An empty toolReason means the tool's reading was usable. Failure is tested first, so bit 3
    // outweighs a passed health line. healthPassed may be empty, and an empty value equals neither
    // true nor false: without bit 3 the status then stays unknown.
    if (answer.status == kSmartStatusUnknown && !answer.asleep && answer.toolReason.isEmpty()) {
        // The pass-through had no verdict: the tool's is taken.
        if ((exit & 0x08) || answer.drive.healthPassed == false)
            answer.status = kSmartStatusFailing;
        else if (answer.drive.healthPassed == true)
            answer.status = kSmartStatusVerified;
    }
    return answer;
}

// Answers from the stored records whether the disk has been left asleep long enough to be read
// anyway. The limit depends on the interval, so the caller must pass that of the schedule the disk
// runs on.
bool SMARTCheck::watchForce(const QString &device, double intervalSeconds) const
{
    return watch::forceReading(watch::loadRecords(), device, standbySkipLimit(intervalSeconds));
}

// Takes one answer through a fixed order: the reading goes into the stored records, the finding
// updates the disk's WatchState, publishDisk adds the risk, and the problems come last.
// publishDisk needs the record as watch::observe left it, so it cannot move ahead of that call.
void SMARTCheck::watchDisk(const DiskAnswer &answer, double intervalSeconds)
{
    const watch::Limits limits = watchLimits();
    const QString diskText = answerDiskText(answer);
    watch::Reading reading;
    reading.device = answer.device;
    reading.name = answer.name;
    reading.forced = answer.forced;
    reading.drive = answer.drive;
    // Sleep is tested first, so a sleeping disk is not entered as having delivered data. A known
    // summary status is enough for Data: a disk the pass-through verified while the tool timed out
    // does not count as silent. With neither, the outcome keeps its default.
    if (answer.asleep)
        reading.outcome = watch::Reading::Outcome::Asleep;
    else if (answer.status != kSmartStatusUnknown || answer.drive.hasData())
        reading.outcome = watch::Reading::Outcome::Data;

    // Records are loaded, changed and saved within this one step. A copy kept from an earlier disk
    // or run could overwrite a baseline accepted through acceptBaseline in the meantime.
    watch::Records records = watch::loadRecords();
    const watch::Finding finding = watch::observe(records, reading, tq::tq_now(), limits);
    watch::saveRecords(records);

    if (answer.forced)
        tq_log_level(kLogNotice, "S.M.A.R.T. watch: disk %@ was left asleep in %i runs in a row; it is read anyway", diskText,
                     standbySkipLimit(intervalSeconds));
    // The identity is checked first because the lookup with [] needs a key that belongs to a
    // record.
    if (answer.asleep && !finding.identity.isEmpty()) {
        const watch::DiskRecord &r = records[finding.identity];
        tq_log_level(kLogInfo, "S.M.A.R.T. watch: disk %@ is asleep (%@) and is not woken: run %i of %i it is left alone", diskText,
                     answer.drive.asleepMode.isEmpty() ? QStringLiteral("STANDBY") : answer.drive.asleepMode, r.skippedRuns,
                     standbySkipLimit(intervalSeconds));
    }

    // Creates the state at the disk's first reading. Later runs reuse the same entry, so each
    // field has to be set again below or it would carry over an old finding.
    WatchState &state = watchStates_[answer.device];
    state.disk = diskText;
    // A disk without any S.M.A.R.T. access (virtio) is no fault: told as a notice.
    if (answer.toolReason != state.toolReason && !answer.toolReason.isEmpty())
        tq_log_level(answer.noSmartAccess ? kLogNotice : kLogWarning,
                     "S.M.A.R.T. watch: the drive tool could not read disk %@ (exit status %i: %@); the disk counts as unknown", diskText,
                     answer.exitStatus.value_or(-1), answer.toolReason);
    // The reason is stored only while the status is unknown, because watchSummary lists every
    // state with a reason as unknown. A disk the pass-through has judged must not appear there.
    state.toolReason = answer.status == kSmartStatusUnknown ? answer.toolReason : QString();
    state.refusal = answer.refusal;
    state.exitStatus = answer.exitStatus;
    state.grown = finding.grown;
    state.stale = finding.stale;
    state.staleSince = finding.lastData;
    state.asleep = answer.asleep;
    // Here a missing exit status becomes 0, unlike in askDisk: this line feeds the failing bits,
    // and a tool that gave no status has reported no failure.
    const int exit = answer.exitStatus.value_or(0);
    const bool usable = answer.toolReason.isEmpty() && !answer.asleep;
    state.failingBits = usable ? (exit & parsers::kExitFailingBits) : 0;
    // The attribute table itself tells which attributes are at or below their thresholds now:
    // smartctl sets bit 4 for them only when the overall health failed too (bit 5 otherwise).
    state.failingNow.clear();
    // The loop below can only switch this flag on, so without the reset one pre-fail finding would
    // mark the disk as failing for good.
    state.prefailFailing = false;
    if (usable) {
        for (const parsers::AtaAttributeRow &row : answer.drive.failingNow()) {
            state.failingNow.append(row.prefail ? makeLocalizedString("pre-fail attribute %@", parsers::attributeText(row))
                                                : makeLocalizedString("usage attribute %@", parsers::attributeText(row)));
            state.prefailFailing = state.prefailFailing || row.prefail;
        }
    }
    // Bit 4 says only that some attribute is at its threshold, which failingNow now tells by name.
    // With exit status 0x10 and one such row, failingBits becomes 0 and only the attribute problem
    // is raised, not a second one for the same finding.
    if (!state.failingNow.isEmpty())
        state.failingBits &= ~0x10;

    // An identity without a record yields an empty one, so publishDisk then finds no baselines and
    // uses only what the answer holds.
    publishDisk(answer, records.value(finding.identity), state);

    if (!finding.growth.isEmpty()) {
        QStringList grown;
        for (const watch::Growth &g : finding.growth)
            grown.append(watch::growthText(g));
        const QString message = makeLocalizedString(
            "The failure-predicting values of disk %@ grew since its baseline: %@. Once you have looked at the disk, accept its "
            "current values as the new baseline (vigilon-diag baseline accept %i).",
            diskText, grown.join(QStringLiteral("; ")), answer.number);
        tq_log_level(kLogError, "S.M.A.R.T. watch: ERROR! %@", message);
        ProblemRecord problem = watchProblem(diskText, "S.M.A.R.T. growth", "GROWN", message);
        // problemAction reads the disk from this key; without it the growth alert would offer no
        // action.
        problem.insert(kProblemDeviceKey, answer.device);
        addProblem(problem);
    }
    // When the summary status is already failing, no separate problem is added for the tool's
    // bits. They stay in the state, though, and watchSummary still counts and lists them.
    if (state.failingBits && answer.status != kSmartStatusFailing) {
        const QString message = makeLocalizedString("The drive tool reports for disk %@: %@", diskText,
                                                    parsers::exitStatusDescription(state.failingBits));
        tq_log_level(kLogError, "S.M.A.R.T. watch: ERROR! %@", message);
        addProblem(watchProblem(diskText, "S.M.A.R.T. drive tool", "FAILING", message));
    }
    if (!state.failingNow.isEmpty()) {
        // Told at every run while it lasts, as the drive's own failing status is.
        const QString message =
            state.prefailFailing
                ? makeLocalizedString("Disk %@ has attributes at or below their failure thresholds now: %@. A pre-fail attribute there "
                                      "predicts the drive's failure; back the disk up and plan to replace it.",
                                      diskText, state.failingNow.join(QStringLiteral("; ")))
                : makeLocalizedString("Disk %@ has attributes at or below their failure thresholds now: %@. A usage attribute there "
                                      "says the drive is worn or runs outside its limits.",
                                      diskText, state.failingNow.join(QStringLiteral("; ")));
        tq_log_level(state.prefailFailing ? kLogError : kLogWarning, "S.M.A.R.T. watch: %@%@", state.prefailFailing ? QStringLiteral("ERROR! ") : QString(),
                     message);
        ProblemRecord problem = watchProblem(diskText, "S.M.A.R.T. attribute", state.prefailFailing ? "FAILING" : "WORN", message);
        // The device is recorded here too, but problemAction offers nothing for it, since the
        // short status is FAILING or WORN and not GROWN.
        problem.insert(kProblemDeviceKey, answer.device);
        addProblem(problem);
    }
    // The alert depends on becameStale, while the line in watchSummary depends on stale and is
    // shown for as long as that stays set.
    if (finding.becameStale) {
        const QString message = makeLocalizedString("No S.M.A.R.T. data from disk %@ since %@ (%i scheduled runs in a row).", diskText,
                                                    formattedDate(finding.lastData), limits.staleRuns);
        tq_log_level(kLogWarning, "S.M.A.R.T. watch: %@", message);
        addProblem(watchProblem(diskText, "S.M.A.R.T. stale data", "NO DATA", message));
    }
}

// Gathers the reading and its record into one DiskFacts, has the risk judged together with the
// errors other sources put on the board, and hands the resulting band back through state.risk.
void SMARTCheck::publishDisk(const DiskAnswer &answer, const watch::DiskRecord &record, WatchState &state)
{
    readings::DiskFacts facts;
    facts.device = answer.device;
    facts.name = answer.name;
    // A sleeping disk or a failed reading may bring no model or serial number, so the stored
    // record fills the gap.
    facts.model = answer.drive.model.isEmpty() ? record.model : answer.drive.model;
    facts.serial = answer.drive.serial.isEmpty() ? record.serial : answer.drive.serial;
    if (answer.status != kSmartStatusUnknown)
        facts.smartStatus = answer.status;
    facts.exitStatus = answer.exitStatus;
    facts.asleep = answer.asleep;
    // Only a failure marked Now sets the last field; an attribute that failed in the past and has
    // recovered is published as not failing.
    for (const parsers::AtaAttributeRow &row : answer.drive.attributes)
        facts.attributes.append(
            {row.id, row.name, row.value, row.worst, row.threshold, row.raw, row.whenFailed == parsers::AtaAttributeRow::Failed::Now});
    for (const parsers::NvmeField &field : answer.drive.nvmeFields)
        facts.nvmeFields.append({field.name, field.value});
    facts.powerOnHours = answer.drive.powerOnHours;
    facts.selftestVerdict = answer.drive.selftestVerdict;
    facts.selftestPowerOnHours = answer.drive.selftestPowerOnHours;
    facts.counters = answer.drive.counters;
    risk::Inputs inputs = risk::inputsFrom(answer.drive, answer.status, answer.exitStatus);
    // Every baseline is published, but only a counter above its baseline feeds the risk: baseline
    // 5 with current 8 counts, 5 with 5 does not. Bit-set counters are left out, because a larger
    // number there means different bits, not more events.
    for (auto it = record.counters.begin(); it != record.counters.end(); ++it) {
        facts.baselines.insert(it.key(), it->baseline);
        if (it->current > it->baseline && !parsers::isBitSetCounter(it.key()))
            inputs.grown.insert(it.key());
    }
    facts.grown = record.grown();
    facts.readAt = tq::tq_now();
    readings::update([&](readings::Board &board) {
        // The error counts are read inside the update, so the risk is judged and stored against
        // the same state of the board. A device without an entry counts as 0 errors.
        inputs.ioErrors = board.ioErrors.value(answer.device, 0);
        inputs.raidErrors = board.raidErrors.value(answer.device, 0);
        const risk::Assessment assessment = risk::assess(inputs);
        facts.riskBand = int(assessment.band);
        facts.riskReasons = assessment.reasons;
        // A disk left asleep keeps what its last reading said.
        if (answer.asleep && board.disks.contains(answer.device)) {
            // The return leaves only the lambda, so the earlier facts stay on the board with just
            // the asleep flag changed. A sleeping disk with no entry yet is inserted below
            // instead.
            board.disks[answer.device].asleep = true;
            return;
        }
        board.disks.insert(answer.device, facts);
    });
    // The risk is read back from the board rather than taken from facts, because for a sleeping
    // disk the board still holds the band of its last reading and facts does not.
    const readings::DiskFacts now = readings::snapshot().disks.value(answer.device);
    state.risk = risk::Assessment{risk::Band(now.riskBand), now.riskReasons};
}

// Closes a run for the disks that were not there: they leave the board and watchStates_, their
// missed runs are recorded, and absentLines_ is rebuilt. The list must be complete, since any
// device not in it is treated as absent, and an empty list removes all of them.
void SMARTCheck::watchAbsentDisks(const QStringList &presentDevices)
{
    readings::update([&](readings::Board &board) {
        // erase returns the iterator after the removed entry, so the loop has no increment of its
        // own; advancing an erased iterator would be invalid.
        for (auto it = board.disks.begin(); it != board.disks.end();)
            it = presentDevices.contains(it.key()) ? std::next(it) : board.disks.erase(it);
    });
    const watch::Limits limits = watchLimits();
    watch::Records records = watch::loadRecords();
    const QStringList becameStale = watch::observeAbsent(records, presentDevices, tq::tq_now(), limits);
    watch::saveRecords(records);
    for (auto it = watchStates_.begin(); it != watchStates_.end();)
        it = presentDevices.contains(it.key()) ? std::next(it) : watchStates_.erase(it);
    absentLines_.clear();
    for (const watch::DiskRecord &r : std::as_const(records)) {
        // With a limit of 3, a disk that missed 2 runs is passed over and one that missed 3 gets
        // its line.
        if (presentDevices.contains(r.device) || r.missedRuns < limits.staleRuns)
            continue;
        // A disk that never delivered data has no valid lastData, so the day it was first seen
        // stands in.
        const QDateTime since = r.lastData.isValid() ? r.lastData : r.firstSeen;
        const QString message =
            makeLocalizedString("Disk %@ has not been seen since %@ (%i scheduled runs in a row).", watch::diskText(r), formattedDate(since),
                                r.missedRuns);
        absentLines_.append(message);
        // The summary line above is written at each run while the disk is missing, but the problem
        // only when observeAbsent names the disk in this run.
        if (becameStale.contains(r.identity())) {
            tq_log_level(kLogWarning, "S.M.A.R.T. watch: %@", message);
            addProblem(watchProblem(watch::diskText(r), "S.M.A.R.T. stale data", "MISSING", message));
        }
    }
}

// When no record matches, nothing is saved or changed and the caller gets false, which the alert's
// action turns into a warning in the log.
bool SMARTCheck::acceptBaseline(const QString &serialOrDevice)
{
    watch::Records records = watch::loadRecords();
    if (!watch::accept(records, serialOrDevice, tq::tq_now()))
        return false;
    watch::saveRecords(records);
    // The states are keyed by device path but the argument may be a serial number, so the second
    // test goes through the record of that key to find its device.
    for (auto it = watchStates_.begin(); it != watchStates_.end(); ++it)
        if (it.key() == serialOrDevice || records.value(serialOrDevice).device == it.key())
            it->grown = false;
    // Recombines the results at once, so the growth warning does not linger until the next
    // scheduled run.
    updateStatus();
    return true;
}

// A disk without a state, because it was not read yet or was dropped as absent, answers false.
// constFind keeps the question from creating an empty entry.
bool SMARTCheck::valuesGrew(const QString &device) const
{
    const auto it = watchStates_.constFind(device);
    return it != watchStates_.cend() && it->grown;
}

ProblemAction SMARTCheck::problemAction(const ProblemRecord &problem)
{
    const QString device = problem.value(kProblemDeviceKey).toString();
    if (problem.value(QStringLiteral("%S")).toString() != QLatin1String("GROWN") || device.isEmpty())
        return {};
    // The device is captured by value because the action runs later, when the problem record
    // passed in may be gone. The action also uses this check, which must still exist by then.
    return {tq::localized(QStringLiteral("Accept Current Values")), [this, device] {
                if (acceptBaseline(device))
                    tq_log_level(kLogNotice, "S.M.A.R.T. watch: the current values of %@ are its baseline now (accepted in the alert)", device);
                else
                    tq_log_level(kLogWarning, "S.M.A.R.T. watch: the values of %@ could not be accepted: Vigilon knows no such disk", device);
            }};
}

// The tests run from the most specific cause to the plain exit status. Refusal comes first, since
// a refused run without an exit status would otherwise read as "No answer".
SMARTCheck::DriveToolVerdict SMARTCheck::driveToolVerdict(const QString &device) const
{
    const auto it = watchStates_.constFind(device);
    if (it == watchStates_.cend())
        return {tq::localized(QStringLiteral("Not read yet")), tq::localized(QStringLiteral("The drive tool has not read this disk since Vigilon started."))};
    const WatchState &s = it.value();
    if (!s.refusal.isEmpty())
        return {tq::localized(QStringLiteral("Refused")), s.refusal};
    // askDisk returns before the tool runs when the pass-through finds the disk asleep, which is
    // why sleep shows up here as a missing exit status.
    if (!s.exitStatus && s.asleep)
        return {tq::localized(QStringLiteral("Asleep")), tq::localized(QStringLiteral("The disk was asleep at the last reading and was not woken."))};
    if (!s.exitStatus)
        return {tq::localized(QStringLiteral("No answer")),
                s.toolReason.isEmpty() ? tq::localized(QStringLiteral("The drive tool did not finish.")) : s.toolReason};
    const int exit = *s.exitStatus;
    if (exit == 0)
        return {tq::localized(QStringLiteral("No problems")), tq::localized(QStringLiteral("The drive tool ended with exit status 0: no bit set."))};
    // Unusable bits outrank the others, because a reading that failed cannot vouch for the rest:
    // exit status 68 is 64 plus 4, contains bit 2, and gives "Unreadable (68)".
    const QString summary = (exit & parsers::kExitUnusableBits) ? tq::localized(QStringLiteral("Unreadable"))
                            : (exit & parsers::kExitFailingBits) ? tq::localized(QStringLiteral("Failing"))
                                                                 : tq::localized(QStringLiteral("Logged errors"));
    return {makeString("%@ (%i)", summary, exit),
            makeLocalizedString("The drive tool ended with exit status %i: %@.", exit, parsers::exitStatusDescription(exit))};
}

// Turns the states into detail lines, a tooltip of counts and the two flags. One disk may add
// several lines and enter several counts, so the counts need not add up to the number of disks.
SMARTCheck::WatchSummary SMARTCheck::watchSummary() const
{
    WatchSummary summary;
    int grown = 0, stale = 0, failing = 0, unknown = 0, asleep = 0;
    int worn = 0;
    for (const WatchState &s : watchStates_) {
        // Failing and worn exclude each other: a disk with a pre-fail attribute or a failing bit
        // is counted as failing even if usage attributes are at their thresholds too.
        if (s.failingBits || s.prefailFailing)
            ++failing;
        else if (!s.failingNow.isEmpty())
            ++worn;
        if (!s.failingNow.isEmpty())
            summary.lines.append(makeLocalizedString("%@: at or below the failure threshold now: %@", s.disk, s.failingNow.join(QStringLiteral("; "))));
        if (s.failingBits) {
            summary.lines.append(makeLocalizedString("%@: the drive tool reports %@", s.disk, parsers::exitStatusDescription(s.failingBits)));
        }
        if (s.grown) {
            ++grown;
            summary.lines.append(makeLocalizedString("%@: failure-predicting values grew since the baseline", s.disk));
        }
        if (s.stale) {
            ++stale;
            summary.lines.append(makeLocalizedString("%@: no S.M.A.R.T. data since %@", s.disk, formattedDate(s.staleSince)));
        }
        if (!s.refusal.isEmpty())
            summary.lines.append(makeLocalizedString("%@: no drive-tool reading, %@", s.disk, s.refusal));
        if (!s.toolReason.isEmpty()) {
            ++unknown;
            summary.lines.append(makeLocalizedString("%@: unknown, %@", s.disk, s.toolReason));
        }
        if (s.asleep) {
            ++asleep;
            summary.lines.append(makeLocalizedString("%@: asleep, not woken", s.disk));
        }
    }
    QStringList risky;
    for (const WatchState &s : watchStates_) {
        if (s.risk.band < risk::Band::Elevated)
            continue;
        risky.append(makeString("%@ %@", s.disk, risk::bandWord(s.risk.band)));
    }
    if (!risky.isEmpty())
        summary.riskTooltip = makeLocalizedString("Failure risk: %@", risky.join(QStringLiteral(", ")));
    summary.lines += absentLines_;
    // Missing disks count as stale. watchAbsentDisks dropped them from watchStates_ when it wrote
    // these lines, so the loop above has not counted them already.
    stale += int(absentLines_.size());
    summary.failing = failing > 0;
    // Sleeping, refused and unknown disks add lines but raise neither flag by themselves. Both
    // flags can be set at once, for instance with one failing disk and another that has grown.
    summary.warning = grown > 0 || stale > 0 || worn > 0;
    QStringList tooltip;
    if (failing)
        tooltip.append(makeLocalizedString("%i failing by the drive tool", failing));
    if (worn)
        tooltip.append(makeLocalizedString("%i with a usage attribute at its threshold", worn));
    if (grown)
        tooltip.append(makeLocalizedString("%i grown", grown));
    if (stale)
        tooltip.append(makeLocalizedString("%i without data", stale));
    if (asleep)
        tooltip.append(makeLocalizedString("%i asleep", asleep));
    // Counts of zero add no part: one failing and two sleeping disks give "1 failing by the drive
    // tool, 2 asleep", and with nothing to tell the tooltip is empty.
    summary.tooltip = tooltip.join(QStringLiteral(", "));
    return summary;
}
