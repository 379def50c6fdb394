/*
 * Reads what sysfs and the Btrfs tools print and combines it into one RaidSet. The parsers are
 * independent of each other, keep no results between calls and skip lines they do not recognise,
 * so a partial text gives a partial result and no error. btrfsSet() brings them together: it
 * matches the tool's devices to those of sysfs by devid or, failing that, by position, then
 * derives names, counters, health and the scrub text. The looksLike functions only test a text for
 * a typical line.
 */
#include "checks/parsers/BtrfsOutputs.h"

#include "checks/parsers/ParseText.h"

#include <QRegularExpression>

namespace parsers {

namespace {

// Nothing for a negative number, a word that is not a number, or one too large for qint64; callers
// also use it to test whether a word is a counter at all.
std::optional<qint64> count(QStringView word)
{
    bool ok = false;
    const qint64 n = word.toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// sysfs names the counters without "_io".
QString statsKey(QStringView sysfsKey)
{
    // Three keys differ between the two sources. corruption_errs and generation_errs are the same
    // in both and pass through unchanged.
    if (sysfsKey == u"write_errs")
        return btrfs::kWriteErrors;
    if (sysfsKey == u"read_errs")
        return btrfs::kReadErrors;
    if (sysfsKey == u"flush_errs")
        return btrfs::kFlushErrors;
    return sysfsKey.toString();
}

// The order is that of the table's columns: parseBtrfsDeviceStats() stores word 2 + i of a row
// under key i.
const QStringList &tableKeys()
{
    static const QStringList keys{btrfs::kWriteErrors, btrfs::kReadErrors, btrfs::kFlushErrors, btrfs::kCorruptionErrors,
                                  btrfs::kGenerationErrors};
    return keys;
}

} // namespace

QMap<QString, qint64> parseBtrfsErrorStats(QStringView text)
{
    QMap<QString, qint64> errors;
    for (QStringView line : outputLines(text)) {
        const QList<QStringView> words = blankWords(line);
        if (words.size() == 2 && words[0].endsWith(u"_errs"))
            if (const auto n = count(words[1]))
                errors.insert(statsKey(words[0]), *n);
    }
    return errors;
}

bool looksLikeBtrfsDeviceStats(QStringView text)
{
    // MultilineOption lets ^ match at every line start, so other lines may come before the typical
    // one.
    static const QRegularExpression bracket(QStringLiteral("^\\[[^\\]]+\\]\\.[a-z_]+_errs\\s+\\d+"), QRegularExpression::MultilineOption);
    static const QRegularExpression table(QStringLiteral("^Id\\s+Path\\s+Write errors\\s+Read errors"), QRegularExpression::MultilineOption);
    return bracket.match(text).hasMatch() || table.match(text).hasMatch();
}

QList<BtrfsDeviceStats> parseBtrfsDeviceStats(QStringView text)
{
    QList<BtrfsDeviceStats> devices;
    // Turned on by the table's header line and left on, so from there on lines are read as table
    // rows and no longer as bracket lines.
    bool table = false;
    static const QRegularExpression devidName(QStringLiteral("^devid:(\\d+)$"));
    // Sets one of the two fields: "devid:2" gives devid 2 and leaves the path empty, "/dev/loop1"
    // gives the path and leaves devid at -1.
    auto nameDevice = [](BtrfsDeviceStats &d, const QString &name) {
        const QRegularExpressionMatch m = devidName.match(name);
        if (m.hasMatch())
            d.devid = m.captured(1).toInt();
        else
            d.device = name;
    };
    for (QStringView line : outputLines(text)) {
        const QList<QStringView> words = blankWords(line);
        if (words.size() >= 2 && words[0] == u"Id" && words[1] == u"Path") {
            table = true;
            continue;
        }
        if (table) {
            // " 2 /dev/loop1    0    0    0   80    0"
            if (words.size() != 7 || !count(words[0]))
                continue;
            BtrfsDeviceStats d;
            nameDevice(d, words[1].toString());
            // For a row with a path this is the sole source of the devid; nameDevice() found none
            // in the name.
            d.devid = int(*count(words[0]));
            // A row is kept only when all five counters are numbers, so no device appears with
            // some of its counters lacking.
            bool numbers = true;
            for (int i = 0; i < 5; ++i) {
                const auto n = count(words[2 + i]);
                numbers = numbers && n;
                if (n)
                    d.errors.insert(tableKeys()[i], *n);
            }
            if (numbers)
                devices.append(d);
            continue;
        }
        // "[/dev/loop1].corruption_errs  64"
        if (words.size() != 2 || !words[0].startsWith(u'['))
            continue;
        // In "[/dev/loop1].corruption_errs" the closing bracket is at 11: the name is the 10
        // characters from 1 on, the key starts at 13. Searching from the end leaves a "]." inside
        // the name alone.
        const qsizetype close = words[0].lastIndexOf(u"].");
        if (close < 0)
            continue;
        const QString name = words[0].sliced(1, close - 1).toString();
        const QString key = words[0].sliced(close + 2).toString();
        const auto n = count(words[1]);
        if (!n || !key.endsWith(QLatin1String("_errs")))
            continue;
        // The bracket form has one line per counter, so a new device starts when the name changes.
        // A device known by its devid has no path, and its name is put together again as "devid:2"
        // for the comparison. Only the last device is compared, which relies on a device's lines
        // standing together.
        if (devices.isEmpty() || (devices.last().device.isEmpty() ? QStringLiteral("devid:%1").arg(devices.last().devid) : devices.last().device) != name) {
            BtrfsDeviceStats d;
            nameDevice(d, name);
            devices.append(d);
        }
        devices.last().errors.insert(key, *n);
    }
    return devices;
}

bool looksLikeBtrfsFilesystemShow(QStringView text)
{
    static const QRegularExpression label(QStringLiteral("^Label: .+\\s+uuid: [0-9a-f-]{36}\\s*$"), QRegularExpression::MultilineOption);
    return label.match(text).hasMatch();
}

QList<BtrfsShownFilesystem> parseBtrfsFilesystemShow(QStringView text)
{
    QList<BtrfsShownFilesystem> filesystems;
    static const QRegularExpression label(QStringLiteral("^Label: (.+?)\\s+uuid: ([0-9a-f-]{36})\\s*$"));
    static const QRegularExpression total(QStringLiteral("^\\s*Total devices (\\d+)"));
    // The path may be empty, so a device line that ends after "path" still matches and is taken as
    // missing below.
    static const QRegularExpression device(QStringLiteral("^\\s*devid\\s+(\\d+)\\s+size\\s+\\S+\\s+used\\s+\\S+\\s+path\\s*(.*?)\\s*$"));
    for (QStringView line : outputLines(text)) {
        if (const auto m = label.match(line); m.hasMatch()) {
            BtrfsShownFilesystem fs;
            fs.label = m.captured(1);
            // btrfs-progs prints none without quotes for a file system without label, and the
            // label in single quotes otherwise.
            if (fs.label == QLatin1String("none"))
                fs.label.clear();
            else if (fs.label.size() >= 2 && fs.label.startsWith(u'\'') && fs.label.endsWith(u'\''))
                fs.label = fs.label.sliced(1, fs.label.size() - 2);
            fs.uuid = m.captured(2);
            filesystems.append(fs);
            continue;
        }
        // Lines before the first label line have no file system to belong to.
        if (filesystems.isEmpty())
            continue;
        BtrfsShownFilesystem &fs = filesystems.last();
        if (const auto m = total.match(line); m.hasMatch()) {
            fs.totalDevices = m.captured(1).toInt();
        } else if (const auto m = device.match(line); m.hasMatch()) {
            BtrfsShownDevice d;
            d.devid = m.captured(1).toInt();
            QString path = m.captured(2);
            if (path == QLatin1String("MISSING") || path.endsWith(QLatin1String(" MISSING")) || path.isEmpty()) {
                d.missing = true;
                // 7 is the length of "MISSING". "/dev/sdb MISSING" leaves "/dev/sdb", a bare
                // "MISSING" leaves nothing, and qMin keeps the cut within an empty path.
                path = path.chopped(qMin<qsizetype>(path.size(), 7)).trimmed();
            }
            d.path = path;
            fs.devices.append(d);
        } else if (line.trimmed().startsWith(u"*** Some devices missing")) {
            fs.someMissing = true;
        }
    }
    return filesystems;
}

BtrfsScrub parseBtrfsScrubStatus(QStringView text)
{
    BtrfsScrub scrub;
    for (QStringView line : outputLines(text)) {
        const QStringView t = line.trimmed();
        const qsizetype colon = t.indexOf(u':');
        // This line has no colon, so it must be tested before lines without one are skipped.
        if (t == u"no stats available") {
            scrub.read = true;
            scrub.neverRun = true;
            continue;
        }
        if (colon < 0)
            continue;
        const QStringView key = t.first(colon);
        const QString value = t.sliced(colon + 1).trimmed().toString();
        // The UUID line is what marks the text as a scrub status. A counter that is absent or
        // unreadable stays at -1, which btrfsSet() does not report.
        if (key == u"UUID")
            scrub.read = true;
        else if (key == u"Status")
            scrub.status = value;
        else if (key == u"Error summary")
            scrub.errorSummary = value;
        else if (key == u"Corrected")
            scrub.corrected = count(value).value_or(-1);
        else if (key == u"Uncorrectable")
            scrub.uncorrectable = count(value).value_or(-1);
    }
    return scrub;
}

RaidSet btrfsSet(const BtrfsFacts &facts)
{
    RaidSet set;
    set.kind = RaidKind::Btrfs;
    set.id = facts.uuid;
    set.name = facts.label.isEmpty() ? facts.uuid : facts.label;
    set.level = facts.dataProfile;

    const QList<BtrfsDeviceStats> stats = parseBtrfsDeviceStats(QString::fromUtf8(facts.deviceStats));
    int missing = 0;
    for (qsizetype at = 0; at < facts.devices.size(); ++at) {
        const BtrfsFacts::Device &d = facts.devices[at];
        RaidDevice device;
        // Keeps devid -1, no name and no counters when the tool has no entry for this device or
        // was not run.
        BtrfsDeviceStats tool;
        for (const BtrfsDeviceStats &s : stats)
            if (s.devid == d.devid)
                tool = s;
        // The bracket form names present devices by path only, in the order of their devids.
        if (tool.devid < 0 && stats.size() == facts.devices.size() && stats[at].devid < 0)
            tool = stats[at];
        if (!tool.device.isEmpty())
            device.name = tool.device;
        else if (!d.missing && facts.blockDevices.size() == 1 && facts.devices.size() - missing == 1)
            device.name = QStringLiteral("/dev/") + facts.blockDevices.first();
        else
            device.name = QStringLiteral("devid %1").arg(d.devid);
        // The id is made from the devid alone, so it stays the same whether or not the tool could
        // supply a block device name.
        device.id = QStringLiteral("devid %1").arg(d.devid);
        device.missing = d.missing;
        if (d.missing) {
            device.state = QStringLiteral("missing");
            // Counts the missing devices met so far, which is why the names are looked at again
            // after the loop. With devid 1 present, devid 2 missing and sdb as the one block
            // device, 2 - 0 is not 1 when devid 1 is named; afterwards 2 - 1 is, and "devid 1"
            // becomes "/dev/sdb".
            ++missing;
        }
        device.errors = d.errorStats.isEmpty() ? tool.errors : parseBtrfsErrorStats(QString::fromUtf8(d.errorStats));
        set.devices.append(device);
    }
    // A device named after the others were: the lone block device left.
    if (facts.blockDevices.size() == 1)
        for (RaidDevice &d : set.devices)
            if (!d.missing && d.name.startsWith(QLatin1String("devid ")) && facts.devices.size() - missing == 1)
                d.name = QStringLiteral("/dev/") + facts.blockDevices.first();

    for (const RaidDevice &d : set.devices)
        if (d.missing)
            set.notes.append(QStringLiteral("%1 missing").arg(d.name));
    if (facts.mountedDegraded)
        set.notes.append(QStringLiteral("mounted degraded"));
    // The error counters have no part in the health; they are handed on with each device.
    set.health = missing > 0 || facts.mountedDegraded ? RaidSet::Health::Degraded : RaidSet::Health::Online;

    const BtrfsScrub scrub = parseBtrfsScrubStatus(QString::fromUtf8(facts.scrubStatus));
    if (scrub.read) {
        if (scrub.running())
            set.activity = QStringLiteral("scrub running");
        if (scrub.neverRun)
            set.lastScan = QStringLiteral("no scrub yet");
        else if (!scrub.status.isEmpty())
            set.lastScan = QStringLiteral("scrub %1, %2").arg(scrub.status, scrub.errorSummary.isEmpty() ? QStringLiteral("no summary") : scrub.errorSummary);
        // Uncorrectable errors take precedence over corrected ones. Status "finished", summary
        // "csum=16", 16 corrected and 0 uncorrectable give "scrub finished, csum=16, 16
        // corrected".
        if (scrub.uncorrectable > 0)
            set.lastScan += QStringLiteral(", %1 uncorrectable").arg(scrub.uncorrectable);
        else if (scrub.corrected > 0)
            set.lastScan += QStringLiteral(", %1 corrected").arg(scrub.corrected);
    }
    return set;
}

} // namespace parsers
