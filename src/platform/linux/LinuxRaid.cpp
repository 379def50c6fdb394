#include "platform/linux/LinuxRaid.h"

#include <QRegularExpression>

namespace tq::lnx {

// md0 : active raid1 sdb1[1](F) sda1[0]
//       1046528 blocks super 1.2 [2/1] [U_]
//       [=>...................]  recovery =  8.5% (16775552/195310144) finish=17.0min speed=259783K/sec
QList<MdArray> parseMdstat(const QByteArray &text)
{
    static const QRegularExpression header(QStringLiteral("^(md\\S*)\\s*:\\s*(.*)$"));
    static const QRegularExpression counts(QStringLiteral("\\[(\\d+)/(\\d+)\\]"));
    static const QRegularExpression map(QStringLiteral("\\[([U_]+)\\]"));
    static const QRegularExpression progress(QStringLiteral("\\b((?:recovery|resync|reshape|check|repair)\\s*=.*)$"));
    QList<MdArray> arrays;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty())
            continue;
        if (const QRegularExpressionMatch match = header.match(line); match.hasMatch() && !rawLine.startsWith(' ')
                                                                          && !rawLine.startsWith('\t')) {
            MdArray array;
            array.name = match.captured(1);
            QStringList words = match.captured(2).split(u' ', Qt::SkipEmptyParts);
            if (!words.isEmpty())
                array.state = words.takeFirst();
            if (!words.isEmpty() && words.first().startsWith(u'(')) // "(auto-read-only)"
                array.state += u' ' + words.takeFirst();
            if (!words.isEmpty() && !words.first().contains(u'['))
                array.level = words.takeFirst();
            array.members = words.join(u' ');
            array.hasFailedMember = array.members.contains(QLatin1String("(F)"));
            arrays.append(array);
            continue;
        }
        if (arrays.isEmpty() || line.startsWith(QLatin1String("Personalities")) || line.startsWith(QLatin1String("unused devices")))
            continue;
        MdArray &array = arrays.last();
        if (const auto match = counts.match(line); match.hasMatch() && array.wanted == 0) {
            array.wanted = match.captured(1).toInt();
            array.working = match.captured(2).toInt();
        }
        if (const auto match = map.match(line); match.hasMatch() && array.map.isEmpty())
            array.map = match.captured(0);
        if (const auto match = progress.match(line); match.hasMatch())
            array.progress = match.captured(1).simplified();
    }
    return arrays;
}

QString statusOfArray(const MdArray &array)
{
    if (!array.state.startsWith(QLatin1String("active")))
        return QStringLiteral("Offline");
    if (array.working < array.wanted || array.map.contains(u'_'))
        return QStringLiteral("Degraded");
    return QStringLiteral("Online");
}

QByteArray renderRaidListing(const QList<MdArray> &arrays)
{
    QString text;
    for (const MdArray &array : arrays) {
        // "Name:" and two blanks: the check takes the name from the eighth character on.
        text += QStringLiteral("Name:  %1\n").arg(array.name);
        text += QStringLiteral("Status: %1\n").arg(statusOfArray(array));
        text += QStringLiteral("Level: %1\n").arg(array.level.isEmpty() ? QStringLiteral("unknown") : array.level);
        text += QStringLiteral("State: %1\n").arg(array.state);
        if (array.wanted > 0)
            text += QStringLiteral("Devices: %1 of %2 working %3\n").arg(array.working).arg(array.wanted).arg(array.map);
        text += QStringLiteral("Members: %1\n").arg(array.members);
        if (!array.progress.isEmpty())
            text += QStringLiteral("Progress: %1\n").arg(array.progress);
        text += u'\n';
    }
    return text.toUtf8();
}

RaidListingResult LinuxRaid::listRAID(double limitSeconds)
{
    Q_UNUSED(limitSeconds); // reading a proc file does not hang
    RaidListingResult result;
    // Without the md driver there is no /proc/mdstat, and no set.
    result.output = renderRaidListing(parseMdstat(root_.readFile(QStringLiteral("/proc/mdstat")).value_or(QByteArray())));
    return result;
}

} // namespace tq::lnx
