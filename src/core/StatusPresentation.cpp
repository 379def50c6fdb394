/*
 * Builds icon names and display texts from set numbers, states and ready-made strings. No state is
 * kept: icon names come from fixed patterns, while the lists of set names read iconsets.json again
 * on each call and then go through the translations. The tooltip joins whole texts, whereas the
 * menu functions cut theirs into single lines.
 */
#include "core/StatusPresentation.h"

#include "support/Environment.h"
#include "support/Format.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace status {

namespace {

// The artwork's own names, from resources/icons/iconsets.json.
QStringList artworkNames(const char *place)
{
    QFile file(tq::resourceDirectory() + QStringLiteral("/icons/iconsets.json"));
    QStringList names;
    // A missing file has size 0 and fails only at open(). That, a file above 65536 bytes and
    // broken JSON all end in an empty list.
    if (file.size() > 65536 || !file.open(QIODevice::ReadOnly))
        return names;
    const QJsonArray sets = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(place)).toArray();
    // An entry without a name still adds an empty string, so positions in the list match those in
    // the file.
    for (const QJsonValue &set : sets)
        names.append(set.toObject().value(QLatin1String("name")).toString());
    return names;
}

// The same names for the translations: the finder reads literals in the code, not the JSON file.
// A test keeps this list and iconsets.json in step.
[[maybe_unused]] const char *const kArtworkNames[] = {
    VG_TR_NOOP("Dot"),         VG_TR_NOOP("Hard disk"),      VG_TR_NOOP("Platter"),       VG_TR_NOOP("Shield"),
    VG_TR_NOOP("Heartbeat"),   VG_TR_NOOP("SSD chip"),       VG_TR_NOOP("Platter stack"), VG_TR_NOOP("Rounded square"),
    VG_TR_NOOP("Outline"),     VG_TR_NOOP("Ring gauge"),     VG_TR_NOOP("Traffic light"), VG_TR_NOOP("Badge"),
    VG_TR_NOOP("V mark"),      VG_TR_NOOP("Drive LED"),      VG_TR_NOOP("Level bar"),     VG_TR_NOOP("Classic drive"),
    VG_TR_NOOP("Flat"),        VG_TR_NOOP("Dark"),           VG_TR_NOOP("Minimal"),
};

} // namespace

QString stateWord(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("error");
    case 2:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("ok");
    }
}

QString menuIconName(qint64 setIndex, int state)
{
    return makeString("iconset_menu_%li_%@", setIndex + 1, stateWord(state));
}

QString dockIconName(qint64 setIndex, int state)
{
    return makeString("iconset_dock_%li_%@", setIndex + 1, stateWord(state));
}

QString previewIconName(const QString &place, int number)
{
    return makeString("iconset_%@_%u_ok", place, unsigned(number));
}

QStringList menuIconSetNames()
{
    const QStringList artwork = artworkNames("menu");
    QStringList names;
    for (int k = 1; k <= kMenuIconSets; ++k) {
        const QString key = QStringLiteral("iconset_menu_%1").arg(k);
        const QString translated = tq::localized(key);
        // A key that comes back unchanged counts as untranslated. Set k then takes artwork entry k
        // - 1, or the key itself when there are fewer names, so the list keeps its 15 entries.
        names.append(translated != key ? translated : tq::localized(artwork.value(k - 1, key)));
    }
    return names;
}

QStringList dockIconSetNames()
{
    QStringList names;
    for (const QString &name : artworkNames("dock"))
        names.append(tq::localized(name));
    return names;
}

QString menuLine(const QString &text)
{
    // Trimmed before the cut, so that leading line breaks do not leave an empty first line:
    // "\nA&B\nfull" becomes "A&&B".
    QString line = text.trimmed().section(u'\n', 0, 0).trimmed();
    return line.replace(u'&', QStringLiteral("&&"));
}

QString tooltipText(const QString &version, const QString &configurationWarning, const QStringList &checkTexts,
                    const QString &temperatures, const QString &ssdHealth)
{
    // No break follows the configuration warning here, because the messages from
    // Vigilon::checkPerformed() end in two of their own.
    QString text = makeString("Vigilon v%@\n\n%@%@\n\n%@\n\n%@", version, configurationWarning, checkTexts.join(u'\n'),
                              temperatures, ssdHealth);
    // Repeated, so that six breaks left by several empty parts do not leave four.
    while (text.contains(QStringLiteral("\n\n\n\n")))
        text.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    return text.trimmed();
}

QStringList menuInfoLines(const QString &temperatures, const QString &ssdHealth)
{
    // Splitting an empty text gives one empty string, which the test below drops.
    QStringList lines;
    for (const QString &text : {temperatures, ssdHealth})
        for (const QString &line : text.split(u'\n'))
            if (!line.isEmpty())
                lines.append(line);
    return lines;
}

} // namespace status
