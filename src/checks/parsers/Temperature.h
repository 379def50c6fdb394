// A drive's current temperature from one "smartctl -n standby -a" run: the NVMe health log's
// "Temperature", else the raw value of ATA attribute 194 (Temperature_Celsius), else of 190
// (Airflow_Temperature_Cel); a value that no working drive reports is passed over for the next
// source. NVMe drives may name their own warning temperature ("Warning  Comp. Temp. Threshold:").
#pragma once

#include "checks/parsers/DriveReading.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace parsers {

// Degrees Celsius a drive's sensor can mean: above freezing and below boiling. Raw values of
// 194 that pack several bytes ("30064771107") or a sensor that reads 0 or 255 are no reading.
inline bool isPlausibleCelsius(qint64 value) { return value > 0 && value < 100; }

struct TemperatureReading {
    std::optional<int> celsius;
    QString source;                    // "NVMe Temperature", "ATA 194", "ATA 190"; empty without a reading
    std::optional<int> warningCelsius; // the NVMe drive's own warning temperature
    QStringList ignored;               // implausible values passed over: "ATA 194 raw 30064771107"
};

TemperatureReading readTemperature(const DriveReading &reading, QStringView output);

} // namespace parsers
