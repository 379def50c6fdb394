/*
 * Picks the machine a command looks at and installs it as the program's current platform for as
 * long as the caller keeps the returned object. The choice comes from the arguments: with
 * --simulate a machine loaded from a file, otherwise the Linux one. The wrapper owns the machine,
 * registers it on construction and clears the registration on destruction, so a caller must hold
 * the result while it uses tq::platform().
 */
#include "app/diag/DiagMachine.h"

#include "platform/linux/LinuxMachine.h"
#include "platform/sim/SimulatedMachine.h"

namespace {

// Chooses a machine for the life of the object.
class Chosen final : public tq::Platform {
public:
    explicit Chosen(std::unique_ptr<tq::Platform> machine) : machine_(std::move(machine)) { tq::setPlatform(machine_.get()); }
    // The body runs before machine_ is destroyed, so the global pointer is cleared while the
    // machine still exists.
    ~Chosen() override { tq::setPlatform(nullptr); }
    tq::Volumes &volumes() override { return machine_->volumes(); }
    tq::DeviceTree &deviceTree() override { return machine_->deviceTree(); }
    tq::SmartPassThrough &smart() override { return machine_->smart(); }
    tq::PowerSources &power() override { return machine_->power(); }
    tq::NetworkInterfaces &network() override { return machine_->network(); }
    tq::HostFacts &host() override { return machine_->host(); }
    tq::DiskNames &diskNames() override { return machine_->diskNames(); }
    tq::SystemLog &systemLog() override { return machine_->systemLog(); }
    tq::RaidListing &raid() override { return machine_->raid(); }
    tq::DriveTool &driveTool() override { return machine_->driveTool(); }
    tq::Events &events() override { return machine_->events(); }

private:
    std::unique_ptr<tq::Platform> machine_;
};

} // namespace

std::unique_ptr<tq::Platform> chooseDiagMachine(QStringList &args, QString *error)
{
    const qsizetype at = args.indexOf(QStringLiteral("--simulate"));
    if (at < 0)
        return std::make_unique<Chosen>(std::make_unique<tq::LinuxMachine>());
    if (at + 1 >= args.size()) {
        *error = QStringLiteral("--simulate needs a file");
        return nullptr;
    }
    const QString path = args.at(at + 1);
    // Both words go, so the command's own argument check sees only what is left.
    args.remove(at, 2);
    auto machine = tq::sim::SimulatedMachine::load(path, error);
    if (!machine)
        return nullptr;
    return std::make_unique<Chosen>(std::move(machine));
}
