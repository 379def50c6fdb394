/*
 * Reads the text of zpool status into pools with their rows, then shapes one pool into the RaidSet
 * that the check uses for the other kinds too. parseZpoolStatus walks the lines with a small state
 * machine, where indentation gives a row its depth and group headings set rows apart from the
 * pool's main layout. zpoolSet relies on the depth, group and leaf mark worked out in that pass to
 * derive the level, the devices and the notes. Health comes from the pool's state, not from its
 * devices.
 */
#include "checks/parsers/ZpoolStatus.h"

#include "checks/parsers/ParseText.h"

#include <QRegularExpression>

namespace parsers {

namespace {

// A tab jumps to the next multiple of 8, so a tab and two spaces measure 10, just as ten spaces
// do.
int indentOf(QStringView line)
{
    // zpool indents the tree with a tab and then two spaces per level; some copies turn the tab
    // into spaces. Depth is counted from the NAME column, so only the relative width matters.
    int width = 0;
    for (QChar c : line) {
        if (c == u'\t')
            width = (width / 8 + 1) * 8;
        else if (c == u' ')
            ++width;
        else
            break;
    }
    return width;
}

// Headings that stand alone on a line of the tree; rows below them carry the word as their group
// and do not count for the pool's level.
bool isGroupWord(QStringView word)
{
    return word == u"logs" || word == u"cache" || word == u"spares" || word == u"special" || word == u"dedup";
}

bool isGrouping(QStringView name)
{
    // Anchored at both ends, so "mirror-0" and "draid2:4d:11c:1s-0" are groupings but a disk
    // called "mirrordisk" is not.
    static const QRegularExpression grouping(QStringLiteral("^(mirror|raidz[123]?|draid[123]?(:[0-9a-z:]+)?|replacing|spare|indirect)(-\\d+)?$"));
    return grouping.match(name).hasMatch();
}

// Doubles as the filter for tree rows: parseZpoolStatus drops a row whose second word is not
// listed here, so a state missing from the list would hide its devices.
const QStringList &zfsStates()
{
    static const QStringList states{QStringLiteral("ONLINE"),  QStringLiteral("DEGRADED"), QStringLiteral("FAULTED"),
                                    QStringLiteral("OFFLINE"), QStringLiteral("UNAVAIL"),  QStringLiteral("REMOVED"),
                                    QStringLiteral("AVAIL"),   QStringLiteral("INUSE"),    QStringLiteral("SUSPENDED")};
    return states;
}

} // namespace

qint64 parseZfsCount(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+(?:\\.\\d+)?)([KMGTPE]?)$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    // For "13.4M", M is at index 1, so power is 2 and 13.4 is multiplied by 1000 twice, giving
    // 13400000.
    const int power = m.captured(2).isEmpty() ? 0 : int(QStringLiteral("KMGTPE").indexOf(m.captured(2))) + 1;
    double scaled = value;
    for (int i = 0; i < power; ++i)
        scaled *= 1000; // zpool's counts are decimal ("13.4M" errors)
    // Adding 0.5 rounds, as the product may lie just below the whole number. The limit stays under
    // the largest qint64 (about 9.22e18), beyond which the conversion is undefined, so "9.5E"
    // gives -1.
    return scaled < 9.0e18 ? qint64(scaled + 0.5) : -1;
}

bool looksLikeZpoolStatus(QStringView text)
{
    static const QRegularExpression pool(QStringLiteral("^\\s*pool: \\S+"), QRegularExpression::MultilineOption);
    static const QRegularExpression state(QStringLiteral("^\\s*state: [A-Z]+"), QRegularExpression::MultilineOption);
    // Both a pool and a state line are needed; the sentence about no pools counts only when it is
    // the whole text.
    return (pool.match(text).hasMatch() && state.match(text).hasMatch()) || text.trimmed() == u"no pools available";
}

// Lines belong to the last pool begun. Scan collects continuation lines; Config waits for the NAME
// line and from there on reads tree rows until "errors:" or the next "pool:". After keeps lines
// that follow the errors, such as a list of damaged files, from being read as rows.
QList<ZpoolPool> parseZpoolStatus(QStringView text)
{
    QList<ZpoolPool> pools;
    enum class Section { Header, Scan, Config, After } section = Section::Header;
    int nameIndent = -1;
    QString group;
    static const QRegularExpression header(QStringLiteral("^\\s*([a-z]+): ?(.*)$"));
    static const QRegularExpression dataErrors(QStringLiteral("^errors: (\\d+) data errors"));
    static const QRegularExpression progress(QStringLiteral("(\\d+(?:\\.\\d+)?%) done"));
    for (QStringView line : outputLines(text)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QRegularExpressionMatch h = header.match(line);
        const QString key = h.hasMatch() ? h.captured(1) : QString();
        if (key == QLatin1String("pool")) {
            ZpoolPool pool;
            pool.name = h.captured(2).trimmed();
            pools.append(pool);
            section = Section::Header;
            nameIndent = -1;
            continue;
        }
        if (pools.isEmpty())
            continue;
        ZpoolPool &pool = pools.last();
        // "No known data errors" lifts -1 to 0 but never lowers a count already read; any other
        // wording leaves the value as it was.
        if (key == QLatin1String("errors")) {
            if (const auto m = dataErrors.match(trimmed); m.hasMatch())
                pool.dataErrors = m.captured(1).toLongLong();
            else if (trimmed.contains(u"No known data errors"))
                pool.dataErrors = qMax<qint64>(pool.dataErrors, 0);
            section = Section::After;
            continue;
        }
        // Once NAME has been seen this branch is skipped, so tree rows are not searched for header
        // keys.
        if (section != Section::Config || nameIndent < 0) {
            if (key == QLatin1String("state")) {
                pool.state = h.captured(2).trimmed();
                section = Section::Header;
            } else if (key == QLatin1String("scan")) {
                pool.scan = h.captured(2).trimmed();
                section = Section::Scan;
            } else if (key == QLatin1String("config")) {
                section = Section::Config;
            } else if (!key.isEmpty() && key != QLatin1String("scan")) {
                // status, action, see, id, remove, expand, checkpoint: not used
                section = section == Section::Scan ? Section::Header : section;
            } else if (section == Section::Scan) {
                // zpool spreads a running scan over several lines; joining them lets the search
                // after the loop find the "% done" part, which stands below "in progress".
                pool.scan += QStringLiteral("; ") + trimmed.toString();
            } else if (section == Section::Config && trimmed.startsWith(u"NAME")) {
                // The pool's own row starts in the same column as NAME, which makes its depth 0.
                nameIndent = indentOf(line);
                group.clear();
            }
            continue;
        }
        // A row of the tree.
        const QList<QStringView> words = blankWords(line);
        if (words.size() == 1 && isGroupWord(words[0]) && indentOf(line) == nameIndent) {
            group = words[0].toString();
            continue;
        }
        if (words.size() < 2 || !zfsStates().contains(words[1].toString()))
            continue; // the publisher's ellipsis, a -c script's columns, anything else
        ZpoolRow row;
        row.name = words[0].toString();
        row.state = words[1].toString();
        row.group = group;
        // With NAME at 8, a row at 10 has depth 1 and one at 12 has depth 2.
        row.depth = qMax(0, (indentOf(line) - nameIndent) / 2);
        if (words.size() >= 5) {
            row.read = parseZfsCount(words[2]);
            row.write = parseZfsCount(words[3]);
            row.cksum = parseZfsCount(words[4]);
        }
        // A spare in use reads "sdb INUSE currently in use": five words, but "use" is no count, so
        // cksum is -1 and the remark starts at word 2 instead of 5.
        const int remarkFrom = row.cksum >= 0 ? 5 : 2;
        if (words.size() > remarkFrom) {
            // The remark is the rest of the line as printed.
            const qsizetype at = line.indexOf(words[remarkFrom]);
            row.remark = line.sliced(at).trimmed().toString();
        }
        // The pool's own row, at depth 0 outside a group, is no device either.
        row.leaf = !isGrouping(row.name) && !(row.depth == 0 && row.group.isEmpty());
        pool.rows.append(row);
    }
    // Done after the loop because a scan's text is complete only once its last line has been
    // joined.
    for (ZpoolPool &pool : pools) {
        pool.scanRunning = pool.scan.contains(QLatin1String("in progress"));
        pool.scanKind = pool.scan.startsWith(QLatin1String("resilver")) ? QStringLiteral("resilver")
                        : pool.scan.startsWith(QLatin1String("scrub"))   ? QStringLiteral("scrub")
                                                                         : QString();
        if (pool.scanRunning)
            if (const auto m = progress.match(pool.scan); m.hasMatch())
                pool.scanProgress = m.captured(1);
        // A row-less pool keeps the tree's first row as its own when the header named no state.
        if (pool.state.isEmpty() && !pool.rows.isEmpty())
            pool.state = pool.rows.first().state;
    }
    return pools;
}

RaidSet zpoolSet(const ZpoolPool &pool)
{
    RaidSet set;
    set.kind = RaidKind::Zfs;
    set.name = pool.name;
    set.id = pool.name;
    QStringList levels;
    for (const ZpoolRow &row : pool.rows) {
        if (row.depth == 1 && row.group.isEmpty()) {
            static const QRegularExpression number(QStringLiteral("-\\d+$"));
            // "raidz2-0" and "raidz2-1" give "raidz2" once; a mirror next to a lone disk gives
            // "mirror+stripe".
            QString level = row.leaf ? QStringLiteral("stripe") : QString(row.name).remove(number);
            if (!levels.contains(level))
                levels.append(level);
        }
        // Leaves under logs, cache and spares pass here too, so a faulted log device is listed and
        // noted although it does not shape the level.
        if (!row.leaf)
            continue;
        RaidDevice device;
        device.name = row.name;
        if (row.state != QLatin1String("ONLINE") && row.state != QLatin1String("AVAIL") && row.state != QLatin1String("INUSE"))
            device.state = row.state;
        // UNAVAIL with the remark "was /dev/sdb1" means missing, while UNAVAIL with "cannot open"
        // means failed; the next line keeps the two from holding together.
        device.missing = row.state == QLatin1String("REMOVED") || (row.state == QLatin1String("UNAVAIL") && row.remark.startsWith(QLatin1String("was ")));
        device.failed = !device.state.isEmpty() && !device.missing;
        // A counter that could not be read gets no key, so that -1 is not passed on as a count.
        if (row.read >= 0)
            device.errors.insert(QStringLiteral("read"), row.read);
        if (row.write >= 0)
            device.errors.insert(QStringLiteral("write"), row.write);
        if (row.cksum >= 0)
            device.errors.insert(QStringLiteral("cksum"), row.cksum);
        set.devices.append(device);
        if (!device.state.isEmpty()) {
            QString note = QStringLiteral("%1 %2").arg(row.name, row.state.toLower());
            // A remark already in parentheses, such as "(resilvering)", is left out of the note.
            if (!row.remark.isEmpty() && !row.remark.startsWith(u'('))
                note += QStringLiteral(" (%1)").arg(row.remark);
            set.notes.append(note);
        }
    }
    set.level = levels.join(u'+');
    const QString &s = pool.state;
    // An empty state or a word not named here ends as Unknown rather than as a guess.
    set.health = s == QLatin1String("ONLINE")     ? RaidSet::Health::Online
                 : s == QLatin1String("DEGRADED") ? RaidSet::Health::Degraded
                 : (s == QLatin1String("FAULTED") || s == QLatin1String("UNAVAIL") || s == QLatin1String("OFFLINE")
                    || s == QLatin1String("REMOVED") || s == QLatin1String("SUSPENDED"))
                     ? RaidSet::Health::Offline
                     : RaidSet::Health::Unknown;
    // Goes in front of the device notes, which the loop has already added.
    if (s != QLatin1String("ONLINE") && !s.isEmpty())
        set.notes.prepend(QStringLiteral("pool %1").arg(s.toLower()));
    // Only one of activity and lastScan is filled. The last scan is cut at the first " on ", so
    // "scrub repaired 0B with 0 errors on Sun ..." loses its date.
    if (pool.scanRunning)
        set.activity = QStringLiteral("%1 in progress%2").arg(pool.scanKind.isEmpty() ? QStringLiteral("scan") : pool.scanKind,
                                                              pool.scanProgress.isEmpty() ? QString() : QStringLiteral(" ") + pool.scanProgress);
    else if (!pool.scan.isEmpty() && pool.scan != QLatin1String("none requested"))
        set.lastScan = pool.scan.section(QStringLiteral(" on "), 0, 0);
    set.dataErrors = pool.dataErrors;
    // -1 (not said) and 0 are handed on in dataErrors but make no note.
    if (pool.dataErrors > 0)
        set.notes.append(QStringLiteral("%1 data errors").arg(pool.dataErrors));
    return set;
}

} // namespace parsers
