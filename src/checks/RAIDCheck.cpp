/*
 * Reads the machine's RAID sets on a background thread, turns them into one listing and reports on
 * the main thread which sets are degraded or offline and which devices' error counters grew. A run
 * starts in check(), by schedule or shortly after a disk of a set was removed, and gathers its
 * facts into an Outcome that is handed over by value. On the main thread the Outcome goes either
 * to applyResult, which publishes the sets, compares the counters with their stored baseline and
 * sets status, texts and history, or to applyFailure, which withdraws the published sets and
 * warns. Accepting a baseline later works on the same stored records that the comparison loads and
 * saves.
 */
#include "checks/RAIDCheck.h"

#include "checks/CheckSupport.h"
#include "checks/RaidWatch.h"
#include "checks/parsers/LvmReport.h"
#include "checks/parsers/Mdstat.h"
#include "checks/parsers/RaidListingParser.h"
#include "checks/parsers/ZpoolStatus.h"
#include "core/Readings.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QPointer>

// What the background part hands to the main thread, by value.
struct RAIDCheck::Outcome {
    // Taken from the main loop's clock before the background part begins, so the check time worked
    // out in applyResult includes the wait for the threads.
    double startedAt = 0;
    // Set when the listing timed out or could not be interpreted; it decides between applyFailure
    // and applyResult.
    bool failed = false;
    bool timedOut = false;
    // The raw listing output, kept unconverted because publishSets parses md's members out of it
    // again.
    QByteArray output;
    QString text;
    QStringList lines;
    // The setting as it was when the listing was parsed, so that the result text in applyResult
    // follows the same choice as the parsed problems.
    bool warnOnlyForDegraded = false;
    parsers::RaidListingReading reading;
    // The sets beyond md, in the order they follow md's in the listing, and their devices with
    // the disks they belong to.
    QList<parsers::RaidSet> others;
    // One entry for each device of the sets in others, set by set and in device order; check()
    // relies on that order when it walks both together.
    QList<raidwatch::Member> members;
    QStringList toolNotes; // a kind's tool that is there and did not answer
};

namespace {

// The sets beyond md, as the machine's tools tell them. A tool that is not there has no set to
// tell of; one that is there and fails is noted for the log, not reported as a problem.
QList<parsers::RaidSet> otherSets(double limit, QStringList *notes)
{
    // Called from the background part of check(), since each tool may take up to the limit to
    // answer.
    tq::RaidListing &raid = tq::platform().raid();
    QList<parsers::RaidSet> sets;
    for (const parsers::BtrfsFacts &fs : raid.btrfsFilesystems(limit))
        sets.append(parsers::btrfsSet(fs));
    // The order of the tests matters: a tool that never started has neither a timeout nor an exit
    // status worth naming, and one that was stopped at the limit has no exit status of its own to
    // report.
    const auto failure = [](const char *tool, const tq::RaidToolResult &r) {
        return !r.launched ? makeString("%s could not be started: %@", tool, QString::fromUtf8(r.errorOutput))
               : r.timedOut ? makeString("%s did not finish within %i seconds", tool, int(RAIDCheck::kTimeLimitSeconds))
                            : makeString("%s ended with exit status %i: %@", tool, r.exitStatus, QString::fromUtf8(r.errorOutput).trimmed());
    };
    const tq::RaidToolResult lvm = raid.lvmReport(limit);
    if (lvm.present) {
        // Set by the parser, so that a report without volumes can be told from output that is no
        // report at all.
        bool usable = false;
        const QList<parsers::RaidSet> volumes = parsers::parseLvmReport(QString::fromUtf8(lvm.output), &usable);
        // Output cut short by the time limit is not used even if it parses, because volumes could
        // be missing from it.
        if (usable && !lvm.timedOut)
            sets += volumes;
        else
            notes->append(failure("lvs", lvm));
    }
    const tq::RaidToolResult zfs = raid.zpoolStatus(limit);
    if (zfs.present) {
        const QString text = QString::fromUtf8(zfs.output);
        // The else below belongs to this if, not to the loop: a status text without pools adds no
        // set and no note. The exit status is not consulted; recognisable text is enough.
        if (!zfs.timedOut && zfs.launched && parsers::looksLikeZpoolStatus(text))
            for (const parsers::ZpoolPool &pool : parsers::parseZpoolStatus(text))
                sets.append(parsers::zpoolSet(pool));
        else
            notes->append(failure("zpool", zfs));
    }
    return sets;
}

// Each device of the sets with the disk that holds it.
QList<raidwatch::Member> membersOf(const QList<parsers::RaidSet> &sets)
{
    // Built in the same nesting order as the sets and their devices, with no device skipped, so
    // that a running index over the devices finds its member here.
    QList<raidwatch::Member> members;
    for (const parsers::RaidSet &set : sets) {
        for (const parsers::RaidDevice &device : set.devices) {
            raidwatch::Member m;
            // The key under which a device's counters are followed from run to run. The device's
            // own id is preferred and the name stands in for it: kind key "k", set id "s1" and a
            // device "sdb1" without an id give "k:s1:sdb1". publishSets matches on the first two
            // parts, so the order and the colons must stay.
            m.identity = QStringLiteral("%1:%2:%3").arg(parsers::raidKindKey(set.kind), set.id, device.id.isEmpty() ? device.name : device.id);
            m.device = device.name;
            // Two lookups lead from the device to its disk, first the kernel name and then the
            // disk number. If either finds nothing, the disk stays empty and later code falls back
            // to the identity.
            const QString kernel = tq::platform().raid().memberKernelName(device.name);
            if (!kernel.isEmpty())
                if (const auto disk = tq::platform().diskNames().diskNumberForKernelName(kernel))
                    m.disk = checks::diskPathText(*disk);
            // The disk is named only where it adds something, that is when it is known and differs
            // from the device name.
            m.text = m.disk.isEmpty() || m.disk == device.name
                         ? makeLocalizedString("%@ in %@", device.name, set.displayName())
                         : makeLocalizedString("%@ (disk %@) in %@", device.name, m.disk, set.displayName());
            m.errors = device.errors;
            members.append(m);
        }
    }
    return members;
}

} // namespace

// Subscribes to disk changes for the life of the check. A removal leads to a run only if the disk
// belonged to a set, the check is switched on and following is enabled; both switches are read at
// each event, so a change takes effect without subscribing anew.
RAIDCheck::RAIDCheck(QObject *parent) : Check(QStringLiteral("RAIDCheck"), parent)
{
    events_ = &tq::platform().events();
    diskToken_ = events_->onDiskChanged([this](const tq::DiskChange &change) {
        if (change.kind != tq::DiskChange::Removed || change.raidSet.isEmpty() || !enabled()
            || defaultInt(QStringLiteral("smart_follow_devices")) == 0 || memberGone_.isValid())
            return;
        // md marks the member missing once udev told mdadm: a moment after the event.
        memberGone_ = tq::Timer(2.0, 0, [this] {
            // A valid timer marks a run as already pending, so several removals within the two
            // seconds lead to one run. Clearing it here lets the next removal arm it again.
            memberGone_.invalidate();
            performCheck({});
        });
    });
}

// The event source was stored at construction and may be gone by now, so it is asked for by
// pointer before the subscription is given back.
RAIDCheck::~RAIDCheck() {
    if (tq::Events::alive(events_))
        events_->unsubscribe(diskToken_);
}

// Does the slow reading in the background and leaves all changes to the check itself to the main
// thread. There are three endings: no result if the listing could not be launched, applyFailure if
// it was unusable or late, and applyResult otherwise.
void RAIDCheck::check(const CheckTrigger &)
{
    setCheckTime(0);
    // The check can be deleted while the background part runs. The pointer is carried along there
    // but tested and used on the main thread only.
    QPointer<RAIDCheck> self(this);
    const double startedAt = tq::mainLoop().secondsSinceStart();
    // The run is still open when this method returns. It is closed by endRunWithoutResult after a
    // failed launch, or by the checkPerformed call that ends applyResult and applyFailure.
    finishLater();
    dispatch_async_back([self, startedAt] {
        const tq::RaidListingResult listing = tq::platform().raid().listRAID(kTimeLimitSeconds);
        if (!listing.launched) {
            // The alert only: no texts, status, history or counter.
            tq::reportLaunchFailure();
            dispatch_async_main([self] {
                if (self)
                    self->endRunWithoutResult();
            });
            // Leaving here also skips the run counter at the end, and the sets published by the
            // previous run stay as they are.
            return;
        }
        Outcome outcome;
        outcome.startedAt = startedAt;
        outcome.timedOut = listing.timedOut;
        outcome.output = listing.output;
        // /proc/mdstat is read in the listing form; the listing itself stays as it is. The
        // other kinds' sets follow md's in the same form.
        QByteArray listingText = parsers::raidListingFromOutput(listing.output);
        // The other tools are asked only after a listing that came in time and has text; otherwise
        // others, members and toolNotes stay empty.
        if (!listingText.isEmpty() && !listing.timedOut) {
            outcome.others = otherSets(kTimeLimitSeconds, &outcome.toolNotes);
            outcome.members = membersOf(outcome.others);
            // A member that is faulty or missing: the disk behind it, where its name does not say.
            qsizetype at = 0;
            for (parsers::RaidSet &set : outcome.others)
                for (const parsers::RaidDevice &device : std::as_const(set.devices)) {
                    // The index moves on for each device, healthy or not. With sets of two and
                    // three devices, the first device of the second set is members[2]; advancing
                    // it only for faulty devices would pair the rest with the wrong disks.
                    const raidwatch::Member &m = outcome.members[at++];
                    if ((device.missing || device.failed) && !m.disk.isEmpty() && m.disk != device.name)
                        set.notes.append(QStringLiteral("%1 is on disk %2").arg(device.name, m.disk));
                }
            // Without this line end the first appended set would run into the last line of md's
            // listing.
            if (!listingText.endsWith('\n'))
                listingText += '\n';
            // The appended sets must follow md's in exactly the order of others, because
            // publishSets finds them by counting from the end of the parsed list.
            for (const parsers::RaidSet &set : std::as_const(outcome.others))
                listingText += set.listingLines().toLatin1();
        }
        outcome.warnOnlyForDegraded = defaultInt(QStringLiteral("raid_warnforstatus")) != 0;
        // md's sets and the others go through one parser here, so counts, problems and problem
        // lines cover all kinds alike.
        outcome.reading = parsers::parseRaidListing(listingText, outcome.warnOnlyForDegraded);
        outcome.text = outcome.reading.text;
        if (outcome.reading.usable)
            outcome.lines = outcome.text.split(u'\n');
        // Splitting even an empty text gives one line, so the list is empty only if the reading
        // was not usable. A listing that timed out fails even when the part that was read makes
        // sense.
        outcome.failed = outcome.timedOut || !outcome.reading.usable || outcome.lines.isEmpty();
        // The closure takes a copy of the outcome, as the local one is gone by the time the main
        // thread runs it.
        dispatch_async_main([self, outcome] {
            if (!self)
                return;
            if (outcome.failed)
                self->applyFailure(outcome);
            else
                self->applyResult(outcome);
        });
        // Queued after the result and independent of the check object, so the run is counted after
        // a failure or a deletion as well.
        dispatch_async_main([] { checks::incrementCounter(QStringLiteral("raid_count")); });
    });
}

// Runs on the main thread with a usable reading. The order matters: the problem lines go into the
// detail text first, watchDevices may then add problems of its own, and the status branches extend
// or replace that text.
void RAIDCheck::applyResult(const Outcome &outcome)
{
    const parsers::RaidListingReading &reading = outcome.reading;
    const int sets = reading.setCount();
    const int degraded = reading.degradedCount;
    const int offline = reading.offlineCount;

    // Seconds from the start of the run to now: started at 100.0 and applied at 100.25 gives 0.25,
    // which the O.K. text below shows as 250.00 milliseconds.
    setCheckTime(tq::mainLoop().secondsSinceStart() - outcome.startedAt);
    publishSets(outcome);
    setDetailText(reading.problemLines);
    for (const QVariantMap &problem : reading.problems)
        addProblem(problem);
    setLastcheckText(lastCheckTextNow());

    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. set count"), float(sets));
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. degraded count"), float(degraded));
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. offline count"), float(offline));
    // The signal is sent only when the answer changes between having sets and having none, not
    // after each run.
    if (noRAIDSetsConnected_ != (sets == 0)) {
        noRAIDSetsConnected_ = sets == 0;
        emit noRAIDSetsConnectedChanged();
    }

    // Called whatever state the sets are in, so the counters and their records are kept up to date
    // even while a set is degraded.
    const DeviceWatch watched = watchDevices(outcome);
    // In watched, growth holds the messages to report in this run and grown the devices still
    // above their baseline. New growth is therefore tested first, and both branches apply only if
    // the sets themselves have no problem.
    if (reading.problems.isEmpty() && !watched.growth.isEmpty()) {
        // The sets are fine; some of their devices' error counters grew.
        setStatusWithImage(kStatusError);
        setResultText(makeLocalizedString("R.A.I.D. check found growing error counters on %i device(s) of %i connected set(s)!",
                                          int(watched.growth.size()), sets));
        setDetailText(watched.growth.join(u'\n'));
        // The status history uses 0 for an error, 1 for a run without one and -1 for a check that
        // failed.
        checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), 0.0f);
    } else if (reading.problems.isEmpty() && !watched.grown.isEmpty()) {
        // Reported before and not accepted yet.
        setStatusWithImage(kStatusWarning);
        setResultText(makeLocalizedString("The error counters of %i RAID device(s) are above their baseline.", int(watched.grown.size())));
        tq_log_level(kLogNotice, "R.A.I.D. check: warning - the error counters of %@ are above their baseline", watched.grown.join(QStringLiteral("; ")));
        setDetailText(makeLocalizedString("%@\nOnce you have looked at the devices, accept their current values as the new baseline "
                                          "(vigilon-diag baseline accept DISK).",
                                          watched.grown.join(u'\n')));
        // A warning about counters already reported is recorded as 1, the same as an O.K. run.
        checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), 1.0f);
    } else if (!reading.problems.isEmpty()) {
        setStatusWithImage(kStatusError);
        // Appended to the problem lines set above, so that a set's problem and a device's growth
        // appear together.
        if (!watched.growth.isEmpty())
            setDetailText(detailText() + watched.growth.join(u'\n') + u'\n');
        // Offline sets enter the text only if the setting lets them count. With four sets, one
        // degraded and one offline, it reads "2 of 4" degraded or offline; with the setting on, it
        // reads "1 of 4" degraded.
        if (!outcome.warnOnlyForDegraded && offline > 0)
            setResultText(degraded > 0 ? makeLocalizedString("R.A.I.D. check found %i of %i connected set(s) to be degraded or offline!",
                                                             degraded + offline, sets)
                                       : makeLocalizedString("R.A.I.D. check found %i of %i connected set(s) to be offline!", offline, sets));
        else
            setResultText(makeLocalizedString("R.A.I.D. check found %i of %i connected set(s) to be degraded!", degraded, sets));
        if (degraded > 0)
            tq_log_level(kLogError, "R.A.I.D. check: ERROR! %i set(s) degraded and %i set(s) offline: %@", degraded, offline, detailText());
        checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), 0.0f);
    } else {
        setStatusWithImage(kStatusOK);
        setResultText(makeLocalizedString("R.A.I.D. check did not find any problems on all %i checked set(s).", sets));
        setDetailText(makeLocalizedString("R.A.I.D. check took %.2f milliseconds to execute.", checkTime() * 1000.0));
        checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), 1.0f);
        if (offline > 0)
            tq_log_level(kLogNotice, "R.A.I.D. check: O.K. - %i set(s) online and %i set(s) offline.", sets, offline);
        else
            tq_log_level(kLogNotice, "R.A.I.D. check: O.K. - All %i set(s) online.", sets);
    }

    // The tooltip follows the counts alone.
    const QString now = checks::shortTimeNow();
    // The case of no sets comes first, since zero degraded and zero offline would otherwise end in
    // the last branch as "all 0 RAID sets ONLINE". Growing counters do not show in the tooltip.
    if (sets == 0)
        setTooltipText(makeLocalizedString("R.A.I.D. check (%@): no RAID sets found", now));
    else if (degraded > 0 && offline > 0)
        setTooltipText(makeLocalizedString("R.A.I.D. check (%@): ERROR: %i RAID sets OFFLINE and %i RAID sets DEGRADED", now, offline, degraded));
    else if (degraded > 0)
        setTooltipText(makeLocalizedString("R.A.I.D. check (%@): ERROR: %i of %i RAID sets DEGRADED", now, degraded, sets));
    else if (offline > 0)
        setTooltipText(makeLocalizedString("R.A.I.D. check (%@): ERROR: %i of %i RAID sets OFFLINE", now, offline, sets));
    else
        setTooltipText(makeLocalizedString("R.A.I.D. check (%@): O.K.: all %i RAID sets ONLINE", now, sets));
    // Comes last, once status, texts and problems are complete.
    checkPerformed();
}

// Compares the devices' error counters with the stored records, adds a problem for each device
// whose growth is to be reported and returns the texts from which applyResult chooses the status.
// It must run before checkPerformed so that its problems belong to this run.
RAIDCheck::DeviceWatch RAIDCheck::watchDevices(const Outcome &outcome)
{
    DeviceWatch watched;
    for (const QString &note : outcome.toolNotes)
        if (!toolNotes_.contains(note))
            tq_log_level(kLogWarning, "R.A.I.D. check: %@; its sets cannot be checked", note);
    // Remembering just the last run's notes keeps a lasting failure to one log line, while a tool
    // that recovers and fails again is logged again.
    toolNotes_ = outcome.toolNotes;

    watch::Records records = raidwatch::loadRecords();
    const raidwatch::Result result =
        raidwatch::observe(records, outcome.members, tq::tq_now(), defaultInt(QStringLiteral("smart_growth_alerts")) != 0);
    // Saved after each comparison, also when nothing grew, so the next run continues from what
    // observe left in the records.
    raidwatch::saveRecords(records);
    watched.grown = result.grown;
    for (const raidwatch::Growth &g : result.growth) {
        QStringList counters;
        for (const watch::Growth &c : g.counters)
            counters.append(raidwatch::growthText(c));
        const QString message = makeLocalizedString(
            "The error counters of %@ grew since their baseline: %@. Once you have looked at the device, accept its current values as "
            "the new baseline (vigilon-diag baseline accept %@).",
            g.text, counters.join(QStringLiteral("; ")), g.disk.isEmpty() ? g.identity : g.disk);
        tq_log_level(kLogError, "R.A.I.D. check: ERROR! %@", message);
        watched.growth.append(message);
        // The status "ERRORS" and the device key are what problemAction looks for later. The
        // device is the disk if it is known and otherwise the identity, the same choice as in the
        // command named in the message.
        addProblem({{QStringLiteral("%D"), g.text},
                    {QStringLiteral("%C"), QStringLiteral("R.A.I.D.")},
                    {QStringLiteral("%S"), QStringLiteral("ERRORS")},
                    {QStringLiteral("%F"), message},
                    {kProblemTextKey, QStringLiteral("raid_errors_notification_text")},
                    {kProblemDeviceKey, g.disk.isEmpty() ? g.identity : g.disk}});
    }
    // Replaces the errors of the previous run as a whole, so a disk that no longer has any does
    // not linger.
    readings::update([&result](readings::Board &board) { board.raidErrors = result.errorsByDisk; });
    return watched;
}

// Takes a disk or a device identity, as the problem record carries it. If no record was accepted,
// it returns false and writes nothing.
bool RAIDCheck::acceptBaseline(const QString &diskOrIdentity)
{
    watch::Records records = raidwatch::loadRecords();
    if (raidwatch::accept(records, diskOrIdentity, tq::tq_now()) == 0)
        return false;
    raidwatch::saveRecords(records);
    return true;
}

// Offers the action only for problems raised by watchDevices; a degraded or offline set has no
// baseline to accept and gets an empty action. The device text is copied into the closure, so the
// problem record need not outlive this call.
ProblemAction RAIDCheck::problemAction(const ProblemRecord &problem)
{
    const QString device = problem.value(kProblemDeviceKey).toString();
    if (problem.value(QStringLiteral("%S")).toString() != QLatin1String("ERRORS") || device.isEmpty())
        return {};
    return {tq::localized(QStringLiteral("Accept Current Values")), [this, device] {
                if (!acceptBaseline(device))
                    tq_log_level(kLogWarning, "R.A.I.D. check: the error counters of %@ could not be accepted: Vigilon keeps none", device);
            }};
}

// Joins three sources into the published list: names and states from the parsed listing, md's
// members from the raw output, and the devices of the other kinds from the outcome.
void RAIDCheck::publishSets(const Outcome &outcome)
{
    // The members come from /proc/mdstat itself; the listing form names none.
    QMap<QString, parsers::MdArray> arrays;
    // If the output is not in mdstat form, the map stays empty and the sets from the listing are
    // published without members, apart from the other kinds.
    const QString raw = QString::fromUtf8(outcome.output);
    if (parsers::looksLikeMdstat(raw))
        for (const parsers::MdArray &array : parsers::parseMdstat(raw))
            arrays.insert(array.name, array);
    // With three parsed sets and two others, the first other is at 1: position 0 gives -1 and is
    // md's, positions 1 and 2 give others[0] and others[1]. This holds only while the parser
    // returns one set for each appended one.
    QList<readings::RaidSet> sets;
    // The other kinds' sets are the listing's last ones.
    const qsizetype firstOther = outcome.reading.sets.size() - outcome.others.size();
    for (qsizetype at = 0; at < outcome.reading.sets.size(); ++at) {
        const parsers::RaidSetStatus &set = outcome.reading.sets[at];
        readings::RaidSet out;
        // Trimmed because the name is also the key into the arrays by name; with spaces left on
        // it, the lookup would find no members.
        out.name = set.name.trimmed();
        // The worst state wins: a set flagged both offline and degraded is published as offline.
        out.state = set.offline ? QStringLiteral("offline") : set.degraded ? QStringLiteral("degraded") : set.online ? QStringLiteral("online")
                                                                                                                    : QStringLiteral("unknown");
        // A name that is not in the map yields an empty array, so the loop simply does nothing.
        for (const parsers::MdMember &member : arrays.value(out.name).members) {
            out.members.append(member.device);
            if (member.failed)
                out.failedMembers.append(member.device);
        }
        if (const qsizetype other = at - firstOther; other >= 0) {
            // One of the kinds beyond md: its own name, kind and devices.
            const parsers::RaidSet &kind = outcome.others[other];
            // Replaces the name taken from the listing, which is there for display and parsing,
            // with the set's own.
            out.name = kind.name;
            out.kind = parsers::raidKindKey(kind.kind);
            for (const parsers::RaidDevice &device : kind.devices) {
                readings::RaidDevice d{device.name, QString(), device.state, device.errors};
                // The device name alone could occur in several sets, so the set must match too.
                // The closing colon keeps set id "v1" from matching a member of "v10".
                for (const raidwatch::Member &m : outcome.members)
                    if (m.device == device.name && m.identity.startsWith(out.kind + u':' + kind.id + u':'))
                        d.disk = m.disk;
                out.devices.append(d);
                out.members.append(device.name);
                if (device.missing || device.failed)
                    out.failedMembers.append(device.name);
            }
        }
        sets.append(out);
    }
    readings::update([&sets](readings::Board &board) { board.raidSets = sets; });
}

// The failed counterpart of applyResult: a warning instead of an error, since nothing is known
// about the sets. No problem is added and the device counters are not looked at.
void RAIDCheck::applyFailure(const Outcome &outcome)
{
    // What the last run said is no longer known.
    readings::update([](readings::Board &board) { board.raidSets.reset(); });
    setStatus(kStatusWarning);
    setStatusText(tq::localized(QStringLiteral("Status: Warning")));
    setLastcheckText(lastCheckTextNow());
    // The Mac runs the disk utility; Linux reads the md driver's /proc/mdstat.
    const bool mac = checks::machineConventions() == checks::MachineConventions::Mac;
    // A timeout is tested before the plain failure because it also sets failed; the texts then say
    // that the reading hung and show what had arrived.
    if (outcome.timedOut && mac) {
        tq_log_level(kLogError, "R.A.I.D. check: error diskutil task took too long and had to be terminated");
        setResultText(tq::localized(QStringLiteral("R.A.I.D. check interrupted, 'diskutil' did hang.")));
        setDetailText(makeLocalizedString("Error: 'diskutil' did not complete within 30 seconds - output so far: %@", outcome.text));
    } else if (outcome.timedOut) {
        tq_log_level(kLogError, "R.A.I.D. check: error reading /proc/mdstat took too long and was given up");
        setResultText(tq::localized(QStringLiteral("R.A.I.D. check interrupted, reading '/proc/mdstat' did hang.")));
        setDetailText(makeLocalizedString("Error: '/proc/mdstat' could not be read within 30 seconds - read so far: %@", outcome.text));
    } else if (mac) {
        tq_log_level(kLogError, "R.A.I.D. check: error check was not able to execute 'diskutil' %@ %@ %@", outcome.output, outcome.text,
                     outcome.lines);
        setResultText(tq::localized(QStringLiteral("R.A.I.D. check was not able to execute 'diskutil'.")));
        setDetailText(makeLocalizedString("Error: %@ %@ %@", outcome.output, outcome.text, outcome.lines));
    } else {
        tq_log_level(kLogError, "R.A.I.D. check: error check was not able to read '/proc/mdstat' %@ %@ %@", outcome.output, outcome.text,
                     outcome.lines);
        setResultText(tq::localized(QStringLiteral("R.A.I.D. check was not able to read '/proc/mdstat'.")));
        setDetailText(makeLocalizedString("Error: %@ %@ %@", outcome.output, outcome.text, outcome.lines));
    }
    setStatusImagePath(imagePath(QStringLiteral("warning")));
    // -1 keeps a failed check apart from 0 for an error and 1 for none. The three count series get
    // no value in this case.
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), -1.0f);
    checkPerformed();
}

// Describes the check to the registry. It is off until switched on and then runs every ten
// minutes.
CheckDescription RAIDCheck::describe()
{
    CheckDescription d;
    d.name = "raid";
    d.className = "RAIDCheck";
    d.printableName = VG_TR_NOOP("R.A.I.D.");
    d.enabled = false;
    d.intervalMinutes = 10;
    // A function rather than a finished map, so the message texts are translated when the defaults
    // are asked for. %D, %S, %C and %F correspond to the keys of a problem record, as filled in
    // watchDevices.
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("raid_warnforstatus"), qlonglong(0)},
            {QStringLiteral("raid_notification_text"),
             tq::localized(QStringLiteral(
                 "Vigilon has detected a problem with one of the attached R.A.I.D. sets: %D has status '%S'!\n"
                 "Full message from the RAID listing: %F"))},
            {QStringLiteral("raid_errors_notification_text"),
             tq::localized(QStringLiteral("Vigilon has a warning about %D from the %C check (status: '%S'):\n%F"))},
        };
    };
    // The key must stay the same as the one check() reads before it parses the listing.
    d.options = {{.kind = CheckOption::Switch, .key = "raid_warnforstatus", .label = VG_TR_NOOP("Warn only for degraded sets")}};
    d.historyKinds = {{kCheckRAID, "kCheckRAID", VG_TR_NOOP("R.A.I.D. sets")}};
    // The counter that check() raises after each run whose listing could be launched.
    d.counters = {{"raid_count", VG_TR_NOOP("  %li R.A.I.D. status checks\n")}};
    d.texts = {{"raid_notification_text", VG_TR_NOOP("R.A.I.D. message")},
               {"raid_errors_notification_text", VG_TR_NOOP("R.A.I.D. device errors message")}};
    d.diagRuns = {{.name = "raid"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<RAIDCheck>()); };
    return d;
}
