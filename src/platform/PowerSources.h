// The computer's power sources (batteries, mains adapters, UPS units).
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tq {

struct PowerSource {
    QString name;  // "BAT0", "AC", "InternalBattery-0"
    // "Power Source State": "Battery Power" while the computer draws on it, "AC Power"
    // otherwise; empty when unknown.
    QString state;
};

inline constexpr const char *kPowerStateBattery = "Battery Power";
inline constexpr const char *kPowerStateAC = "AC Power";

class PowerSources {
public:
    virtual ~PowerSources() = default;
    // None when the list cannot be read; empty on a computer without any.
    virtual std::optional<QList<PowerSource>> powerSources() const = 0;
};

} // namespace tq
