// The table of registered checks and the lookups over it.
#include "core/CheckRegistry.h"

#include "checks/DiskSpaceCheck.h"
#include "checks/IOErrorCheck.h"
#include "checks/RAIDCheck.h"
#include "checks/SMARTCheck.h"
#include "checks/TemperatureCheck.h"

#include <algorithm>

namespace {

// One line per check: its description. The order is the order of the window's pages and of the
// tray's lines.
std::vector<CheckDescription> describeAll()
{
    // describe() is static, so building the table creates no check.
    std::vector<CheckDescription> all;
    all.push_back(SMARTCheck::describe());
    all.push_back(IOErrorCheck::describe());
    all.push_back(RAIDCheck::describe());
    all.push_back(DiskSpaceCheck::describe());
    all.push_back(TemperatureCheck::describe());
    return all;
}

// Null means the built-in table is in use. Otherwise it points into a living ScopedCheckRegistry,
// which owns the vector.
const std::vector<CheckDescription> *g_replaced = nullptr; // main thread, tests only

} // namespace

const std::vector<CheckDescription> &checkRegistry()
{
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // valid. Pointers into a replacement end with its scope.
    static const std::vector<CheckDescription> registry = describeAll();
    return g_replaced ? *g_replaced : registry;
}

ScopedCheckRegistry::ScopedCheckRegistry(std::vector<CheckDescription> descriptions)
    : descriptions_(std::move(descriptions)), previous_(g_replaced)
{
    // The former pointer is kept in previous_, so scopes can nest, but they must end in reverse
    // order of their creation.
    g_replaced = &descriptions_;
}

ScopedCheckRegistry::~ScopedCheckRegistry() { g_replaced = previous_; }

const CheckDescription *checkDescription(const QString &name)
{
    // The result points into the current registry and is not the caller's to delete; an unknown
    // name gives null.
    for (const CheckDescription &d : checkRegistry())
        if (name == QLatin1String(d.name))
            return &d;
    return nullptr;
}

const CheckDescription *checkDescriptionOfClass(const QString &className)
{
    for (const CheckDescription &d : checkRegistry())
        if (className == QLatin1String(d.className))
            return &d;
    return nullptr;
}

QStringList registeredCheckNames()
{
    QStringList names;
    for (const CheckDescription &d : checkRegistry())
        names.append(QString::fromLatin1(d.name));
    return names;
}

std::vector<std::unique_ptr<Check>> makeRegisteredChecks()
{
    // Each call makes new checks, in table order, and hands their ownership to the caller.
    std::vector<std::unique_ptr<Check>> checks;
    for (const CheckDescription &d : checkRegistry())
        checks.push_back(d.make());
    return checks;
}

std::vector<HistoryKindDescription> registeredHistoryKinds()
{
    std::vector<HistoryKindDescription> kinds;
    for (const CheckDescription &d : checkRegistry())
        kinds.insert(kinds.end(), d.historyKinds.begin(), d.historyKinds.end());
    // The kinds arrive grouped by check, so they are sorted to give one sequence by number.
    std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.number < b.number; });
    return kinds;
}

const HistoryKindDescription *historyKindDescription(int number)
{
    for (const CheckDescription &d : checkRegistry())
        for (const HistoryKindDescription &k : d.historyKinds)
            if (k.number == number)
                return &k;
    return nullptr;
}

int historyKindCount()
{
    // The result is the highest number plus one, not how many kinds exist: kinds 0, 1 and 5 give
    // 6. Starting at -1 makes an empty registry give 0.
    int highest = -1;
    for (const CheckDescription &d : checkRegistry())
        for (const HistoryKindDescription &k : d.historyKinds)
            highest = std::max(highest, k.number);
    return highest + 1;
}
