/*
 * Recognises md status text, parses it into MdArray records and prints those as the listing that
 * parseRaidListing understands. raidListingFromOutput drives the whole path: looksLikeMdstat
 * decides whether to convert, parseMdstat builds the records line by line, and renderRaidListing
 * prints them, with isContainer, isDegraded and listingStatus deciding what is shown. An array
 * line opens a record and the lines below it fill that record in, so parsing depends on line
 * order. Fields that the text does not give keep their defaults, and the later steps test for
 * those.
 */
#include "checks/parsers/Mdstat.h"

#include "checks/parsers/ParseText.h"

#include <QRegularExpression>

namespace parsers {

namespace {

// "md6 : active raid1 ..." (the name always begins with "md": md0, md_d0, md127).
bool isArrayLine(QStringView line, QString *name, QStringView *rest)
{
    const qsizetype colon = line.indexOf(u" : ");
    if (colon <= 0 || !line.startsWith(u"md"))
        return false;
    // For "md6 : active raid1" the separator is at 3, so the head is "md6" and the rest starts at
    // 6 with "active". A blank inside the head means ordinary prose, not an array name. The
    // outputs are written only on success.
    const QStringView head = line.first(colon).trimmed();
    if (head.isEmpty() || head.contains(u' ') || head.contains(u'\t'))
        return false;
    *name = head.toString();
    *rest = line.sliced(colon + 3);
    return true;
}

// "sdb2[2](F)", "sdc[1](S)", "sdd1[3](W)(F)".
std::optional<MdMember> parseMember(QStringView word)
{
    const qsizetype open = word.indexOf(u'[');
    // Position 0 is refused as well as -1, since a bracket without a device name before it is no
    // member.
    if (open <= 0)
        return std::nullopt;
    const qsizetype close = word.indexOf(u']', open);
    if (close < 0)
        return std::nullopt;
    MdMember member;
    member.device = word.first(open).toString();
    bool ok = false;
    const int number = word.sliced(open + 1, close - open - 1).toInt(&ok);
    // An unreadable number does not drop the member; -1 is printed as "-" in the listing.
    member.number = ok ? number : -1;
    const QStringView flags = word.sliced(close + 1);
    member.failed = flags.contains(u"(F)");
    member.spare = flags.contains(u"(S)");
    member.writeMostly = flags.contains(u"(W)");
    member.journal = flags.contains(u"(J)");
    member.replacement = flags.contains(u"(R)");
    return member;
}

void parseArrayLine(MdArray &array, QStringView rest)
{
    // The words come in a fixed order: state, bracketed read-only mode, level, members. Each step
    // consumes its words through i, and each checks the size first, so a short line leaves the
    // remaining fields empty.
    const QList<QStringView> words = blankWords(rest);
    qsizetype i = 0;
    if (i < words.size())
        array.state = words[i++].toString();
    while (i < words.size() && words[i].startsWith(u'(') && words[i].endsWith(u')')) {
        array.readOnly = words[i].sliced(1, words[i].size() - 2).toString();
        ++i;
    }
    // An inactive array may name no level, as in "inactive sdb1[0](S)". The "[" shows that the
    // word is already a member, so it is left for the loop below.
    if (i < words.size() && !words[i].contains(u'['))
        array.level = words[i++].toString();
    for (; i < words.size(); ++i)
        if (const auto member = parseMember(words[i]))
            array.members.append(*member);
}

void parseBodyLine(MdArray &array, QStringView line)
{
    static const QRegularExpression counts(QStringLiteral("\\[(\\d+)/(\\d+)\\]"));
    // Only U and _ are allowed between the brackets, so neither "[2/1]" nor the progress bar
    // "[=>...]" can be taken for the member map.
    static const QRegularExpression map(QStringLiteral("\\[([U_]+)\\]"));
    static const QRegularExpression super(QStringLiteral("\\bsuper (\\S+)"));
    static const QRegularExpression sync(QStringLiteral("\\b(recovery|resync|reshape|check|repair)\\s*=\\s*(\\S+)"));

    // Counts, map and superblock are read from the size line alone, so similar brackets on other
    // lines cannot overwrite them.
    if (line.contains(u" blocks")) {
        if (const auto m = counts.match(line); m.hasMatch()) {
            array.wantedMembers = integerValueInt(m.capturedView(1));
            array.workingMembers = integerValueInt(m.capturedView(2));
        }
        if (const auto m = map.match(line); m.hasMatch())
            array.memberMap = m.captured(1);
        if (const auto m = super.match(line); m.hasMatch())
            array.superblock = m.captured(1);
    }
    // The first action found is kept. The pattern allows blanks around "=", so both "recovery =
    // 8.5%" and "resync=DELAYED" match, giving "8.5%" and "DELAYED".
    if (array.syncAction.isEmpty()) {
        if (const auto m = sync.match(line); m.hasMatch()) {
            array.syncAction = m.captured(1);
            array.syncProgress = m.captured(2);
        }
    }
}

QString asciiOnly(QString text)
{
    for (QChar &c : text)
        if (c.unicode() >= 0x80)
            c = u'?';
    return text;
}

QString memberStatus(const MdMember &member)
{
    // Failure is tested first, because flags combine: "sdd1[3](W)(F)" must read as Failed, not as
    // write-mostly.
    if (member.failed)
        return QStringLiteral("Failed");
    if (member.spare)
        return QStringLiteral("Spare");
    if (member.journal)
        return QStringLiteral("Journal");
    if (member.replacement)
        return QStringLiteral("Replacement");
    return member.writeMostly ? QStringLiteral("Online (write-mostly)") : QStringLiteral("Online");
}

} // namespace

bool MdArray::isContainer() const
{
    // A slash marks a volume inside a container: "external:imsm" is a container,
    // "external:/md127/0" is not.
    return superblock.startsWith(u"external:") && !superblock.contains(u'/');
}

bool MdArray::isDegraded() const
{
    if (memberMap.contains(u'_'))
        return true;
    // Absent counts are -1, and without the two guards a missing working count would pass for a
    // shortfall. "[2/1]" gives 1 < 2, hence degraded.
    if (wantedMembers > 0 && workingMembers >= 0 && workingMembers < wantedMembers)
        return true;
    // Levels that print no counts or map can still show a failed member, which only this loop
    // notices.
    for (const MdMember &member : members)
        if (member.failed)
            return true;
    return false;
}

QString MdArray::listingStatus() const
{
    // What mdstat says goes into the line in lower case: the check searches the line for
    // "Online", "Degraded" and "Offline", and a state or progress word must never pass for one.
    if (state == u"inactive")
        return QStringLiteral("Offline");
    if (state != u"active")
        return QStringLiteral("Unknown (md state: %1)").arg(state.toLower());
    // Both values go into one arg call, so a percent sign in the progress is not read as a place
    // marker. "recovery" with "8.5%" gives " (recovery 8.5%)".
    const QString action = syncAction.isEmpty() ? QString() : QStringLiteral(" (%1 %2)").arg(syncAction, syncProgress.toLower());
    const bool rebuilding = syncAction == u"recovery" || syncAction == u"resync" || syncAction == u"reshape";
    // A check or repair on a degraded array is left out of the text; only actions that rebuild are
    // shown beside "Degraded".
    if (isDegraded())
        return QStringLiteral("Degraded") + (rebuilding ? action : QString());
    // A resync after an unclean shutdown or a new array, a reshape, a check or a repair with
    // every member up: the data is there and readable throughout.
    return QStringLiteral("Online") + action;
}

bool looksLikeMdstat(QStringView text)
{
    for (const QStringView line : outputLines(text)) {
        if (line.startsWith(u"Personalities :"))
            return true;
        QString name;
        QStringView rest;
        // The state word is required too, so a line of other text that merely starts with "md" and
        // holds " : " does not count.
        if (isArrayLine(line, &name, &rest) && (rest.startsWith(u"active") || rest.startsWith(u"inactive")))
            return true;
    }
    return false;
}

QList<MdArray> parseMdstat(QStringView text)
{
    QList<MdArray> arrays;
    bool inArray = false;
    for (const QStringView line : outputLines(text)) {
        QString name;
        QStringView rest;
        if (isArrayLine(line, &name, &rest)) {
            MdArray array;
            array.name = name;
            parseArrayLine(array, rest);
            arrays.append(array);
            inArray = true;
        } else if (line.startsWith(u"unused devices:") || line.startsWith(u"Personalities :")) {
            inArray = false;
        } else if (inArray) {
            // inArray is set only after an append, so last() always has an element here. Lines
            // before the first array are ignored.
            parseBodyLine(arrays.last(), line);
        }
    }
    return arrays;
}

QString renderRaidListing(const QList<MdArray> &arrays)
{
    static const QString rule(79, u'=');
    static const QString thin(79, u'-');
    // The pointers refer into the caller's list, which stays unchanged during this call.
    // Containers are filtered out before printing so that the count in the heading matches the
    // sets below it.
    QList<const MdArray *> sets;
    for (const MdArray &array : arrays)
        if (!array.isContainer())
            sets.append(&array);

    QString out = QStringLiteral("md RAID sets (%1 found)\n").arg(sets.size());
    for (const MdArray *set : sets) {
        QString type = set->level.isEmpty() ? QStringLiteral("unknown") : set->level;
        if (!set->readOnly.isEmpty())
            type += QStringLiteral(", ") + set->readOnly;
        out += rule + u'\n';
        // "Name:" and two blanks are the 7 characters the check drops before the name.
        out += QStringLiteral("Name:  ") + set->name + u'\n';
        out += QStringLiteral("Type:  ") + type + u'\n';
        out += QStringLiteral("Status:  ") + set->listingStatus() + u'\n';
        // Without counts, as for raid0, the line is omitted rather than showing -1.
        if (set->wantedMembers >= 0)
            out += QStringLiteral("Members:  %1 of %2 working").arg(set->workingMembers).arg(set->wantedMembers)
                + (set->memberMap.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(set->memberMap)) + u'\n';
        out += QStringLiteral("Device Node:  /dev/") + set->name + u'\n';
        out += thin + u'\n';
        out += QStringLiteral("#     Device            Status\n");
        out += thin + u'\n';
        for (const MdMember &member : set->members) {
            const QString number = member.number >= 0 ? QString::number(member.number) : QStringLiteral("-");
            // The widths 6 and 18 match the column heading above. A row starts with a number or
            // "-", so parseRaidListing cannot mistake it for a "Name:" or "Status:" line.
            out += number.leftJustified(6) + member.device.leftJustified(18) + memberStatus(member) + u'\n';
        }
    }
    out += rule + u'\n';
    // parseRaidListing rejects the whole output over a single byte of 0x80 or more, so one odd
    // device name would otherwise lose every set.
    return asciiOnly(out);
}

QByteArray raidListingFromOutput(QByteArrayView output)
{
    // The decoded copy serves recognition and parsing; unrecognised output is returned from the
    // original bytes, so decoding cannot alter it.
    const QString text = QString::fromUtf8(output);
    if (!looksLikeMdstat(text))
        return output.toByteArray();
    return renderRaidListing(parseMdstat(text)).toLatin1();
}

} // namespace parsers
