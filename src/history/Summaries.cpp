/*
 * Turns recent attribute history into text by walking a name list of the store, looking up entries
 * for each name and appending a line for each one that has something to report. The two tooltip
 * texts take a single newest entry per name, while the daily digest reduces a whole day of entries
 * to four figures. Nothing is kept between calls, so each text reflects the store at that moment.
 * The tooltip functions call the store directly and so belong on the main thread; the digest hops
 * there for each read.
 */
#include "history/Summaries.h"

#include "history/HistoryStore.h"
#include "support/DateFormat.h"
#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <cfloat>

namespace {

// The moment of an entry as the locale writes a short time, without the date.
QString shortTime(const HistoryEntry &entry)
{
    // Entries carry UTC, so the conversion must come before formatting or the reader would see the
    // wrong hour.
    return tq::formatDate(entry.time().toLocalTime(), tq::DateStyle::None, tq::DateStyle::Short);
}

bool isTemperature(const QString &name)
{
    // The two exact attribute names are accepted outright; the looser "Temperature" match drops
    // names that also contain "Time", which count a duration rather than degrees.
    return name.contains(QLatin1String("Temperature_Celsius")) || name.contains(QLatin1String("Airflow_Temperature_Cel"))
        || (name.contains(QLatin1String("Temperature")) && !name.contains(QLatin1String("Time")));
}

// " [SCALED: min: … max: … avg: … last: …]" over entries oldest first. The starting extremes
// are the largest float and the smallest positive normal float, so a list of values at or below
// zero reports that tiny maximum: the report has always read that way.
QString digest(const char *format, const std::vector<HistoryEntry> &entries)
{
    // Entries must not be empty: the average divides by their count and the last value is read
    // from the back. Values 30, 40, 38 give min 30, max 40, avg 36, last 38.
    float minimum = FLT_MAX;
    float maximum = FLT_MIN;
    float sum = 0;
    for (const HistoryEntry &e : entries) {
        minimum = std::min(minimum, e.value);
        maximum = std::max(maximum, e.value);
        sum += e.value;
    }
    const float average = sum / float(entries.size());
    return makeLocalizedString(format, double(minimum), double(maximum), double(average), double(entries.back().value));
}

} // namespace

QString recentTemperatureAttributes(HistoryStore *store)
{
    QString text;
    if (!store)
        return text;
    for (const QString &name : store->names(kCheckSMARTAttributeRaw)) {
        if (!isTemperature(name))
            continue;
        const std::optional<HistoryEntry> entry = store->fetchLastEntry(kCheckSMARTAttributeRaw, name);
        // Written as a negated comparison so that NaN is skipped along with readings below 1.
        if (!entry || !(entry->value >= 1))
            continue;
        const float celsius = entry->value;
        const float fahrenheit = celsius * 1.8f + 32.0f;
        text += makeString("%@ (%@): %.1f °C [%.1f °F]\n", name, shortTime(*entry), double(celsius), double(fahrenheit));
    }
    return text;
}

QString recentSSDHealthAttributes(HistoryStore *store)
{
    QString text;
    if (!store)
        return text;
    const QStringList names = store->names(kCheckSMARTAttribute);
    const struct {
        const char *marker;
        const char *format;
    } wear[] = {
        {"Media_Wearout_Indicator", "SSD Health [%@] (%@): %i%%\n"},
        {"SSD_Life_Left", "SSD Life [%@] (%@): %i%%\n"},
    };
    // Markers form the outer loop, so all wearout lines precede all life-left lines, whatever the
    // order of the names.
    for (const auto &w : wear) {
        const QString marker = QString::fromLatin1(w.marker);
        for (const QString &name : names) {
            if (!name.contains(marker))
                continue;
            const std::optional<HistoryEntry> entry = store->fetchLastEntry(kCheckSMARTAttribute, name);
            if (!entry)
                continue;
            QString disk = name;
            // Leaves the part before the attribute: "X: SSD_Life_Left" becomes "X".
            disk.remove(QLatin1String(": ") + marker);
            text += makeString(w.format, disk, shortTime(*entry), int(entry->value));
        }
    }
    for (const QString &name : names) {
        if (!name.contains(QLatin1String("Percentage Used")))
            continue;
        const std::optional<HistoryEntry> entry = store->fetchLastEntry(kCheckSMARTAttribute, name);
        // This attribute counts upwards as the disk wears, so it is turned round to match the
        // remaining-life figures above: 3 used prints 97%.
        if (entry)
            text += makeString("NVMe SSD Health (%@): %i%%\n", shortTime(*entry), int(100.0f - entry->value));
    }
    return text;
}

QString smartAttributesLastDay(HistoryStore *store)
{
    QString text;
    if (!store)
        return text;
    QStringList names;
    dispatch_sync_main([&] { names = store->names(kCheckSMARTAttribute); });
    for (const QString &name : std::as_const(names)) {
        std::vector<HistoryEntry> scaled;
        std::vector<HistoryEntry> raw;
        // One hop per name lets other main-thread work run between names. Both fetches share one
        // pair of limits, so the scaled and raw figures cover the same day.
        dispatch_sync_main([&] {
            const QDateTime now = tq::tq_now();
            const QDateTime dayAgo = now.addSecs(-86400);
            scaled = store->fetchEntries(kCheckSMARTAttribute, name, dayAgo, now);
            raw = store->fetchEntries(kCheckSMARTAttributeRaw, name, dayAgo, now);
        });
        if (scaled.empty() && raw.empty())
            continue;
        text += name;
        if (!scaled.empty())
            text += digest(VG_TR_NOOP(" [SCALED: min: %.2f max: %.2f avg: %.2f last: %.2f]"), scaled);
        if (!raw.empty())
            text += digest(VG_TR_NOOP(" [RAW: min: %.2f max: %.2f avg: %.2f last: %.2f]"), raw);
        text += QLatin1Char('\n');
    }
    return text;
}
