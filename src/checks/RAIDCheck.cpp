#include "checks/RAIDCheck.h"

#include "checks/CheckSupport.h"
#include "checks/parsers/Mdstat.h"
#include "checks/parsers/RaidListingParser.h"
#include "core/Readings.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QPointer>

// What the background part hands to the main thread, by value.
struct RAIDCheck::Outcome {
    double startedAt = 0;
    bool failed = false;
    bool timedOut = false;
    QByteArray output;
    QString text;
    QStringList lines;
    bool warnOnlyForDegraded = false;
    parsers::RaidListingReading reading;
};

void RAIDCheck::check(const CheckTrigger &)
{
    setCheckTime(0);
    QPointer<RAIDCheck> self(this);
    const double startedAt = tq::mainLoop().secondsSinceStart();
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
            return;
        }
        Outcome outcome;
        outcome.startedAt = startedAt;
        outcome.timedOut = listing.timedOut;
        outcome.output = listing.output;
        // /proc/mdstat is read in the listing form; the listing itself stays as it is.
        const QByteArray listingText = parsers::raidListingFromOutput(listing.output);
        outcome.warnOnlyForDegraded = defaultInt(QStringLiteral("raid_warnforstatus")) != 0;
        outcome.reading = parsers::parseRaidListing(listingText, outcome.warnOnlyForDegraded);
        outcome.text = outcome.reading.text;
        if (outcome.reading.usable)
            outcome.lines = outcome.text.split(u'\n');
        outcome.failed = outcome.timedOut || !outcome.reading.usable || outcome.lines.isEmpty();
        dispatch_async_main([self, outcome] {
            if (!self)
                return;
            if (outcome.failed)
                self->applyFailure(outcome);
            else
                self->applyResult(outcome);
        });
        dispatch_async_main([] { checks::incrementCounter(QStringLiteral("raid_count")); });
    });
}

void RAIDCheck::applyResult(const Outcome &outcome)
{
    const parsers::RaidListingReading &reading = outcome.reading;
    const int sets = reading.setCount();
    const int degraded = reading.degradedCount;
    const int offline = reading.offlineCount;

    setCheckTime(tq::mainLoop().secondsSinceStart() - outcome.startedAt);
    publishSets(outcome);
    setDetailText(reading.problemLines);
    for (const QVariantMap &problem : reading.problems)
        addProblem(problem);
    setLastcheckText(lastCheckTextNow());

    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. set count"), float(sets));
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. degraded count"), float(degraded));
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. offline count"), float(offline));
    if (noRAIDSetsConnected_ != (sets == 0)) {
        noRAIDSetsConnected_ = sets == 0;
        emit noRAIDSetsConnectedChanged();
    }

    if (!reading.problems.isEmpty()) {
        setStatusWithImage(kStatusError);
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
    checkPerformed();
}

void RAIDCheck::publishSets(const Outcome &outcome)
{
    // The members come from /proc/mdstat itself; the listing form names none.
    QMap<QString, parsers::MdArray> arrays;
    const QString raw = QString::fromUtf8(outcome.output);
    if (parsers::looksLikeMdstat(raw))
        for (const parsers::MdArray &array : parsers::parseMdstat(raw))
            arrays.insert(array.name, array);
    QList<readings::RaidSet> sets;
    for (const parsers::RaidSetStatus &set : outcome.reading.sets) {
        readings::RaidSet out;
        out.name = set.name.trimmed();
        out.state = set.offline ? QStringLiteral("offline") : set.degraded ? QStringLiteral("degraded") : set.online ? QStringLiteral("online")
                                                                                                                    : QStringLiteral("unknown");
        for (const parsers::MdMember &member : arrays.value(out.name).members) {
            out.members.append(member.device);
            if (member.failed)
                out.failedMembers.append(member.device);
        }
        sets.append(out);
    }
    readings::update([&sets](readings::Board &board) { board.raidSets = sets; });
}

void RAIDCheck::applyFailure(const Outcome &outcome)
{
    // What the last run said is no longer known.
    readings::update([](readings::Board &board) { board.raidSets.reset(); });
    setStatus(kStatusWarning);
    setStatusText(tq::localized(QStringLiteral("Status: Warning")));
    setLastcheckText(lastCheckTextNow());
    // The Mac runs the disk utility; Linux reads the md driver's /proc/mdstat.
    const bool mac = checks::machineConventions() == checks::MachineConventions::Mac;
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
    checks::recordHistoryValue(kCheckRAID, QStringLiteral("R.A.I.D. status"), -1.0f);
    checkPerformed();
}

CheckDescription RAIDCheck::describe()
{
    CheckDescription d;
    d.name = "raid";
    d.className = "RAIDCheck";
    d.printableName = VG_TR_NOOP("R.A.I.D.");
    d.enabled = false;
    d.intervalMinutes = 10;
    d.defaults = [] {
        return QVariantMap{
            {QStringLiteral("raid_warnforstatus"), qlonglong(0)},
            {QStringLiteral("raid_notification_text"),
             tq::localized(QStringLiteral(
                 "Vigilon has detected a problem with one of the attached R.A.I.D. sets: %D has status '%S'!\n"
                 "Full message from the RAID listing: %F"))},
        };
    };
    d.options = {{.kind = CheckOption::Switch, .key = "raid_warnforstatus", .label = VG_TR_NOOP("Warn only for degraded sets")}};
    d.historyKinds = {{kCheckRAID, "kCheckRAID", VG_TR_NOOP("R.A.I.D. sets")}};
    d.counters = {{"raid_count", VG_TR_NOOP("  %li R.A.I.D. status checks\n")}};
    d.texts = {{"raid_notification_text", VG_TR_NOOP("R.A.I.D. message")}};
    d.diagRuns = {{.name = "raid"}};
    d.make = [] { return std::unique_ptr<Check>(makeCheck<RAIDCheck>()); };
    return d;
}
