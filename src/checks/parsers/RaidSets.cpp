/*
 * Gives RAID sets their texts: keys and names for the kinds, the two listing lines the R.A.I.D.
 * check reads, and labels for error counters. A set's lines are put together from its health,
 * level, notes, activity and last scan, with the free text cleaned so that it cannot upset the
 * reading of the listing.
 */
#include "checks/parsers/RaidSets.h"

#include "support/Format.h"

namespace parsers {

// Md leaves the switch and shares the final return, so a value without a case of its own would
// also read as "md".
QString raidKindKey(RaidKind kind)
{
    switch (kind) {
    case RaidKind::Btrfs: return QStringLiteral("btrfs");
    case RaidKind::Lvm: return QStringLiteral("lvm");
    case RaidKind::Zfs: return QStringLiteral("zfs");
    case RaidKind::Md: break;
    }
    return QStringLiteral("md");
}

QString raidKindName(RaidKind kind)
{
    switch (kind) {
    case RaidKind::Btrfs: return QStringLiteral("Btrfs");
    case RaidKind::Lvm: return QStringLiteral("LVM RAID");
    case RaidKind::Zfs: return QStringLiteral("ZFS");
    case RaidKind::Md: break;
    }
    return QStringLiteral("md");
}

namespace {

// The listing is 7-bit ASCII and only the health word may read as one of the check's words.
QString listingSafe(QString text)
{
    // One character outside ASCII would make the check refuse the whole output, and a line break
    // inside a name could start a false "Name:" or "Status:" line.
    for (QChar &c : text)
        if (c.unicode() >= 0x80 || c == u'\n' || c == u'\r')
            c = u'?';
    // A set named "Online" is written "online", so it cannot be taken for the health.
    for (const char *word : {"Online", "Offline", "Degraded"}) {
        const QString w = QString::fromLatin1(word);
        text.replace(w, w.toLower());
    }
    return text;
}

} // namespace

QString RaidSet::displayName() const { return QStringLiteral("%1 (%2)").arg(name, raidKindName(kind)); }

QString RaidSet::listingLines() const
{
    QString word;
    switch (health) {
    case Health::Online: word = QStringLiteral("Online"); break;
    case Health::Degraded: word = QStringLiteral("Degraded"); break;
    case Health::Offline: word = QStringLiteral("Offline"); break;
    case Health::Unknown: word = QStringLiteral("Unknown"); break;
    }
    QStringList parts;
    // The kind always comes first, so the text after the dash is never empty even for a set
    // without level or notes.
    parts.append(level.isEmpty() ? raidKindName(kind) : QStringLiteral("%1 %2").arg(raidKindName(kind), level));
    parts += notes;
    if (!activity.isEmpty())
        parts.append(activity);
    if (!lastScan.isEmpty())
        parts.append(QStringLiteral("last %1").arg(lastScan));
    // "Name:" and two blanks fill 7 characters, so the name starts at the 8th, where the check
    // reads it. The health word alone skips listingSafe, which would lower its case. Example:
    // "Status: Degraded - LVM RAID raid1, mirror_rimage_1 missing".
    return QStringLiteral("Name:  %1\nStatus: %2 - %3\n").arg(listingSafe(displayName()), word, listingSafe(parts.join(QStringLiteral(", "))));
}

// Keys are matched whole and in exact case; an unknown key is returned unchanged, so a new counter
// still shows up under its raw name.
QString raidCounterText(const QString &key)
{
    if (key == QLatin1String("write_io_errs"))
        return tq::translated("write errors (write_io_errs)");
    if (key == QLatin1String("read_io_errs"))
        return tq::translated("read errors (read_io_errs)");
    if (key == QLatin1String("flush_io_errs"))
        return tq::translated("flush errors (flush_io_errs)");
    if (key == QLatin1String("corruption_errs"))
        return tq::translated("checksum errors (corruption_errs)");
    if (key == QLatin1String("generation_errs"))
        return tq::translated("generation errors (generation_errs)");
    if (key == QLatin1String("read"))
        return tq::translated("read errors (READ)");
    if (key == QLatin1String("write"))
        return tq::translated("write errors (WRITE)");
    if (key == QLatin1String("cksum"))
        return tq::translated("checksum errors (CKSUM)");
    return key;
}

} // namespace parsers
