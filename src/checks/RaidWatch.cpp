/*
 * Works on a map of counter records that the caller holds between loading and saving.
 * loadRecords() reads it from the settings, observe() folds one run's readings into it, and
 * accept() moves baselines up to the current values. Neither of these two writes the settings, so
 * their changes last only if saveRecords() follows. summaryLines() reads the same records and
 * changes nothing.
 */
#include "checks/RaidWatch.h"

#include "support/DateFormat.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"

namespace raidwatch {

watch::Records loadRecords()
{
    QVariantMap damaged;
    const watch::Records records = watch::recordsFromVariant(defaultObject(kRecordsKey), &damaged);
    // The decoder reported entries it could not take, so the decoded records replace the stored
    // form at once and the next load does not meet the same damage.
    if (!damaged.isEmpty())
        raidwatch::saveRecords(records);
    return records;
}

void saveRecords(const watch::Records &records) { setDefaultDict(kRecordsKey, watch::recordsToVariant(records)); }

Result observe(watch::Records &records, const QList<Member> &members, const QDateTime &now, bool growthAlerts)
{
    Result result;
    for (const Member &m : members) {
        // Skipped before the lookup below, which would otherwise insert an empty record for a
        // member without counters.
        if (m.errors.isEmpty())
            continue;
        // operator[] creates the record on first sight. An empty serial marks it as new, so this
        // has to be tested before the serial is set.
        watch::DiskRecord &r = records[m.identity];
        const bool fresh = r.serial.isEmpty();
        r.serial = m.identity;
        r.device = m.disk.isEmpty() ? m.device : m.disk;
        r.name = m.text;
        Growth growth{m.identity, m.text, m.disk, {}};
        for (auto it = m.errors.cbegin(); it != m.errors.cend(); ++it) {
            // Read before stepCounter(), which may replace the baseline. value() does not insert,
            // so a counter not seen before still reaches stepCounter() as a first reading.
            const qint64 baseline = r.counters.value(it.key()).baseline;
            bool wentDown = false;
            if (const auto grew = watch::stepCounter(r.counters, it.key(), it.value(), growthAlerts, &wentDown))
                growth.counters.append(*grew);
            if (wentDown)
                tq_log_level(kLogNotice, "R.A.I.D. check: %@ of %@ went down from %@ to %@ (the counters were reset): the new baseline, no alarm",
                             parsers::raidCounterText(it.key()), m.text, QString::number(baseline), QString::number(it.value()));
        }
        // The baselines exist only once the loop above has stepped each counter, so they are
        // logged here.
        if (fresh) {
            r.firstSeen = now;
            r.baselineDate = now;
            QStringList values;
            for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
                values.append(makeString("%@ %@", parsers::raidCounterText(it.key()), QString::number(it->baseline)));
            tq_log_level(kLogInfo, "R.A.I.D. check: baseline of %@: %@", m.text, values.join(QStringLiteral(", ")));
        }
        r.lastData = now;
        // growth holds what rose in this run; grown repeats in later runs for as long as the
        // record stays above its baseline.
        if (!growth.counters.isEmpty())
            result.growth.append(growth);
        if (growthAlerts && r.grown())
            result.grown.append(m.text);
        // Members on one disk add up: two partitions of /dev/sdb with 2 and 3 errors give 5. A
        // member without a disk has no entry to count towards.
        if (!m.disk.isEmpty()) {
            qint64 total = 0;
            for (const qint64 v : m.errors)
                total += v;
            result.errorsByDisk[m.disk] += total;
        }
    }
    return result;
}

int accept(watch::Records &records, const QString &diskOrIdentity, const QDateTime &now)
{
    int accepted = 0;
    for (watch::DiskRecord &r : records) {
        if (r.serial != diskOrIdentity && r.device != diskOrIdentity)
            continue;
        // Baseline and current become equal and the last reported value is cleared to -1: baseline
        // 0 with current 5 becomes 5 and 5, so the next alarm needs a sixth error.
        for (watch::CounterState &c : r.counters)
            c = watch::CounterState{c.current, c.current, -1};
        r.baselineDate = now;
        ++accepted;
        tq_log_level(kLogNotice, "R.A.I.D. check: the current error counters of %@ were accepted as its new baseline", r.name);
    }
    return accepted;
}

QStringList summaryLines(const watch::Records &records)
{
    QStringList lines;
    for (const watch::DiskRecord &r : records) {
        if (!r.grown())
            continue;
        QStringList grown;
        // Only growth that was reported is listed. The baseline is passed as the "before" value
        // too, so the line shows the whole rise since the baseline, not the last step.
        for (auto it = r.counters.cbegin(); it != r.counters.cend(); ++it)
            if (it->reported >= 0 && it->current > it->baseline)
                grown.append(growthText({it.key(), it->baseline, it->baseline, it->current}));
        lines.append(makeLocalizedString("%@ grew since its baseline of %@: %@", r.name,
                                         tq::formatDate(r.baselineDate, tq::DateStyle::Medium, tq::DateStyle::Short),
                                         grown.join(QStringLiteral("; "))));
    }
    return lines;
}

QString growthText(const watch::Growth &growth)
{
    return makeLocalizedString("%@: %@ → %@", parsers::raidCounterText(growth.counter), QString::number(growth.before), QString::number(growth.now));
}

} // namespace raidwatch
