/*
 * Keeps a record per disk in the settings and compares readings with it, to notice growing error
 * counters, a disk that stopped giving data and a replaced disk. A caller loads the records,
 * passes them to observe, observeAbsent, accept or forget, which change the given map in memory
 * only, and saves them again. observe finds or makes the record and hands the counters to
 * takeCounters, which treats bit sets itself and leaves plain numbers to stepCounter. The reported
 * value in a counter's state keeps one growth from being told twice.
 */
#include "checks/DiskWatch.h"

#include "support/DateFormat.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <cmath>

namespace watch {

namespace {

// Records keyed by serial and records keyed by path share one map; the prefix keeps the two kinds
// of key apart.
const QString kDevicePrefix = QStringLiteral("device:");

// Stored integers come back as whatever the settings file or a hand edit made of them: plist
// integers, JSON numbers (doubles). A text is no number here.
std::optional<qint64> storedInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // An unsigned value above the signed maximum is held at that maximum. Converted as it is,
        // it would wrap to a negative number, which recordFromVariant refuses as damage.
        return v.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Only whole numbers pass: 12.0 gives 12, 12.5 gives nothing. The limit of 9.0e18 lies
        // below 2^63 (about 9.22e18), from where on the cast to qint64 would be undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Reads one stored record; the reason in *damage when it cannot be used.
std::optional<DiskRecord> recordFromVariant(const QVariant &stored, QString *damage)
{
    if (stored.typeId() != QMetaType::QVariantMap) {
        *damage = QStringLiteral("not a dictionary");
        return std::nullopt;
    }
    const QVariantMap m = stored.toMap();
    DiskRecord r;
    // Apart from the required device, a missing key is no damage in the three readers below: the
    // field keeps its default. The device is required because identity() falls back on it when the
    // serial is empty.
    auto text = [&](const char *key, QString *into, bool required) {
        const QVariant v = m.value(QString::fromLatin1(key));
        if (!v.isValid() && !required)
            return true;
        if (v.typeId() != QMetaType::QString || (required && v.toString().isEmpty())) {
            *damage = makeString("'%s' is no text", key);
            return false;
        }
        *into = v.toString();
        return true;
    };
    auto date = [&](const char *key, QDateTime *into) {
        const QVariant v = m.value(QString::fromLatin1(key));
        if (!v.isValid())
            return true;
        // A property list gives back a real date, JSON only its ISO text, so both forms are taken.
        QDateTime d = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime::fromString(v.toString(), Qt::ISODate);
        if (!d.isValid()) {
            *damage = makeString("'%s' is no date", key);
            return false;
        }
        *into = d;
        return true;
    };
    auto count = [&](const char *key, int *into) {
        const QVariant v = m.value(QString::fromLatin1(key));
        if (!v.isValid())
            return true;
        const auto n = storedInteger(v);
        // The upper bound keeps the cast to int from overflowing and leaves room for the
        // increments in observe and observeAbsent.
        if (!n || *n < 0 || *n > 1000000) {
            *damage = makeString("'%s' is no count", key);
            return false;
        }
        *into = int(*n);
        return true;
    };
    // The chain stops at the first field that fails, so *damage names that one.
    if (!text("device", &r.device, true) || !text("serial", &r.serial, false) || !text("model", &r.model, false)
        || !text("name", &r.name, false) || !date("baseline_date", &r.baselineDate) || !date("first_seen", &r.firstSeen)
        || !date("last_data", &r.lastData) || !count("missed_runs", &r.missedRuns) || !count("skipped_runs", &r.skippedRuns))
        return std::nullopt;
    // These two are read leniently: a missing value becomes false or an empty list. That costs at
    // most a repeated message, not the baselines.
    r.staleReported = m.value(QStringLiteral("stale_reported")).toBool();
    r.oddValues = m.value(QStringLiteral("odd")).toStringList();
    const QVariant counters = m.value(QStringLiteral("counters"));
    if (counters.isValid() && counters.typeId() != QMetaType::QVariantMap) {
        *damage = QStringLiteral("'counters' is not a dictionary");
        return std::nullopt;
    }
    const QVariantMap counterMap = counters.toMap();
    for (auto it = counterMap.cbegin(); it != counterMap.cend(); ++it) {
        // A value that is no dictionary converts to an empty map, whose missing numbers then fail
        // the test below. reported may be negative, as -1 means nothing reported; baseline and
        // current may not. One bad counter rejects the whole record.
        const QVariantMap c = it.value().toMap();
        const auto baseline = storedInteger(c.value(QStringLiteral("baseline")));
        const auto current = storedInteger(c.value(QStringLiteral("current")));
        const auto reported = storedInteger(c.value(QStringLiteral("reported")));
        if (!baseline || !current || !reported || *baseline < 0 || *current < 0) {
            *damage = makeString("counter '%@' holds no numbers", it.key());
            return std::nullopt;
        }
        r.counters.insert(it.key(), CounterState{*baseline, *current, *reported});
    }
    return r;
}

// Writes the keys that recordFromVariant reads, so the two have to change together. Invalid dates
// and an empty list of odd values are left out, and reading turns the missing keys back into the
// same values.
QVariantMap recordToVariant(const DiskRecord &r)
{
    QVariantMap counters;
    for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
        counters.insert(it.key(), QVariantMap{{QStringLiteral("baseline"), it->baseline},
                                              {QStringLiteral("current"), it->current},
                                              {QStringLiteral("reported"), it->reported}});
    QVariantMap m{{QStringLiteral("device"), r.device},
                  {QStringLiteral("serial"), r.serial},
                  {QStringLiteral("model"), r.model},
                  {QStringLiteral("name"), r.name},
                  {QStringLiteral("counters"), counters},
                  {QStringLiteral("missed_runs"), r.missedRuns},
                  {QStringLiteral("stale_reported"), r.staleReported},
                  {QStringLiteral("skipped_runs"), r.skippedRuns}};
    if (!r.oddValues.isEmpty())
        m.insert(QStringLiteral("odd"), r.oddValues);
    for (const auto &[key, date] : {std::pair{"baseline_date", r.baselineDate}, {"first_seen", r.firstSeen}, {"last_data", r.lastData}})
        if (date.isValid())
            m.insert(QString::fromLatin1(key), date);
    return m;
}

QString sinceText(const DiskRecord &r)
{
    // A disk seen asleep but not read yet has no last data, so the time it was first seen stands
    // in for it.
    const QDateTime since = r.lastData.isValid() ? r.lastData : r.firstSeen;
    return since.isValid() ? tq::formatDate(since, tq::DateStyle::Medium, tq::DateStyle::Short) : tq::localized(QStringLiteral("never"));
}

// Sets the record's counters from a reading: a new counter takes its value as baseline, a
// counter below its baseline does too (logged), growth past what was reported is returned.
QList<Growth> takeCounters(DiskRecord &r, const parsers::DriveReading &drive, bool growthAlerts)
{
    QList<Growth> growth;
    // Counters that the reading lacks are not visited: they keep their state and still count in
    // grown().
    for (auto it = drive.counters.cbegin(); it != drive.counters.cend(); ++it) {
        const QString &key = it.key();
        const qint64 value = it.value();
        auto found = r.counters.find(key);
        // With the alerts off, each reading moves the baseline along, so switching them on later
        // raises nothing for the growth in between. Example: baseline 3, then values 5 and 8 with
        // the alerts off, leaves baseline 8 and nothing reported.
        if (found == r.counters.end() || !growthAlerts) {
            r.counters.insert(key, CounterState{value, value, -1});
            continue;
        }
        CounterState &c = *found;
        c.current = value;
        // Bits are compared one by one, as a larger number need not mean more bits. Binary
        // example: baseline 001 and value 101 report the bit 100 and store 101 as reported. A next
        // value of 110 lacks 001, so the baseline becomes 000, and the new bit 010 is reported
        // with 101 as before and 110 as now.
        if (parsers::isBitSetCounter(key)) {
            // The -1 for nothing reported has all its bits set; without qMax every bit would pass
            // as known and no growth would be found.
            const qint64 known = c.baseline | qMax<qint64>(c.reported, 0);
            if (c.baseline & ~value) {
                tq_log_level(kLogNotice, "S.M.A.R.T. watch: %@ of disk %@: %@ cleared; %@ is the new baseline", parsers::counterText(key),
                             diskText(r), parsers::counterValueText(key, c.baseline & ~value), parsers::counterValueText(key, c.baseline & value));
                c.baseline &= value;
            }
            if (value & ~known) {
                growth.append({key, c.baseline, known, value});
                // Reported bits stay in here when the drive clears them, so a bit that comes and
                // goes is told once.
                c.reported = qMax<qint64>(c.reported, 0) | value;
            }
        } else {
            // Copied before the step, which overwrites the baseline when the value went down; the
            // log line needs the old one.
            const qint64 baseline = c.baseline;
            bool wentDown = false;
            if (const auto grew = stepCounter(r.counters, key, value, true, &wentDown))
                growth.append(*grew);
            if (wentDown)
                tq_log_level(kLogNotice,
                             "S.M.A.R.T. watch: %@ of disk %@ went down from %@ to %@ (a drive reset, a counter that wrapped, or old log entries overwritten): %@ is "
                             "the new baseline, no alarm",
                             parsers::counterText(key), diskText(r), QString::number(baseline), QString::number(value), QString::number(value));
        }
    }
    return growth;
}

} // namespace

// Example: with baseline 3 and nothing reported, 5 returns growth from 3 to 5, another 5 returns
// nothing, and 7 returns growth from 5 to 7. A 4 after that is silent but still above the
// baseline. A 2 makes the state 2, 2, -1, so a later 3 is growth again.
std::optional<Growth> stepCounter(QMap<QString, CounterState> &counters, const QString &key, qint64 value, bool growthAlerts, bool *wentDown)
{
    if (wentDown)
        *wentDown = false;
    auto found = counters.find(key);
    if (found == counters.end() || !growthAlerts) {
        counters.insert(key, CounterState{value, value, -1});
        return std::nullopt;
    }
    CounterState &c = *found;
    c.current = value;
    if (value < c.baseline) {
        if (wentDown)
            *wentDown = true;
        c = CounterState{value, value, -1};
    } else if (value > c.baseline && value > c.reported) {
        const Growth growth{key, c.baseline, qMax(c.baseline, c.reported), value};
        c.reported = value;
        return growth;
    }
    return std::nullopt;
}

QString DiskRecord::identity() const { return serial.isEmpty() ? deviceIdentity(device) : serial; }

// Judges the latest value, not the highest: a counter reported at 5 that falls back to its
// baseline of 3 no longer counts as grown, although reported stays 5.
static bool aboveBaseline(const QString &key, const CounterState &c)
{
    if (c.reported < 0)
        return false; // not reported: growth seen with the alerts off, or none
    return parsers::isBitSetCounter(key) ? (c.current & ~c.baseline) != 0 : c.current > c.baseline;
}

bool DiskRecord::grown() const
{
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (aboveBaseline(it.key(), *it))
            return true;
    return false;
}

QString deviceIdentity(const QString &device) { return kDevicePrefix + device; }

// Nothing stored gives empty records without a warning. The keys are rebuilt from the records'
// contents, so a hand-edited key has no effect; of two entries with the same identity, the later
// one in key order remains.
Records recordsFromVariant(const QVariant &stored, QVariantMap *setAside)
{
    Records records;
    if (!stored.isValid())
        return records;
    if (stored.typeId() != QMetaType::QVariantMap) {
        if (setAside)
            setAside->insert(QStringLiteral("(all)"), stored);
        tq_log_level(kLogWarning,
                     "S.M.A.R.T. watch: the stored disk baselines (%@) are damaged (not a dictionary) and are set aside (%@); each "
                     "disk's current values become its new baseline",
                     kRecordsKey, kSetAsideKey);
        return records;
    }
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QString damage;
        if (auto record = recordFromVariant(it.value(), &damage)) {
            records.insert(record->identity(), *record);
        } else {
            tq_log_level(kLogWarning,
                         "S.M.A.R.T. watch: the stored baseline of disk '%@' is damaged (%@) and is set aside (%@); its current values "
                         "become its new baseline",
                         it.key(), damage, kSetAsideKey);
            if (setAside)
                setAside->insert(it.key(), it.value());
        }
    }
    return records;
}

QVariantMap recordsToVariant(const Records &records)
{
    QVariantMap map;
    for (const DiskRecord &r : records)
        map.insert(r.identity(), recordToVariant(r));
    return map;
}

Records loadRecords()
{
    QVariantMap damaged;
    const Records records = recordsFromVariant(defaultObject(kRecordsKey), &damaged);
    if (!damaged.isEmpty()) {
        // Kept as they were, for whoever wants to look; the records go on without them.
        QVariantMap kept = defaultDict(kSetAsideKey);
        for (auto it = damaged.cbegin(); it != damaged.cend(); ++it)
            kept.insert(it.key(), it.value());
        // Set aside first, dropped from the records second: a stop between the two writes leaves a
        // duplicate, not a loss. Saving at once also keeps the next load from warning about the
        // same entries again.
        setDefaultDict(kSetAsideKey, kept);
        saveRecords(records);
    }
    return records;
}

void saveRecords(const Records &records) { setDefaultDict(kRecordsKey, recordsToVariant(records)); }

const DiskRecord *findRecord(const Records &records, const QString &serial, const QString &device)
{
    // A given serial has no fallback to the path: observe needs the null result to notice a record
    // to take over or a replaced disk.
    if (!serial.isEmpty()) {
        const auto it = records.constFind(serial);
        return it == records.cend() ? nullptr : &*it;
    }
    // Two records can share a path, for example "device:/dev/sda" and one under the serial S1. The
    // one with a serial wins, else the first in key order.
    const DiskRecord *byDevice = nullptr;
    for (const DiskRecord &r : records)
        if (r.device == device && (!byDevice || (byDevice->serial.isEmpty() && !r.serial.isEmpty())))
            byDevice = &r;
    return byDevice;
}

Finding observe(Records &records, const Reading &reading, const QDateTime &now, const Limits &limits)
{
    Finding finding;
    const QString serial = reading.drive.serial;
    QString identity;
    // Kept as a key and not as a pointer, because the steps below remove and insert records.
    if (const DiskRecord *r = findRecord(records, serial, reading.device))
        identity = r->identity();

    if (identity.isEmpty() && !serial.isEmpty()) {
        // Known under its device: a record made while the serial was unknown is taken over; one of
        // another serial belongs to a disk that was replaced.
        if (const DiskRecord *old = findRecord(records, QString(), reading.device)) {
            if (old->serial.isEmpty()) {
                // Copied before the removal, as old points into the map. Baselines, dates and run
                // counts move to the new key unchanged, so learning the serial does not start the
                // disk over.
                DiskRecord taken = *old;
                records.remove(old->identity());
                taken.serial = serial;
                records.insert(serial, taken);
                identity = serial;
            } else if (reading.outcome == Reading::Outcome::Data) {
                // Only a reading with data retires the old record and its baselines. The message
                // comes before the removal, which ends what old points to.
                tq_log_level(kLogNotice,
                             "S.M.A.R.T. watch: %@ now holds a disk with serial number %@ instead of %@: a replaced disk gets a "
                             "baseline of its own",
                             reading.device, serial, old->serial);
                records.remove(old->identity());
                finding.replaced = true;
            }
        }
    }

    if (identity.isEmpty()) {
        if (reading.outcome == Reading::Outcome::NoData)
            return finding; // never read: nothing is known to have gone stale
        // A disk found asleep gets a record too, without counters or a baseline date, so that its
        // skipped runs are counted and forceReading can find it.
        DiskRecord fresh;
        fresh.serial = serial;
        fresh.device = reading.device;
        fresh.name = reading.name;
        fresh.firstSeen = now;
        identity = fresh.identity();
        records.insert(identity, fresh);
        finding.newDisk = true;
    }

    // The entry exists by now, and nothing below inserts or removes records, so the reference
    // stays valid.
    DiskRecord &r = records[identity];
    finding.identity = identity;
    // A disk known by its serial may come back under another path; lookups without a serial and
    // observeAbsent go by this one.
    r.device = reading.device;
    if (!reading.name.isEmpty())
        r.name = reading.name;

    switch (reading.outcome) {
    case Reading::Outcome::Data: {
        if (!reading.drive.model.isEmpty())
            r.model = reading.drive.model;
        // Earlier versions watched exit bits 5-7 as one bit set; the logs' own counts took its place.
        r.counters.remove(parsers::kLegacyExitHistoryCounter);
        // Asked before takeCounters fills the map. A drive that gives its first counters in a
        // later reading gets its baseline date set anew then.
        const bool firstValues = r.counters.isEmpty() && !reading.drive.counters.isEmpty();
        finding.growth = takeCounters(r, reading.drive, limits.growthAlerts);
        if (firstValues || !r.baselineDate.isValid()) {
            r.baselineDate = now;
            QStringList values;
            for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
                values.append(makeString("%@ %@", parsers::counterText(it.key()), parsers::counterValueText(it.key(), it->baseline)));
            if (!values.isEmpty())
                tq_log_level(kLogNotice, "S.M.A.R.T. watch: baseline of disk %@: %@", diskText(r), values.join(QStringLiteral(", ")));
        }
        // Compared with the stored list, so that unchanged odd values are not logged again at each
        // reading.
        if (reading.drive.oddValues != r.oddValues) {
            if (!reading.drive.oddValues.isEmpty())
                tq_log_level(kLogInfo, "S.M.A.R.T. watch: disk %@ gives values that are no counters, left out: %@", diskText(r),
                             reading.drive.oddValues.join(QStringLiteral("; ")));
            r.oddValues = reading.drive.oddValues;
        }
        // Has to come before the reset below, which clears the flag that tells a recovery from an
        // ordinary reading.
        if (r.staleReported)
            tq_log_level(kLogNotice, "S.M.A.R.T. watch: S.M.A.R.T. data from disk %@ comes in again", diskText(r));
        r.lastData = now;
        r.missedRuns = 0;
        r.staleReported = false;
        r.skippedRuns = 0;
        break;
    }
    case Reading::Outcome::Asleep:
        // missedRuns stays as it is: a run that left the disk asleep does not show whether it
        // would answer, so it neither brings staleness nearer nor ends it.
        ++r.skippedRuns;
        break;
    case Reading::Outcome::NoData:
        ++r.missedRuns;
        if (reading.forced)
            r.skippedRuns = 0; // read in vain: the next forced reading comes after as many skips again
        // With staleRuns at 3, the third run without data sets becameStale. The fourth finds
        // staleReported set and stays quiet, until data comes in and clears the flag.
        if (r.missedRuns >= limits.staleRuns && !r.staleReported) {
            r.staleReported = true;
            finding.becameStale = true;
        }
        break;
    }
    // These describe the record, not just this reading: a disk that is asleep or silent can still
    // come out as stale, or as grown by the counters last read.
    finding.stale = r.missedRuns >= limits.staleRuns;
    finding.grown = limits.growthAlerts && r.grown();
    finding.lastData = r.lastData.isValid() ? r.lastData : r.firstSeen;
    return finding;
}

QStringList observeAbsent(Records &records, const QStringList &presentDevices, const QDateTime &now, const Limits &limits)
{
    Q_UNUSED(now);
    QStringList becameStale;
    // Goes by the path stored in the record, which observe refreshes. The readings of the same run
    // have to be applied first, or a disk that moved is looked for under its old path.
    for (DiskRecord &r : records) {
        if (presentDevices.contains(r.device))
            continue;
        ++r.missedRuns;
        if (r.missedRuns >= limits.staleRuns && !r.staleReported) {
            r.staleReported = true;
            becameStale.append(r.identity());
        }
    }
    return becameStale;
}

// Example: with maxSkips at 3, three runs asleep bring skippedRuns to 3 and the next call returns
// true; data, or a forced reading in vain, sets it back to 0. A maxSkips of 0 or less turns
// forcing off, and an unknown disk is not forced.
bool forceReading(const Records &records, const QString &device, int maxSkips)
{
    const DiskRecord *r = findRecord(records, QString(), device);
    return r && maxSkips > 0 && r->skippedRuns >= maxSkips;
}

// The keys are tried first, so a serial or a "device:" identity matches directly; a plain path
// such as /dev/sda needs the search.
static DiskRecord *findForUser(Records &records, const QString &serialOrDevice)
{
    auto it = records.find(serialOrDevice);
    if (it != records.end())
        return &*it;
    for (DiskRecord &r : records)
        if (r.device == serialOrDevice)
            return &r;
    return nullptr;
}

bool accept(Records &records, const QString &serialOrDevice, const QDateTime &now)
{
    DiskRecord *r = findForUser(records, serialOrDevice);
    if (!r)
        return false;
    // A counter with baseline 3, current 5 and reported 5 becomes 5, 5, -1: it is no longer grown,
    // and a later 6 is new growth. The run counts and the stale flag are not touched.
    for (CounterState &c : r->counters)
        c = CounterState{c.current, c.current, -1};
    r->baselineDate = now;
    tq_log_level(kLogNotice, "S.M.A.R.T. watch: the current values of disk %@ were accepted as its new baseline", diskText(*r));
    return true;
}

bool forget(Records &records, const QString &serialOrDevice)
{
    DiskRecord *r = findForUser(records, serialOrDevice);
    if (!r)
        return false;
    // Logged first, since r points into the entry that is removed next.
    tq_log_level(kLogNotice, "S.M.A.R.T. watch: disk %@ is forgotten", diskText(*r));
    records.remove(r->identity());
    return true;
}

QString growthText(const Growth &g)
{
    // For a bit set, now holds all bits currently set, not just the new ones, and before those
    // known until then.
    if (parsers::isBitSetCounter(g.counter))
        return makeLocalizedString("%@: %@ (was %@)", parsers::counterText(g.counter), parsers::counterValueText(g.counter, g.now),
                                   parsers::counterValueText(g.counter, g.before));
    return makeLocalizedString("%@: %@ → %@", parsers::counterText(g.counter), parsers::counterValueText(g.counter, g.before),
                               parsers::counterValueText(g.counter, g.now));
}

QString diskText(const DiskRecord &record)
{
    // Gives for example "Data (/dev/sda), serial S1", or only "/dev/sda" when neither name nor
    // serial is known.
    QString text = record.name.isEmpty() ? record.device : makeString("%@ (%@)", record.name, record.device);
    if (!record.serial.isEmpty())
        text += makeLocalizedString(", serial %@", record.serial);
    return text;
}

QStringList summaryLines(const Records &records, int staleRuns)
{
    QStringList lines;
    for (const DiskRecord &r : records) {
        if (r.grown()) {
            QStringList grown;
            // The baseline is passed as the value before, too, so the line shows the whole growth:
            // baseline 3, reported 5 and current 7 read as 3 → 7, not 5 → 7.
            for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
                if (aboveBaseline(it.key(), *it))
                    grown.append(growthText({it.key(), it->baseline, it->baseline, it->current}));
            lines.append(makeLocalizedString("%@ grew since its baseline of %@: %@", diskText(r),
                                             tq::formatDate(r.baselineDate, tq::DateStyle::Medium, tq::DateStyle::Short),
                                             grown.join(QStringLiteral("; "))));
        }
        // Tested independently of the growth above and the sleep below, so one disk can give up to
        // three lines.
        if (r.missedRuns >= staleRuns)
            lines.append(makeLocalizedString("No S.M.A.R.T. data from %@ since %@ (%i runs)", diskText(r), sinceText(r), r.missedRuns));
        if (r.skippedRuns > 0)
            lines.append(makeLocalizedString("%@ was left asleep in the last %i run(s)", diskText(r), r.skippedRuns));
    }
    return lines;
}

} // namespace watch
