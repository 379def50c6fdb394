/*
 * Turns the JSON text that lvs prints into one RaidSet for each RAID volume that has no parent.
 * The rows of all reports go into one flat list first, since a volume and its images are separate
 * rows tied together by volume group and parent name. For each volume the list is walked again to
 * collect its images as devices, and then notes, mismatch count, activity and health are derived
 * from the volume's own row and those devices.
 */
#include "checks/parsers/LvmReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace parsers {

namespace {

// Going through QVariant reads a JSON number as well as a string; an absent key gives an empty
// string.
QString field(const QJsonObject &lv, const char *key) { return lv.value(QLatin1String(key)).toVariant().toString().trimmed(); }

// "[mirror_rimage_1]" → "mirror_rimage_1"
QString bare(QString name)
{
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    return name;
}

// Indexes count from 0, so the 9th letter is index 8: in "rwi-a-r-p-" index 4 is 'a' and index 8
// is 'p'. A position past the end reads as '-', which matches none of the letters tested below.
QChar attr(const QString &attributes, int index) { return attributes.size() > index ? attributes[index] : QChar(u'-'); }

bool isRaidSegment(const QString &segtype) { return segtype.startsWith(QLatin1String("raid")) || segtype == QLatin1String("mirror"); }

} // namespace

bool looksLikeLvmReport(QStringView text)
{
    const QStringView t = text.trimmed();
    // The text must begin with the brace here, while parseLvmReport also skips anything printed
    // before it.
    return t.startsWith(u'{') && t.contains(u"\"report\"") && t.contains(u"\"lv\"");
}

QList<RaidSet> parseLvmReport(QStringView text, bool *usable)
{
    QList<RaidSet> sets;
    // lvs may print warnings on standard error only; the report is the JSON object.
    const qsizetype start = text.indexOf(u'{');
    const QJsonDocument doc = start < 0 ? QJsonDocument() : QJsonDocument::fromJson(text.sliced(start).toUtf8());
    const QJsonArray reports = doc.object().value(QLatin1String("report")).toArray();
    // Judged by the "report" key alone: a report without RAID volumes is usable and gives an empty
    // list, while broken JSON or text without a brace is not usable.
    if (usable)
        *usable = doc.isObject() && doc.object().contains(QLatin1String("report"));
    QList<QJsonObject> lvs;
    for (const QJsonValue &report : reports)
        for (const QJsonValue &lv : report.toObject().value(QLatin1String("lv")).toArray())
            lvs.append(lv.toObject());

    static const QRegularExpression image(QStringLiteral("_[rm]image_\\d+$"));
    static const QRegularExpression extent(QStringLiteral("\\(\\d+\\)$"));
    for (const QJsonObject &lv : lvs) {
        const QString segtype = field(lv, "segtype");
        const QString name = bare(field(lv, "lv_name"));
        // Images are reported as devices of their volume, so they must not become sets themselves,
        // even when their own segment type is a RAID one.
        if (!isRaidSegment(segtype) || image.match(name).hasMatch() || !field(lv, "lv_parent").isEmpty())
            continue;
        const QString vg = field(lv, "vg_name");
        const QString attributes = field(lv, "lv_attr");
        RaidSet set;
        set.kind = RaidKind::Lvm;
        // The group prefix keeps volumes of the same name in two groups apart, as in "vg/mirror".
        set.name = vg.isEmpty() ? name : vg + u'/' + name;
        set.id = set.name;
        set.level = segtype;

        int missing = 0;
        for (const QJsonObject &sub : lvs) {
            const QString subName = bare(field(sub, "lv_name"));
            // Either name may come in brackets, so both are compared bare. The group must match
            // too, or images of a namesake in another group would be counted.
            if (field(sub, "vg_name") != vg || bare(field(sub, "lv_parent")) != name || !image.match(subName).hasMatch())
                continue;
            RaidDevice device;
            // "/dev/sdb(1)", "[unknown](1)"; several segments are joined by commas.
            const QString devices = field(sub, "devices").section(u',', 0, 0);
            // Only the first segment counts: "/dev/sdb(1),/dev/sdc(0)" gives "/dev/sdb".
            const QString pv = QString(devices).remove(extent);
            const QString subAttributes = field(sub, "lv_attr");
            device.missing = pv.isEmpty() || pv == QLatin1String("[unknown]") || attr(subAttributes, 8) == u'p';
            // With no usable physical volume the image's own name stands in: "[unknown](1)" is
            // listed as "mirror_rimage_1". An image marked 'p' whose volume is still named keeps
            // that name.
            device.name = device.missing && (pv.isEmpty() || pv == QLatin1String("[unknown]")) ? subName : pv;
            const QString health = field(sub, "lv_health_status");
            if (device.missing)
                device.state = QStringLiteral("missing");
            else if (!health.isEmpty())
                device.state = health;
            // Missing wins over failed, so a device gets one note at most.
            device.failed = !device.missing && attr(subAttributes, 8) == u'r';
            missing += device.missing;
            set.devices.append(device);
        }

        const QString health = field(lv, "lv_health_status");
        const QChar h = attr(attributes, 8);
        // Either source is enough, so the attribute letter still serves when the health column is
        // absent.
        const bool partial = health == QLatin1String("partial") || h == u'p';
        const bool refresh = health == QLatin1String("refresh needed") || h == u'r';
        const bool active = attr(attributes, 4) == u'a';
        for (const RaidDevice &d : set.devices)
            if (d.missing)
                set.notes.append(QStringLiteral("%1 missing").arg(d.name));
            else if (d.failed)
                set.notes.append(QStringLiteral("%1 needs a refresh").arg(d.name));
        // Noted only when no image was found missing, as the notes on missing images already say
        // it otherwise.
        if (partial && missing == 0)
            set.notes.append(QStringLiteral("partial"));
        if (refresh)
            set.notes.append(QStringLiteral("refresh needed"));
        if (!active)
            set.notes.append(QStringLiteral("not active"));

        const QString mismatches = field(lv, "raid_mismatch_count");
        bool ok = false;
        const qint64 m = mismatches.toLongLong(&ok);
        // Empty or non-numeric text fails the conversion and leaves the field at its default, so
        // an absent count is not taken for 0.
        if (ok) {
            set.mismatches = m;
            if (m > 0)
                set.notes.append(QStringLiteral("%1 mismatches").arg(m));
        }

        const QString action = field(lv, "raid_sync_action");
        const QString copied = field(lv, "copy_percent");
        const bool syncing = !action.isEmpty() && action != QLatin1String("idle");
        // "recover" with "12.50" reads "recover 12.50%".
        if (syncing)
            set.activity = copied.isEmpty() ? action : QStringLiteral("%1 %2%").arg(action, copied);

        // Degraded is tested before inactive, so a volume that is both is degraded and carries
        // "not active" as a note. A running sync has no say in the health.
        if (partial || refresh || missing > 0)
            set.health = RaidSet::Health::Degraded;
        else if (!active)
            set.health = RaidSet::Health::Offline;
        else
            set.health = RaidSet::Health::Online;
        sets.append(set);
    }
    return sets;
}

} // namespace parsers
