/*
 * Walks a RAID listing once, remembering the latest name and recording a set at each status line.
 * Output that is empty or not ASCII is returned as unusable before any set is read, so callers
 * must look at usable before trusting a count of 0.
 */
#include "checks/parsers/RaidListingParser.h"

namespace parsers {

RaidListingReading parseRaidListing(QByteArrayView output, bool warnOnlyForDegraded)
{
    RaidListingReading reading;
    if (output.isEmpty())
        return reading;
    for (const char byte : output)
        if (quint8(byte) >= 0x80)
            return reading;
    reading.usable = true;
    reading.text = QString::fromLatin1(output);

    // Lines end at every line-end character; the empty lines that CR LF makes are harmless
    // here, as only lines that begin with a label count.
    QString name;
    const QStringView text(reading.text);
    qsizetype start = 0;
    // Equality is allowed so that the empty piece after a final line end is visited; start then
    // passes the size and the loop ends.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;

        if (line.startsWith(u"Name:")) {
            // "Name:  md0" yields "md0"; a line of 7 characters or fewer clears the name.
            name = line.size() > 7 ? line.sliced(7).toString() : QString();
        } else if (line.startsWith(u"Status:")) {
            RaidSetStatus set;
            set.name = name;
            set.statusLine = line.toString();
            set.degraded = line.contains(u"Degraded");
            set.offline = line.contains(u"Offline");
            set.online = line.contains(u"Online");
            // "Offline" is therefore a problem only with the setting off, though offlineCount
            // includes it either way.
            set.problem = warnOnlyForDegraded ? set.degraded : !set.online;
            reading.degradedCount += set.degraded;
            reading.offlineCount += set.offline;
            if (set.problem) {
                reading.problemLines += set.statusLine + u'\n';
                reading.problems.append(QVariantMap{
                    {QStringLiteral("%D"), set.name},
                    {QStringLiteral("%C"), QStringLiteral("R.A.I.D.")},
                    {QStringLiteral("%S"), set.degraded ? QStringLiteral("DEGRADED") : QStringLiteral("OFFLINE")},
                    {QStringLiteral("%F"), reading.text},
                });
            }
            reading.sets.append(set);
        }
    }
    return reading;
}

} // namespace parsers
