// The S.M.A.R.T. check's schedules, the boot-disk and other-disks status runs, and the
// combination of all S.M.A.R.T. results into one status.
#include "checks/SMARTCheck.h"

#include "checks/CheckSupport.h"
#include "core/Defaults.h"
#include "disks/SmartStatus.h"
#include "disks/ZuHostInformation.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QPointer>

namespace {

// The failing-status records carry this as their %C value. Vanished disks get a kind of their own
// in updateStatus(), so the two can be told apart.
const QString kFailingKind = QStringLiteral("S.M.A.R.T. status");

// A failing disk; an NVMe drive's with the warning bits it reports, told in the notification
// text that shows them.
ProblemRecord statusProblem(const QString &diskText, const QString &nvmeWarning = QString())
{
    // The record names smart_watch_notification_text as its text because that one has places for
    // %S and %F, where the warning words go. The text in smart_notification_text has places for %D
    // and %C alone and would drop them.
    if (!nvmeWarning.isEmpty())
        return {{QStringLiteral("%D"), diskText},
                {QStringLiteral("%C"), kFailingKind},
                {QStringLiteral("%S"), QStringLiteral("CRITICAL WARNING")},
                {QStringLiteral("%F"), nvmeWarning},
                {kProblemTextKey, QStringLiteral("smart_watch_notification_text")}};
    // Without warning bits there is nothing to say beyond the disk and the kind, so %S and %F are
    // present but empty.
    return {{QStringLiteral("%D"), diskText}, {QStringLiteral("%C"), kFailingKind}, {QStringLiteral("%S"), QString()}, {QStringLiteral("%F"), QString()}};
}

// An NVMe drive's summary status fails for any critical warning bit: which ones, in words
// ("NVMe critical warning 0x02 (temperature above or below a threshold)"); empty for other
// drives, or when the drive tool did not read the health log.
QString nvmeWarningText(const DiskAnswer &answer)
{
    // A counter that was not read counts as 0, so "no health log" and "no warning" take the same
    // path and both give an empty text.
    const qint64 bits = answer.drive.counters.value(parsers::counter::kCriticalWarning, 0);
    if (bits == 0)
        return QString();
    return makeLocalizedString("NVMe critical warning %@", parsers::counterValueText(parsers::counter::kCriticalWarning, bits));
}

// The failing status's log text after "summary status of <disk> ": the check's usual words, with the
// warning bits of an NVMe drive; a temperature warning alone is said to be one, not a failure.
QString failingStatusText(const DiskAnswer &answer)
{
    // The empty text doubles as the test for "no NVMe warning", so the counter is fetched again
    // below only where at least one bit is set.
    const QString warning = nvmeWarningText(answer);
    if (warning.isEmpty())
        return QStringLiteral("predicts a disk failure!");
    const qint64 bits = answer.drive.counters.value(parsers::counter::kCriticalWarning, 0);
    // The milder words need every bit in kNvmeHealthWarningBits to be clear. A temperature bit
    // together with one bit from that mask still reads as a predicted failure. The wording alone
    // changes here: the callers log both at emergency level and add a problem for both.
    if ((bits & parsers::kNvmeHealthWarningBits) == 0)
        return makeString("reports %@: the drive is outside its temperature limits, which is no failure of the drive itself", warning);
    return makeString("predicts a disk failure! %@", warning);
}

// One flag for the whole process, not for one check object, since the static accessors below have
// no instance. It is atomic so that it can be set on one thread and read on another without a
// lock.
std::atomic<bool> g_manualSelftestRunning{false};

} // namespace

// The subscription hands out a bare this, so it must not outlive the check. The token and the
// event source's pointer are kept for the destructor, which ends it.
SMARTCheck::SMARTCheck(QObject *parent) : Check(QStringLiteral("SMARTCheck"), parent)
{
    events_ = &tq::platform().events();
    diskToken_ = events_->onDiskChanged([this](const tq::DiskChange &change) { diskChanged(change); });
}

SMARTCheck::~SMARTCheck() {
    // The event source may be gone before the check is. The kept pointer is therefore tested
    // first, and nothing is unsubscribed when the source no longer exists.
    if (tq::Events::alive(events_))
        events_->unsubscribe(diskToken_);
}

// Turns a disk event into two things: an entry in vanished_ for a disk lost while in use, which
// updateStatus() reports until the disk returns, and a delayed run over the other disks. The
// removal of an unused disk ends early and causes neither.
void SMARTCheck::diskChanged(const tq::DiskChange &change)
{
    // With the setting or the check off, an event leaves no trace: a disk lost in that time is not
    // entered in vanished_.
    if (defaultInt(QStringLiteral("smart_follow_devices")) == 0 || !enabled())
        return;
    const QString device = QStringLiteral("/dev/") + change.kernelName;
    const QString text = change.model.isEmpty() ? device : makeString("%@ (%@)", change.model, device);
    // A disk is the same when its kernel name and model are: another drive may get the name.
    const QString key = change.kernelName + u'\t' + change.model;
    switch (change.kind) {
    case tq::DiskChange::Removed:
        // Both conditions are needed. A RAID member may have no mounted volume of its own, yet its
        // loss matters, so a non-empty raidSet alone is enough to raise the alarm.
        if (!change.inUse && change.raidSet.isEmpty()) {
            tq_log_level(kLogNotice, "S.M.A.R.T. check: disk %@ was removed; nothing of it was in use.", text);
            return; // removed by the user: no alarm, and nothing to run
        }
        // The RAID text wins where a disk was both in use and a set member. The finished sentence
        // is stored, not its parts, because updateStatus() shows it again in later runs when the
        // event is long gone.
        if (change.raidSet.isEmpty())
            vanished_.insert(key, makeLocalizedString("Disk %@ vanished while its volumes were mounted.", text));
        else
            vanished_.insert(key, makeLocalizedString("Disk %@ vanished; it was a member of the RAID set %@.", text, change.raidSet));
        tq_log_level(kLogError, "S.M.A.R.T. check: WARNING! %@", vanished_.value(key));
        break;
    case tq::DiskChange::Added:
        // The removal doubles as the question whether this disk was missing. The same kernel name
        // with another model has another key, so the old entry stays and the drive is logged as
        // new.
        if (vanished_.remove(key) > 0)
            tq_log_level(kLogNotice, "S.M.A.R.T. check: disk %@ is back.", text);
        else
            tq_log_level(kLogNotice, "S.M.A.R.T. check: disk %@ appeared; checking it now.", text);
        break;
    // A rescan says nothing about one disk, so vanished_ stays as it is and the event merely asks
    // for a run.
    case tq::DiskChange::Rescan:
        break;
    }
    // A valid timer means a run is already due, and this event joins it. The second counts from
    // the first event of the burst: events at 0, 0.3 and 0.8 seconds share the run at 1.0, and one
    // at 1.2 sets a new timer.
    if (deviceRun_.isValid())
        return;
    // Disk and partitions come as a burst: one run once it settled.
    deviceRun_ = tq::Timer(1.0, 0, [this] {
        // The timer is cleared before the run starts, so that an event coming afterwards finds it
        // invalid and can ask for another run.
        deviceRun_.invalidate();
        performCheck({{QStringLiteral("userInfo"), kModeOther}});
    });
}

void SMARTCheck::setManualSelftestRunning(bool running) { g_manualSelftestRunning.store(running); }
bool SMARTCheck::manualSelftestRunning() { return g_manualSelftestRunning.load(); }

// Work queued on the main thread cannot be taken back here, so it is checked when it comes due. It
// runs if the check still exists and the schedule is the one it was queued for. Queued under
// generation 4, it is dropped once checkIntervalChanged() has made that 5.
void SMARTCheck::runOnceAfter(float delay, std::function<void(SMARTCheck &)> work)
{
    QPointer<SMARTCheck> self(this);
    const quint64 generation = scheduleGeneration_;
    dispatch_after_main([self, generation, work = std::move(work)] {
        if (self && self->scheduleGeneration_ == generation)
            work(*self);
    }, delay);
}

// Rebuilds the schedules for the other disks, the self-tests and the attributes from the current
// settings. Each timer is invalidated first whether or not it is set again, so switching the check
// or one part off stops what was running. The boot disk's interval is not handled here but left to
// the base class call.
void SMARTCheck::checkIntervalChanged()
{
    Check::checkIntervalChanged();
    const bool on = enabled();
    // This has to come before the runOnceAfter() calls below, which note the new number. It also
    // happens when the check is off, so that delayed runs from the earlier schedule fall away.
    ++scheduleGeneration_;

    checkOtherTimer_.invalidate();
    if (on) {
        const double interval = intervalSeconds(QStringLiteral("smart_interval_other"), IntervalUnit::Minute);
        // The repeating timer fires for the first time after a whole interval, which is three
        // hours with the default of 180 minutes. This single early run gives a status long before
        // that.
        runOnceAfter(kFirstStatusRunDelay, [](SMARTCheck &check) { check.performCheck({{QStringLiteral("userInfo"), kModeOther}}); });
        checkOtherTimer_ = tq::Timer(interval, interval, [this] {
            performCheck({{QStringLiteral("timer"), true}, {QStringLiteral("userInfo"), kModeOther}});
        });
    }

    checkSelftestTimer_.invalidate();
    // The self-tests need the check itself to be on as well as their own switch, and the attribute
    // schedule below follows the same rule.
    if (on && defaultInt(QStringLiteral("smart_selftest_enabled")) != 0) {
        const double interval = intervalSeconds(QStringLiteral("smart_selftest_interval"), IntervalUnit::Hour);
        runOnceAfter(kFirstSelftestRunDelay, [](SMARTCheck &check) { check.performCheck({{QStringLiteral("userInfo"), kModeSelftest}}); });
        checkSelftestTimer_ = tq::Timer(interval, interval, [this] {
            performCheck({{QStringLiteral("timer"), true}, {QStringLiteral("userInfo"), kModeSelftest}});
        });
        // Intervals of weeks are the usual ones here: say when the schedule runs.
        tq_log_level(kLogNotice, "S.M.A.R.T. self-test scheduled every %li hours, first in %li seconds, then next at %@",
                     long(interval / 3600), long(kFirstSelftestRunDelay), formattedDate(checkSelftestTimer_.fireDate()));
    }

    checkAttributesTimer_.invalidate();
    if (on && defaultInt(QStringLiteral("smart_attribute_enabled")) != 0) {
        const double interval = intervalSeconds(QStringLiteral("smart_attribute_interval"), IntervalUnit::Hour);
        // Attribute runs go straight to attributeCheck() and not through performCheck(), so they
        // skip its clearing of the problem list and the mode choice in check().
        runOnceAfter(kFirstAttributeRunDelay, [](SMARTCheck &check) { check.attributeCheck(); });
        checkAttributesTimer_ = tq::Timer(interval, interval, [this] { attributeCheck(); });
    }
}

// Unlike the base, runs may overlap (the boot-disk and other-disks runs are in flight at the
// same time) and checkPerformed() comes from updateStatus() when the results arrive.
void SMARTCheck::performCheck(const CheckTrigger &trigger)
{
    if (tq::programsStopped())
        return; // the application stops: no new run
    // Disabling and enabling must stay paired, so no return may be put between them. The early
    // returns inside check() are harmless to the pair because they come back here.
    tq::disableSuddenTermination();
    // The present status is saved as the last one before the run can change it, and the problems
    // of the former run are cleared before results add new ones. Both must precede check(), which
    // starts the work that reports later.
    setLastStatus(status());
    setProblems({});
    markRunStarted();
    check(trigger);
    tq::enableSuddenTermination();
}

// Chooses the kind of run from the trigger's userInfo value: the other disks, the self-tests, or,
// for any other value and for a missing one, the boot disk. The disk work is handed on, so a
// return from here does not mean that results are in.
void SMARTCheck::check(const CheckTrigger &trigger)
{
    const QString mode = trigger.value(QStringLiteral("userInfo")).toString();
    // This stands before the choice of mode, so it holds back all three kinds of run. Only the
    // detail text is replaced; the status and the image stay as the last run left them.
    if (ZuHostInformation::runsOnBattery() && defaultInt(QStringLiteral("smart_checkonbattery")) == 0) {
        if (checks::machineConventions() == checks::MachineConventions::Mac) {
            tq_log_level(kLogNotice, "S.M.A.R.T. check skipped because the Mac is currently powered by the battery.");
            setDetailText(tq::localized(QStringLiteral(
                "The last S.M.A.R.T. check was skipped because the Mac is currently battery-powered.\nYou can enable S.M.A.R.T. checking on battery-power in the 'Advanced Options'.")));
        } else {
            tq_log_level(kLogNotice, "S.M.A.R.T. check skipped because the computer is currently powered by the battery.");
            setDetailText(tq::localized(QStringLiteral(
                "The last S.M.A.R.T. check was skipped because the computer is currently battery-powered.\nYou can enable S.M.A.R.T. checking on battery-power in the 'Advanced Options' (smart_checkonbattery).")));
        }
        return;
    }
    // A list that could not be read differs from an empty one. The code goes on with an empty list
    // in both cases, but passes the difference to startOtherDisksRun(), which needs it to judge
    // which disks are gone.
    const std::optional<DiskList> listed = ZuHostInformation::mountedHarddisks(true);
    const DiskList disks = listed.value_or(DiskList());

    if (mode == kModeOther) {
        checks::incrementCounter(QStringLiteral("smart_count"));
        setLastcheckText(makeLocalizedString("Last check was performed at %@ (Disk Status Check).", formattedDate(tq::tq_now())));
        // Counting starts at zero in otherRun_, while other_ keeps the last complete result. A
        // boot-disk result arriving in the middle of this run is thus combined with whole numbers,
        // not with a half-finished count.
        otherRun_ = OtherDisksTally();
        // Names are appended disk by disk during the run, so the others must start empty or they
        // would pile up from run to run. The boot disk's name belongs to its own run and is kept.
        setCheckedNames(checkedBootDiskName_, QString());
        startOtherDisksRun(disks, listed.has_value());
        return;
    }
    if (mode == kModeSelftest) {
        startSelftests(disks);
        return;
    }

    // The list must have an entry before first() is called below. With none, the error is logged
    // and the status is left alone.
    if (disks.isEmpty()) {
        tq_log_level(kLogError, "S.M.A.R.T. status check boot disk: ERROR! Could not check boot disk because no disks seem to be attached!");
        return;
    }
    checks::incrementCounter(QStringLiteral("smart_count"));
    const DiskRecord &bootDisk = disks.first();
    // An excluded boot disk ends the run before anything is asked, so bootStatus_ keeps its
    // earlier value and updateStatus() is not called.
    if (checks::isExcluded(QStringLiteral("smart"), bootDisk.value(kDiskNameKey).toString())) {
        tq_log_level(kLogNotice, "S.M.A.R.T. status check boot disk skipped disk because it is on the exclude list: %@",
                     bootDisk.value(kDiskNameKey).toString());
        return;
    }
    setLastcheckText(makeLocalizedString("Last check was performed at %@ (Boot Disk Status Check).", formattedDate(tq::tq_now())));
    // Where the root file system is on no listed disk (a network or virtual root), the first disk
    // takes the boot disk's runs, under its own name.
    startBootDiskRun(bootDisk, ZuHostInformation::bootDiskBSDNum() == bootDisk.value(kDiskNumberKey).toInt());
}

// Works in three steps: the plan is made here, the drive is asked on a background thread, and the
// answer is taken in on the main thread, where the members and texts are changed. The last step
// ends with updateStatus(), which joins this answer with the last complete result of the other
// disks.
void SMARTCheck::startBootDiskRun(const DiskRecord &bootDisk, bool isBootDisk)
{
    const double interval = intervalSeconds(QStringLiteral("smart_interval"), IntervalUnit::Minute);
    // The plan holds its own copies of number, name and path. The disk record lives in a list
    // local to check(), which is gone by the time the background block runs.
    DiskAnswer plan;
    plan.number = bootDisk.value(kDiskNumberKey).toInt();
    plan.name = bootDisk.value(kDiskNameKey).toString();
    plan.device = checks::diskPathText(plan.number);
    // Worked out before the dispatch, so that the background block has no need to call into the
    // check object.
    plan.forced = watchForce(plan.device, interval);
    QPointer<SMARTCheck> self(this);
    // The shared pointer keeps the query lock alive even if the check is destroyed while a drive
    // is being asked. The other-disks run passes the same lock, so both kinds of run go through
    // it.
    std::shared_ptr<Shared> shared = shared_;
    dispatch_async_back([self, shared, plan, interval, isBootDisk] {
        const DiskAnswer answer = askDisk(plan, shared->queryLock);
        dispatch_async_main([self, answer, interval, isBootDisk] {
            // The check may have been destroyed during the query. The guarded pointer is tested
            // here on the main thread, before any member is used.
            if (!self)
                return;
            const QString &name = answer.name;
            const QString what = isBootDisk ? QStringLiteral("boot disk") : makeString("first disk %@ (no boot disk found)", answer.device);
            // The answer is stored first, whatever it is, because updateStatus() at the end reads
            // it from this member and not from the answer.
            self->bootStatus_.store(answer.status);
            self->watchDisk(answer, interval);
            switch (answer.status) {
            case kSmartStatusFailing:
                tq_log_level(kLogEmergency, "S.M.A.R.T. status check %@: ERROR! S.M.A.R.T. summary status of %@ %@",
                             what, isBootDisk ? QStringLiteral("boot disk") : answer.device, failingStatusText(answer));
                self->addProblem(statusProblem(isBootDisk ? makeLocalizedString("%@ (Boot Disk)", name) : makeString("%@ (%@)", name, answer.device),
                                               nvmeWarningText(answer)));
                // The history holds 0 for failing and 1 for verified. The unknown case below
                // records no value, so a sleeping or incapable disk does not look like either.
                checks::recordHistoryValue(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. boot disk status"), 0.0f);
                self->setCheckedNames(name, self->checkedOtherDisksNames_);
                break;
            case kSmartStatusVerified:
                tq_log_level(kLogNotice, "S.M.A.R.T. status check %@: O.K. - No failure predicted.", what);
                checks::recordHistoryValue(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. boot disk status"), 1.0f);
                self->setCheckedNames(name, self->checkedOtherDisksNames_);
                break;
            default:
                // A disk left asleep is expected behaviour and logged as information, while a disk
                // that gave no usable status is logged as an error. Both count as unknown in the
                // combined status.
                if (answer.asleep)
                    tq_log_level(kLogInfo, "S.M.A.R.T. status check %@: Unknown. The %@ is asleep and was not woken.", what,
                                 isBootDisk ? QStringLiteral("boot disk") : QStringLiteral("disk"));
                else
                    tq_log_level(kLogError, "S.M.A.R.T. status check %@: Unknown. %@ does not seem to be S.M.A.R.T. capable.", what,
                                 isBootDisk ? QStringLiteral("Boot disk") : QStringLiteral("The disk"));
                // An empty name takes the disk out of the "S.M.A.R.T.-checked disks" line, which
                // lists disks that gave a verdict.
                self->setCheckedNames(QString(), self->checkedOtherDisksNames_);
                break;
            }
            self->updateStatus();
        });
    });
}

// Asks the disks after the first one by one on a background thread and adds each answer to
// otherRun_ on the main thread. With three disks listed, present gets three paths and plans two
// entries.
void SMARTCheck::startOtherDisksRun(const DiskList &disks, bool listKnown)
{
    const double interval = intervalSeconds(QStringLiteral("smart_interval_other"), IntervalUnit::Minute);
    QList<DiskAnswer> plans;
    QStringList present;
    for (qsizetype i = 0; i < disks.size(); ++i) {
        DiskAnswer plan;
        plan.number = disks.at(i).value(kDiskNumberKey).toInt();
        plan.name = disks.at(i).value(kDiskNameKey).toString();
        plan.device = checks::diskPathText(plan.number);
        // The first disk is noted as present before it is skipped, since otherwise
        // watchAbsentDisks() would get a list in which it is missing.
        present.append(plan.device);
        if (i == 0)
            continue; // the boot disk has runs of its own
        plan.forced = watchForce(plan.device, interval);
        plans.append(plan);
    }
    if (!listKnown)
        present.clear(); // which disks are gone cannot be told
    QPointer<SMARTCheck> self(this);
    std::shared_ptr<Shared> shared = shared_;
    dispatch_async_back([self, shared, plans, present, interval] {
        for (const DiskAnswer &plan : plans) {
            const int number = plan.number;
            const QString &name = plan.name;
            // An excluded disk is passed over before it is counted, so it appears neither in the
            // tally's disks nor among the unknown ones.
            if (checks::isExcluded(QStringLiteral("smart"), name)) {
                tq_log_level(kLogNotice, "S.M.A.R.T. status check skipped disk because it is on the exclude list: %@", name);
                continue;
            }
            const DiskAnswer answered = askDisk(plan, shared->queryLock);
            const int answer = answered.status;
            // The block captures by reference and must therefore finish before the loop goes on,
            // which the synchronous dispatch ensures. Made asynchronous, it would use variables of
            // an iteration that has ended. The wait also means that every answer is counted before
            // the finishing call is queued.
            dispatch_sync_main([&] {
                if (!self)
                    return;
                self->watchDisk(answered, interval);
                // The tally adds up as disks = errors + ok + unknown. One failing, one verified
                // and one silent disk give 3 = 1 + 1 + 1.
                OtherDisksTally &run = self->otherRun_;
                ++run.disks;
                if (answer == kSmartStatusFailing) {
                    ++run.errors;
                    const QString path = checks::diskPathText(number);
                    tq_log_level(kLogEmergency, "S.M.A.R.T. status check: ERROR! S.M.A.R.T. summary status of disk '%@' (%@) %@",
                                 name, path, failingStatusText(answered));
                    const QString diskText = makeString("%@ (%@)", name, path);
                    self->addProblem(statusProblem(diskText, nvmeWarningText(answered)));
                    run.failingNames.append(diskText);
                } else if (answer == kSmartStatusVerified) {
                    ++run.ok;
                } else {
                    ++run.unknown;
                    // Leaves the block early, so that a disk without an answer is counted but not
                    // named among the checked ones.
                    return;
                }
                // The names are joined with a blank after each. The blank left at the end is cut
                // off when updateStatus() trims the detail.
                self->setCheckedNames(self->checkedBootDiskName_, self->checkedOtherDisksNames_ + makeString("%@ ", name));
            });
        }
        dispatch_async_main([self, present] {
            if (self)
                self->finishOtherDisksRun(present);
        });
    });
}

// Makes the finished tally the valid one, lets the watch look for absent disks, records one
// history value for the whole run and renews the combined status. It runs on the main thread after
// the last disk's answer has been counted.
void SMARTCheck::finishOtherDisksRun(const QStringList &presentDevices)
{
    other_ = otherRun_;
    // An empty list means that it is not known which disks are there. Searching with it would make
    // all watched disks look absent.
    if (!presentDevices.isEmpty())
        watchAbsentDisks(presentDevices);
    // No disk was asked, because the machine has just one or the others are excluded. There is no
    // result for the history then, but the combined status is still renewed.
    if (other_.errors == 0 && other_.disks == 0) {
        updateStatus();
        return;
    }
    // Unknown disks do not count against the history value. Two verified and one unknown give 1; a
    // single failing one gives 0, however many are O.K.
    if (other_.errors == 0) {
        if (other_.unknown > 0)
            tq_log_level(kLogNotice, "S.M.A.R.T. status check: O.K. - %li disk(s) are O.K. and %li disk(s) have no S.M.A.R.T.",
                         long(other_.ok), long(other_.unknown));
        else
            tq_log_level(kLogNotice, "S.M.A.R.T. status check: O.K. - All %li disk(s) are O.K.", long(other_.ok));
        checks::recordHistoryValue(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. other disks status"), 1.0f);
    } else {
        checks::recordHistoryValue(kCheckSMARTStatus, QStringLiteral("S.M.A.R.T. other disks status"), 0.0f);
    }
    updateStatus();
}

// Both names are set before the signal goes out, so a receiver sees a matching pair, and no signal
// is sent when neither has changed.
void SMARTCheck::setCheckedNames(const QString &boot, const QString &others)
{
    if (boot == checkedBootDiskName_ && others == checkedOtherDisksNames_)
        return;
    checkedBootDiskName_ = boot;
    checkedOtherDisksNames_ = others;
    emit checkedNamesChanged();
}

// Joins the boot disk's status, the last complete tally of the others and the self-test result
// into one verdict. The watch and the vanished disks are laid over it afterwards and can raise the
// status but not lower it. The detail text is built up in a local variable along the way and
// stored once at the end.
void SMARTCheck::updateStatus()
{
    // Read once, so that all counts and branches below work from the same value.
    const int boot = bootStatus_.load();
    // The boot disk adds one to exactly one of these three counts if its status is among the three
    // named. With others of 1 failing, 2 O.K. and 1 unknown and a verified boot disk, they come to
    // 1, 3 and 1.
    const int failing = other_.errors + (boot == kSmartStatusFailing ? 1 : 0);
    const int ok = other_.ok + (boot == kSmartStatusVerified ? 1 : 0);
    const int notCapable = other_.unknown + (boot == kSmartStatusUnknown ? 1 : 0);
    const bool selftestsOn = defaultInt(QStringLiteral("smart_selftest_enabled")) != 0;
    const bool selftestFailing = selftestStatus_ == 1;
    const bool statusFailing = failing > 0;

    // The Mac names the boot disk disk 0, whatever its number; on Linux disk 0 is merely the
    // first disk by name (an SD card, say), so the boot disk's own device is shown.
    int bootLineDisk = 0;
    // qMax turns a negative number, as for a root file system on no known disk, into 0, so that a
    // valid path can still be formed.
    if (checks::machineConventions() == checks::MachineConventions::Linux)
        bootLineDisk = qMax(0, ZuHostInformation::bootDiskBSDNum());
    const QString bootLine =
        makeString("%@ (%@)", tq::platform().volumes().displayName(QStringLiteral("/")), checks::diskPathText(bootLineDisk));
    const QString others = other_.failingNames.join(u'\n');
    QStringList selftestEntries;
    for (const DiskRecord &disk : std::as_const(selftestFailingDisks_))
        selftestEntries.append(makeString("%@ (%@)", disk.value(kDiskNameKey).toString(), checks::diskPathText(disk.value(kDiskNumberKey).toInt())));
    const QString selftestList = selftestEntries.join(u'\n');

    QString detail = detailText();
    // One failing source is enough for an error, whatever the others say. The branches inside
    // differ in wording alone, by whether self-tests are on and which of the two found something.
    if (boot == kSmartStatusFailing || selftestFailing || other_.errors > 0) {
        setStatusWithImage(kStatusError);
        // The total counts disks that gave a verdict and leaves out unknown ones. With 1 failing,
        // 2 O.K. and 1 unknown among the others and a verified boot disk, the tooltip says 1 of 4.
        setTooltipText(makeLocalizedString("S.M.A.R.T. check (%@): ERROR: %i of %i disk(s) FAILING", checks::shortTimeNow(), failing,
                                           other_.errors + other_.ok + (boot != kSmartStatusUnknown ? 1 : 0)));
        // The line break belongs to the boot line, so nothing is added to the list when the boot
        // disk is not failing.
        const QString bootAfter = boot == kSmartStatusFailing ? QStringLiteral("\n") + bootLine : QString();
        if (selftestsOn && selftestFailing && statusFailing) {
            setResultText(tq::localized(QStringLiteral("S.M.A.R.T. status check and self-test both found some of your disks to be failing!")));
            detail = makeLocalizedString(
                "S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n %@\nS.M.A.R.T. scheduled self-test found the following disks to be FAILING:\n %@",
                ok, notCapable, others + bootAfter, selftestList);
        } else if (selftestsOn && selftestFailing) {
            setResultText(makeLocalizedString("S.M.A.R.T. self-test determined %i disk(s) to be failing soon! Summary status check O.K.",
                                              int(selftestFailingDisks_.size())));
            detail = makeLocalizedString(
                "S.M.A.R.T. scheduled self-test found the following disks to be FAILING:\n %@\nThe normal summary status check did not find any problems on all %i checked disk(s).",
                selftestList, ok);
        } else if (selftestsOn) {
            setResultText(makeLocalizedString("S.M.A.R.T. status check determined %i disk(s) to be failing soon! Self-test status O.K.", failing));
            detail = makeLocalizedString(
                "S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n %@\nThe automated S.M.A.R.T. self-test did not find any problems on all %i checked disk(s).",
                ok, notCapable, others + bootAfter, selftestCount_);
        } else {
            // This text puts the boot disk ahead of the others, so here the line break follows the
            // boot line instead of leading it.
            const QString bootBefore = boot == kSmartStatusFailing ? bootLine + QStringLiteral("\n") : QString();
            setResultText(makeLocalizedString("S.M.A.R.T. status check determined %i disk(s) to be failing soon!", failing));
            detail = makeLocalizedString(
                "S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: \n %@",
                ok, notCapable, bootBefore + others);
        }
    } else if (boot == kSmartStatusVerified || other_.ok > 0) {
        setStatusWithImage(kStatusOK);
        setTooltipText(makeLocalizedString("S.M.A.R.T. check (%@): all %i disk(s) O.K.", checks::shortTimeNow(), ok));
        if (selftestsOn) {
            setResultText(makeLocalizedString("S.M.A.R.T. status check & self-test did not find any problems on all %i checked disk(s).", ok));
            detail = makeLocalizedString("S.M.A.R.T. status check & self-test found %i disk(s) O.K. and %i disk(s) not S.M.A.R.T. capable.", ok,
                                         notCapable);
        } else {
            setResultText(makeLocalizedString("S.M.A.R.T. status check did not find any problems on all %i checked disk(s).", ok));
            detail = makeLocalizedString("S.M.A.R.T. status check found %i disk(s) O.K. and %i disk(s) not S.M.A.R.T. capable.", ok, notCapable);
        }
    } else {
        // No disk answered: no verdict. Image, tooltip and result stay; the detail says why.
        setStatus(kStatusNotPerformed);
        detail = makeLocalizedString("S.M.A.R.T. status check got no answer: %i disk(s) not S.M.A.R.T. capable.", notCapable);
    }

    // The watch: failing by the drive tool's exit bits is an error, growth and missing data a
    // warning; each with its lines in the detail and a word in the tooltip.
    const WatchSummary watched = watchSummary();
    // An error set above keeps its result text. It falls through to the last branch, which adds
    // the watch's words to the existing tooltip instead of replacing it. The warning branch asks
    // for O.K. or not performed for the same reason: it must not turn an error into a warning.
    if (watched.failing && status() != kStatusError) {
        setStatusWithImage(kStatusError);
        setResultText(tq::localized(QStringLiteral("The drive tool reports that some of your disks are failing!")));
        setTooltipText(makeLocalizedString("S.M.A.R.T. check (%@): ERROR: %@", checks::shortTimeNow(), watched.tooltip));
    } else if (watched.warning && (status() == kStatusOK || status() == kStatusNotPerformed)) {
        setStatusWithImage(kStatusWarning);
        setResultText(tq::localized(QStringLiteral("Some disks got worse since their baseline, or no S.M.A.R.T. data came from them.")));
        setTooltipText(makeLocalizedString("S.M.A.R.T. check (%@): WARNING: %@", checks::shortTimeNow(), watched.tooltip));
    } else if (!watched.tooltip.isEmpty() && status() != kStatusNotPerformed) {
        setTooltipText(makeString("%@ (%@)", tooltipText(), watched.tooltip));
    }
    // The risk words get a tooltip line of their own and leave the status as it is. With no
    // verdict there is no fresh tooltip to add them to.
    if (!watched.riskTooltip.isEmpty() && status() != kStatusNotPerformed)
        setTooltipText(makeString("%@\n%@", tooltipText(), watched.riskTooltip));
    if (!watched.lines.isEmpty())
        detail = makeString("%@\n\n%@", detail, watched.lines.join(u'\n'));
    // Disks that vanished while in use: a warning naming each, until it is back.
    for (auto it = vanished_.cbegin(); it != vanished_.cend(); ++it) {
        // The key is kernel name, tab, model. The part before the tab gives the device, so "sdb",
        // a tab and a model become /dev/sdb.
        const QString device = QStringLiteral("/dev/") + it.key().section(u'\t', 0, 0);
        // performCheck() empties the problem list at the start of a run, so a disk still missing
        // has to be added again here to stay reported.
        addProblem({{QStringLiteral("%D"), device},
                    {QStringLiteral("%C"), QStringLiteral("S.M.A.R.T. disk vanished")},
                    {QStringLiteral("%S"), QStringLiteral("VANISHED")},
                    {QStringLiteral("%F"), it.value()},
                    {kProblemTextKey, QStringLiteral("smart_watch_notification_text")}});
        detail = makeString("%@\n%@", detail, it.value());
    }
    // A vanished disk raises O.K. or not performed to a warning. An error or a warning from above
    // keeps its own result and tooltip, and the vanished disk then shows in the detail and the
    // problems.
    if (!vanished_.isEmpty() && (status() == kStatusOK || status() == kStatusNotPerformed)) {
        setStatusWithImage(kStatusWarning);
        setResultText(makeLocalizedString("%i disk(s) vanished while in use.", int(vanished_.size())));
        setTooltipText(makeLocalizedString("S.M.A.R.T. check (%@): WARNING: %i disk(s) vanished", checks::shortTimeNow(), int(vanished_.size())));
    }
    detail = makeLocalizedString("%@\n\nS.M.A.R.T.-checked disks: %@ %@", detail, checkedBootDiskName_, checkedOtherDisksNames_);
    static const QString blanks = QStringLiteral(" \t\n\r");
    // Cuts blanks, tabs and line breaks from both ends and keeps those inside, which the lists
    // need. For a text of nothing but blanks the first loop reaches the end, the second does not
    // run, and the result is empty.
    auto trimmed = [](QString text) {
        qsizetype from = 0, to = text.size();
        while (from < to && blanks.contains(text.at(from)))
            ++from;
        while (to > from && blanks.contains(text.at(to - 1)))
            --to;
        return text.mid(from, to - from);
    };
    setResultText(trimmed(resultText()));
    setDetailText(trimmed(detail));
    // Reports the run as performed, now that status, texts and problems are in place. Boot-disk
    // and other-disks runs both end here, so it is called for each of them.
    checkPerformed();
}

// Describes the check to the rest of the program: its settings with their defaults, the options to
// show, history kinds, counters, texts and diagnostic runs. The keys are plain strings that must
// match those read elsewhere in the code; a key changed here alone would leave the reader without
// its default.
CheckDescription SMARTCheck::describe()
{
    CheckDescription d;
    d.name = "smart";
    d.className = "SMARTCheck";
    d.printableName = VG_TR_NOOP("S.M.A.R.T.");
    d.enabled = true;
    d.intervalMinutes = 30;
    d.intervalLabel = VG_TR_NOOP("Check the boot disk every:");
    // The defaults are built when this function is called, not when the description is made, so
    // the two notification texts are translated at that time.
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("smart_interval_other"), qlonglong(180)},
            {QStringLiteral("smart_selftest_enabled"), qlonglong(1)},
            {QStringLiteral("smart_selftest_interval"), qlonglong(48)},
            {QStringLiteral("smart_attribute_enabled"), qlonglong(1)},
            {QStringLiteral("smart_attribute_interval"), qlonglong(48)},
            {QStringLiteral("smart_checkonbattery"), qlonglong(0)},
            {QStringLiteral("smart_follow_devices"), qlonglong(1)},
            // The watch of each disk: growth alerts on the failure-predicting values, a warning
            // after so many runs without S.M.A.R.T. data, and the runs a sleeping disk is left
            // alone (0: one day's worth of its schedule).
            {QStringLiteral("smart_growth_alerts"), qlonglong(1)},
            {QStringLiteral("smart_stale_runs"), qlonglong(3)},
            {QStringLiteral("smart_standby_max_skips"), qlonglong(0)},
            {QStringLiteral("smart_exclude"), qlonglong(0)},
            {QStringLiteral("smart_exclude_list"), QVariantList()},
            {QStringLiteral("smart_notification_text"),
             tq::localized(QStringLiteral(
                 "Vigilon has detected an error (status: 'FAILING') on the disk %D when performing the %C check! "
                 "Failed S.M.A.R.T. tests are a serious indicator of impending disk failures - please follow the "
                 "instructions in the 'What to do when Vigilon informs me about a S.M.A.R.T. error' section in "
                 "Vigilon's FAQ as soon as possible."))},
            // The findings beyond the summary status (growth, the drive tool's bits, stale
            // data): the check's own text speaks of a failing disk.
            {QStringLiteral("smart_watch_notification_text"),
             tq::localized(QStringLiteral(
                 "Vigilon has a warning about the disk %D from the %C check (status: '%S'):%F\n"
                 "Vigilon's FAQ tells what to do in the section 'What to do when Vigilon informs me about a S.M.A.R.T. error'."))},
        };
    };
    // These are the keys that checkIntervalChanged() reads for its three schedules, and the
    // options below mark the same five with reschedules. A new schedule setting belongs in both
    // places.
    d.scheduleKeys = {"smart_interval_other", "smart_selftest_enabled", "smart_selftest_interval", "smart_attribute_enabled",
                      "smart_attribute_interval"};
    // The upper limits are one year of 365 days in the option's own unit: 365 x 24 x 60 is 525600
    // minutes, and 365 x 24 is 8760 hours. The smallest interval is 1, so an option cannot be set
    // to 0.
    d.options = {
        {.kind = CheckOption::Number, .key = "smart_interval_other", .label = VG_TR_NOOP("Check the other disks every"),
         .unit = VG_TR_NOOP("minutes"), .min = 1, .max = 525600, .reschedules = true},
        {.kind = CheckOption::Switch, .key = "smart_selftest_enabled", .label = VG_TR_NOOP("Scheduled short self-tests"), .reschedules = true},
        {.kind = CheckOption::Number, .key = "smart_selftest_interval", .label = VG_TR_NOOP("Run a self-test every"),
         .unit = VG_TR_NOOP("hours"), .min = 1, .max = 8760, .enabledBy = "smart_selftest_enabled", .reschedules = true},
        {.kind = CheckOption::Switch, .key = "smart_attribute_enabled", .label = VG_TR_NOOP("Record the attribute values"), .reschedules = true},
        {.kind = CheckOption::Number, .key = "smart_attribute_interval", .label = VG_TR_NOOP("Record the attributes every"),
         .unit = VG_TR_NOOP("hours"), .min = 1, .max = 8760, .enabledBy = "smart_attribute_enabled", .reschedules = true},
        {.kind = CheckOption::Switch, .key = "smart_checkonbattery", .label = VG_TR_NOOP("Also check while on battery")},
        {.kind = CheckOption::Switch,
         .key = "smart_follow_devices",
         .label = VG_TR_NOOP("Check disks as they appear; warn when one in use vanishes")},
        {.kind = CheckOption::Switch, .key = "smart_exclude", .label = VG_TR_NOOP("Leave out the excluded disks")},
        {.kind = CheckOption::Exclusions, .key = "smart_exclude_list", .label = VG_TR_NOOP("Disks the S.M.A.R.T. check leaves out")},
    };
    d.diskTools = true;
    // Each entry pairs the constant with its own name as text and a label. Boot-disk and
    // other-disks results share kCheckSMARTStatus and are told apart by the name passed to
    // recordHistoryValue().
    d.historyKinds = {{kCheckSMARTStatus, "kCheckSMARTStatus", VG_TR_NOOP("S.M.A.R.T. status")},
                      {kCheckSMARTSelftest, "kCheckSMARTSelftest", VG_TR_NOOP("S.M.A.R.T. self-tests")},
                      {kCheckSMARTAttribute, "kCheckSMARTAttribute", VG_TR_NOOP("S.M.A.R.T. attributes (normalised)")},
                      {kCheckSMARTAttributeRaw, "kCheckSMARTAttributeRaw", VG_TR_NOOP("S.M.A.R.T. attributes (raw)")}};
    // smart_count goes up for a boot-disk run and for an other-disks run alike, so one round of
    // both adds two.
    d.counters = {{"smart_count", VG_TR_NOOP("  %li S.M.A.R.T. status checks\n")},
                  {"smartselftest_count", VG_TR_NOOP("  %li S.M.A.R.T. self-tests\n")},
                  {"smartattribute_count", VG_TR_NOOP("  %li S.M.A.R.T. attribute checks\n")}};
    d.texts = {{"smart_notification_text", VG_TR_NOOP("S.M.A.R.T. message")},
               {"smart_watch_notification_text", VG_TR_NOOP("S.M.A.R.T. disk watch message")}};
    // The cast is unchecked and relies on the callback being given a check made by this
    // description's own make function.
    const auto selftestBusy = [](const Check &check) { return static_cast<const SMARTCheck &>(check).selftestInProgress(); };
    // The runFor values are the same delays that checkIntervalChanged() uses for the first runs,
    // so the two must change together. A self-test goes on after it was started, which is why that
    // entry also has a busy test and a poll interval.
    d.diagRuns = {{.name = "smart", .about = "the boot-disk and other-disks runs"},
                  {.name = "smart-selftest", .enabledKeys = {"smart_selftest_enabled"}, .runFor = kFirstSelftestRunDelay,
                   .stillWorking = selftestBusy, .pollSeconds = kSelftestPollInterval, .busyKey = "selftestInProgress",
                   .about = "the scheduled self-test until its set ends"},
                  {.name = "smart-attributes", .enabledKeys = {"smart_attribute_enabled"}, .runFor = kFirstAttributeRunDelay,
                   .about = "one attribute collection"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<SMARTCheck>()); };
    return d;
}
