// Simulated machines for the disk tests: from inline JSON or from the examples under
// resources/sim, installed as the machine in use for the life of the object.
#pragma once

#include "disks/ZuHostInformation.h"
#include "platform/sim/SimulatedMachine.h"

#include <QDir>

#include <gtest/gtest.h>

inline QString exampleMachinePath(const QString &name)
{
    return QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/") + name;
}

class Simulated {
public:
    explicit Simulated(std::unique_ptr<tq::sim::SimulatedMachine> machine) : machine_(std::move(machine))
    {
        if (machine_)
            scope_ = std::make_unique<tq::ScopedPlatform>(*machine_);
        ZuHostInformation::resetBootDiskCache();
    }
    ~Simulated() { ZuHostInformation::resetBootDiskCache(); }

    static Simulated fromJson(const QByteArray &json)
    {
        QString error;
        auto machine = tq::sim::SimulatedMachine::fromJson(json, QDir::tempPath(), &error);
        EXPECT_TRUE(machine) << error.toStdString();
        return Simulated(std::move(machine));
    }
    static Simulated example(const QString &name)
    {
        QString error;
        auto machine = tq::sim::SimulatedMachine::load(exampleMachinePath(name), &error);
        EXPECT_TRUE(machine) << error.toStdString();
        return Simulated(std::move(machine));
    }

    Simulated(Simulated &&) = default;
    bool valid() const { return machine_ != nullptr; }
    tq::sim::SimulatedMachine &machine() { return *machine_; }

private:
    std::unique_ptr<tq::sim::SimulatedMachine> machine_;
    std::unique_ptr<tq::ScopedPlatform> scope_;
};

// The list as (number, name) pairs, easy to compare and to print.
inline std::vector<std::pair<int, std::string>> summary(const DiskList &list)
{
    std::vector<std::pair<int, std::string>> result;
    for (const DiskRecord &record : list)
        result.emplace_back(record.value(kDiskNumberKey).toInt(), record.value(kDiskNameKey).toString().toStdString());
    return result;
}
