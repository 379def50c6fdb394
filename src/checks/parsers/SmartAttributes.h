// The attribute values in the output of "smartctl -a": the NVMe health log or the ATA attribute
// table, as the attribute collection stores them in the history (kind 5 normalized, kind 6 raw).
//
// ATA (the table after "ATTRIBUTE_NAME"; the old layout without UPDATED and the "-f brief"
// layout read the same, as only the 1st, 2nd, 4th and last words count):
//
//   ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE
//   194 Temperature_Celsius     0x0022   035   046   000    Old_age   Always       -       35 (Min/Max 18/46)
//     9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356
//
// gives "D: Temperature_Celsius" 35/35 and "D: Power_On_Hours" 97/14356 on disk D.
//
// NVMe (the section after "NVMe Log"), each field stored under its own name, both kinds alike:
//
//   SMART/Health Information (NVMe Log 0x02)
//   Critical Warning:                   0x04         -> 4
//   Temperature:                        36 Celsius   -> 36
//   Available Spare:                    100%         -> 100
//   Data Units Read:                    1,234,567 [632 GB]  -> 1234567
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace parsers {

enum class AttributeSource {
    None,          // neither marker: the disk gave no values; the error report is shown
    NvmeHealthLog, // "NVMe Log" occurs (it wins over an attribute table)
    AtaTable,      // "ATTRIBUTE_NAME" occurs
};

struct AttributeValue {
    QString name;     // history name: "D: Temperature_Celsius" (ATA), "Temperature" (NVMe)
    float normalized; // kind 5
    float raw;        // kind 6
};

struct AttributeReading {
    AttributeSource source = AttributeSource::None;
    QList<AttributeValue> values; // in the order of the output; a name may repeat
    bool found() const { return source != AttributeSource::None; }
};

// diskName is the disk record's "DiskName"; only the ATA names carry it.
AttributeReading parseSmartAttributes(QStringView output, const QString &diskName);

// The two grammars on their own. Each reads only its own section.
QList<AttributeValue> parseNvmeHealthLog(QStringView output);
QList<AttributeValue> parseAtaAttributeTable(QStringView output, const QString &diskName);

// One NVMe health-log value text as it stands after the field name's ":   " ("36 Celsius",
// "0x04", "1,234,567 [632 GB]", and locale-grouped "29.426.647 [15,0 TB]").
float nvmeFieldValue(QStringView valueText);

// The report the attribute view shows: the command line and the output when a section was
// found, else the translated error line and the output.
QString attributeReportText(const QString &commandLine, const QString &output, const AttributeReading &reading);

} // namespace parsers
