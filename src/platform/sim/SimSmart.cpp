// The simulated S.M.A.R.T. pass-through: found through the device tree as the registry finds
// it (the medium by "BSD Name", then up through the first parents to the block-storage device),
// answering as the entry's "smart" behaviour says.
#include "platform/sim/SimulatedMachine.h"
#include "support/Log.h"

#include <QSet>

namespace tq::sim {

// Plays a drive's S.M.A.R.T. interface from the device tree of the description. openDevice finds
// the block-storage entry for a device name, counts the query and creates a Device, whose commands
// then answer with the described codes and data. Operations and changed settings are kept in the
// machine under its lock, not in the Device, so a later Device for the same drive sees what an
// earlier one left. The machine and its tree entry are held by reference and must outlive the
// Device.
class SimulatedMachine::Device final : public SmartDevice {
public:
    // An entry without "smart" gets a default behaviour. Whether the drive responds is settled
    // here for the whole life of the object, so the answer cannot change in the middle of a query.
    Device(SimulatedMachine &machine, const TreeEntry &entry, bool notResponding)
        : machine_(machine), entry_(entry), behaviour_(entry.smart.value_or(SmartBehaviour{})), notResponding_(notResponding)
    {
    }

    QVariant property(const QString &key) const override { return entry_.properties.value(key); }

    // False with status 0 can mean that the drive is not ATA, or that opening fails with a
    // described code of 0. Callers must therefore go by the return value, not by the status.
    bool openAtaInterface(qint32 *status) override
    {
        *status = 0;
        if (behaviour_.kind != SmartBehaviour::Kind::Ata)
            return false;
        if (!behaviour_.ataOpens) {
            *status = behaviour_.openAta;
            return false;
        }
        return true;
    }

    AtaSmartSettings ataSettingsAsFound() const override
    {
        std::lock_guard guard(machine_.lock_);
        // A stored state exists only after a successful change. From then on it replaces the
        // described settings, also for a Device opened later.
        const auto it = machine_.ataState_.constFind(entry_.id);
        return it == machine_.ataState_.cend() ? behaviour_.asFound : *it;
    }

    qint32 ataEnableDisableOperations(bool enable) override
    {
        // Recorded before the outcome is known, so refused attempts show up in smartOperations
        // too.
        machine_.recordOperation(entry_.id, enable ? QStringLiteral("enable operations") : QStringLiteral("disable operations"));
        if (enable && notResponding_)
            return kSmartNotResponding;
        // Only enabling can fail; disabling gives 0 even on a drive that does not respond. The
        // settings change only with code 0.
        const qint32 code = enable ? behaviour_.enableOperations : 0;
        if (code == 0)
            setState([enable](AtaSmartSettings &s) { s.operationsEnabled = enable; });
        return code;
    }

    qint32 ataEnableDisableAutosave(bool enable) override
    {
        machine_.recordOperation(entry_.id, enable ? QStringLiteral("enable autosave") : QStringLiteral("disable autosave"));
        const qint32 code = enable ? behaviour_.enableAutosave : 0;
        if (code == 0)
            setState([enable](AtaSmartSettings &s) { s.autosaveEnabled = enable; });
        return code;
    }

    qint32 ataReturnStatus(bool *thresholdExceeded) override
    {
        machine_.recordOperation(entry_.id, QStringLiteral("return status"));
        // On failure thresholdExceeded is left untouched, so it has a meaning only when 0 is
        // returned.
        if (behaviour_.returnStatus != 0)
            return behaviour_.returnStatus;
        *thresholdExceeded = behaviour_.thresholdExceeded;
        return 0;
    }

    bool openNvmeInterface(qint32 *status) override
    {
        *status = 0;
        if (behaviour_.kind != SmartBehaviour::Kind::Nvme)
            return false;
        if (!behaviour_.nvmeOpens) {
            *status = behaviour_.openNvme;
            return false;
        }
        return true;
    }

    qint32 nvmeReadHealthLog(NvmeHealthLog *log) override
    {
        machine_.recordOperation(entry_.id, QStringLiteral("read health log"));
        // Not responding comes before the described read error, so that error shows only once the
        // drive responds. In both cases the log is left untouched.
        if (notResponding_)
            return kSmartNotResponding;
        if (behaviour_.readLog != 0)
            return behaviour_.readLog;
        *log = behaviour_.healthLog;
        return 0;
    }

private:
    // The drive's settings as they are now, once known (tests look at what a query left).
    template <typename Change>
    void setState(Change change)
    {
        // recordOperation has released the same lock by the time a command gets here, so the two
        // never nest.
        std::lock_guard guard(machine_.lock_);
        auto it = machine_.ataState_.find(entry_.id);
        if (it == machine_.ataState_.end()) {
            // A drive of unknown settings stays unknown to its users.
            if (!behaviour_.asFound.operationsEnabled && !behaviour_.asFound.autosaveEnabled)
                return;
            // Starting from the settings as found keeps the other one intact: with operations off
            // and autosave unknown, enabling operations gives on and still unknown.
            it = machine_.ataState_.insert(entry_.id, behaviour_.asFound);
        }
        change(*it);
    }

    SimulatedMachine &machine_;
    const TreeEntry &entry_;
    SmartBehaviour behaviour_;
    bool notResponding_;
};

void SimulatedMachine::recordOperation(const DeviceEntry &device, const QString &operation)
{
    // The latest operations only: a simulated machine that runs for months (a demo, a simulated
    // year) queries its drives every few minutes.
    constexpr qsizetype kKept = 1000;
    std::lock_guard guard(lock_);
    QStringList &operations = operations_[device];
    if (operations.size() >= kKept)
        operations.remove(0, operations.size() - kKept + 1);
    operations.append(operation);
}

QStringList SimulatedMachine::smartOperations(const DeviceEntry &device) const
{
    std::lock_guard guard(lock_);
    return operations_.value(device);
}

// Gives the state left by the commands, or the described settings if nothing was changed. An
// unknown device or an entry without "smart" gives settings that are unset.
AtaSmartSettings SimulatedMachine::ataSettings(const DeviceEntry &device) const
{
    std::lock_guard guard(lock_);
    const TreeEntry *e = entry(device);
    const AtaSmartSettings asFound = e && e->smart ? e->smart->asFound : AtaSmartSettings{};
    return ataState_.value(device, asFound);
}

std::unique_ptr<SmartDevice> SimulatedMachine::openDevice(const QString &deviceName, qint32 *status)
{
    *status = kSmartNotFound;
    const TreeEntry *medium = nullptr;
    for (const TreeEntry &e : std::as_const(machine_.tree))
        if (e.className == QLatin1String("IOMedia") && e.properties.value(QStringLiteral("BSD Name")).toString() == deviceName) {
            medium = &e;
            break;
        }
    // Up through the first parent of each entry, as the registry's parent lookup goes. A tree
    // whose first parents lead round in a cycle has no such device above the medium.
    const TreeEntry *at = medium;
    QSet<DeviceEntry> seen;
    // Ends at the block-storage device, or with null when no medium matched or an entry has no
    // parents. Only first parents are followed. In a cycle from A to B and back, A is met again
    // and the search gives up with the status still "not found".
    while (at && at->className != QLatin1String("IOBlockStorageDevice")) {
        if (seen.contains(at->id)) {
            tq_log_level(kLogError, "Error: the device tree of the simulated machine leads from %@ round in a cycle through %@",
                         deviceName, at->id);
            return nullptr;
        }
        seen.insert(at->id);
        at = at->parents.isEmpty() ? nullptr : entry(at->parents.first());
    }
    if (!at)
        return nullptr;
    bool notResponding = false;
    {
        std::lock_guard guard(lock_);
        // Counted per drive and not per device name, so queries through two partitions of one
        // drive add up. With notRespondingQueries at 2, the first and second query get no response
        // and the third does.
        const int query = ++queries_[at->id];
        notResponding = at->smart && query <= at->smart->notRespondingQueries;
    }
    *status = kSmartSuccess;
    // Opening succeeds even for a drive that does not respond; the caller learns of it from the
    // commands that check for it.
    return std::make_unique<Device>(*this, *at, notResponding);
}

} // namespace tq::sim
