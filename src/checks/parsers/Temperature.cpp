/*
 * Picks one temperature by offering candidate values in order of preference to a lambda that keeps
 * the first plausible one and lists the implausible ones met before it.
 */
#include "checks/parsers/Temperature.h"

#include <QRegularExpression>

namespace parsers {

TemperatureReading readTemperature(const DriveReading &reading, QStringView output)
{
    TemperatureReading out;
    const auto offer = [&out](const QString &source, qint64 value) {
        if (out.celsius)
            return;
        if (isPlausibleCelsius(value)) {
            out.celsius = int(value);
            out.source = source;
        } else {
            out.ignored.append(QStringLiteral("%1 raw %2").arg(source).arg(value));
        }
    };
    for (const NvmeField &field : reading.nvmeFields)
        if (field.name == u"Temperature")
            offer(QStringLiteral("NVMe Temperature"), field.value);
    // With the ids in the outer loop, 194 stays ahead of 190 even when the table lists 190 first.
    for (const int id : {194, 190})
        for (const AtaAttributeRow &row : reading.attributes)
            if (row.id == id && row.raw)
                offer(QStringLiteral("ATA %1").arg(id), *row.raw);

    static const QRegularExpression warning(QStringLiteral(R"(^Warning\s+Comp\.\s+Temp\.\s+Threshold:\s+(\d+)\s+Celsius)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = warning.match(output.toString());
    // A threshold of 0, or of 150 and more, leaves warningCelsius unset; the reading itself does
    // not depend on it.
    if (m.hasMatch() && m.capturedView(1).toLongLong() > 0 && m.capturedView(1).toLongLong() < 150)
        out.warningCelsius = m.capturedView(1).toInt();
    return out;
}

} // namespace parsers
