#include "checks/CheckSupport.h"

#include "history/HistoryStore.h"
#include "platform/Platform.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/DateFormat.h"
#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <mutex>
#include <typeinfo>

namespace checks {

namespace {

std::mutex g_sinkLock;
HistorySink g_sink;

} // namespace

MachineConventions machineConventions()
{
    // The one place that asks which machine this is: the simulated machine describes a Mac,
    // every other machine is the Linux one. Asked of the machine's parts, so that a platform
    // that hands out another's parts (vigilon-diag's choice) counts as that one.
    return typeid(tq::platform().volumes()) == typeid(tq::sim::SimulatedMachine) ? MachineConventions::Mac
                                                                                 : MachineConventions::Linux;
}

void setHistorySink(HistorySink sink)
{
    std::lock_guard guard(g_sinkLock);
    g_sink = std::move(sink);
}

void recordHistoryValue(int kind, const QString &name, float value, const QString &diskname)
{
    HistorySink sink;
    {
        std::lock_guard guard(g_sinkLock);
        sink = g_sink;
    }
    if (sink) {
        sink(HistoryValue{kind, name, value, diskname});
        return;
    }
    if (HistoryStore *store = HistoryStore::shared())
        store->addEntry(kind, name, value, diskname);
}

QString diskPathText(int diskNumber)
{
    const QString path = tq::platform().diskNames().devicePathForDisk(diskNumber);
    return path.isEmpty() ? makeString("/dev/disk%i", diskNumber) : path;
}

QStringList stringList(const QVariantList &list)
{
    QStringList result;
    for (const QVariant &item : list)
        if (item.typeId() == QMetaType::QString)
            result.append(item.toString());
    return result;
}

bool isExcluded(const QString &prefix, const QString &name)
{
    if (defaultInt(prefix + QStringLiteral("_exclude")) == 0)
        return false;
    return stringList(defaultArray(prefix + QStringLiteral("_exclude_list"))).contains(name);
}

QString shortTimeNow()
{
    return tq::formatDate(tq::tq_now(), tq::DateStyle::None, tq::DateStyle::Short);
}

void incrementCounter(const QString &key)
{
    setDefaultInt(key, defaultInt(key) + 1);
}

} // namespace checks
