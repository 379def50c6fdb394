// vigilon-diag history: what the history database holds, read without changing it.
//   history                 the names of each kind (from the settings) and the entries per kind
//   history NAME            the newest entries of NAME, of every kind that has some
//   --kind K, --limit N     one kind only; how many entries (default 20)
//   --folder DIR            another support folder than the user's
#include "app/diag/Diag.h"

#include "core/CheckRegistry.h"
#include "history/HistoryStore.h"
#include "support/Environment.h"
#include "support/Settings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Leaves the entry's name out, since runHistory() writes it once beside the list. The time is
// printed in the local time zone.
QJsonObject entryJson(const HistoryEntry &e)
{
    return QJsonObject{
        {"kind", e.kind},
        {"time", e.time().toLocalTime().toString(Qt::ISODateWithMs)},
        {"value", double(e.value)},
    };
}

// Reads the names from the settings, not from the database: a name can appear here without having
// entries, and --folder does not change this list.
QJsonArray namesOf(int kind)
{
    QJsonArray names;
    for (const QVariant &v : defaultArray(namesKey(kind)))
        names.append(v.toString());
    return names;
}

int runHistory(const QStringList &arguments)
{
    QString folder = tq::supportDirectory();
    QString name;
    // -1 stands for every kind; the loops below skip a kind only when this holds something else.
    int onlyKind = -1;
    int limit = 20;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // An option that comes last has no value and falls through to the "unexpected argument"
        // branch.
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (a == QLatin1String("--folder") && hasValue)
            folder = arguments[++i];
        else if (a == QLatin1String("--kind") && hasValue)
            onlyKind = arguments[++i].toInt(&ok);
        else if (a == QLatin1String("--limit") && hasValue)
            limit = arguments[++i].toInt(&ok);
        else if (a.startsWith(QLatin1String("--")) || !name.isEmpty())
            return diagError(QStringLiteral("history: unexpected argument '%1'").arg(a));
        else
            name = a;
        // Runs after each argument, while a still names the option just read: '--limit abc' is
        // reported as '--limit', not as 'abc'.
        if (!ok || (onlyKind != -1 && !isValidCheckKind(onlyKind)) || limit < 1)
            return diagError(QStringLiteral("history: '%1' needs a kind from 0 to %2 or a positive count").arg(a).arg(historyKindCount() - 1));
    }

    HistoryStore store(folder, HistoryStore::Mode::ReadOnly);
    if (!store.isOpen())
        return diagError(QStringLiteral("history: no readable history database in %1").arg(folder));

    QJsonObject out{{"database", store.databasePath()}};
    if (name.isEmpty()) {
        // Indexed by kind number below without a bounds check, so entryCounts() has to return at
        // least historyKindCount() elements.
        const std::vector<qint64> counts = store.entryCounts();
        QJsonArray kinds;
        for (int kind = 0; kind < historyKindCount(); ++kind) {
            if (onlyKind != -1 && kind != onlyKind)
                continue;
            kinds.append(QJsonObject{
                {"kind", kind},
                {"kindName", checkKindName(kind)},
                {"entries", counts[size_t(kind)]},
                {"names", namesOf(kind)},
            });
        }
        out.insert("kinds", kinds);
    } else {
        QJsonArray entries;
        // The limit applies to each kind separately: with 20 and three kinds that have enough
        // entries, 60 are printed. They stay grouped by ascending kind and are not merged by time.
        // A name without entries gives an empty list, not an error.
        for (int kind = 0; kind < historyKindCount(); ++kind) {
            if (onlyKind != -1 && kind != onlyKind)
                continue;
            for (const HistoryEntry &e : store.fetchNewestEntries(kind, name, limit))
                entries.append(entryJson(e));
        }
        out.insert("name", name);
        out.insert("entries", entries);
    }
    return printJson(QJsonDocument(out));
}

DiagRegistration registration({"history", "[--folder DIR] [--kind K] [--limit N] [NAME]: stored names per kind, or NAME's newest entries", runHistory});

} // namespace
