// The texts of a drive reading as the user reads them: the drive tool's exit bits, the NVMe
// critical-warning bits, the watched counters and their values, an attribute row.
#include "checks/parsers/DriveReading.h"

#include "support/Format.h"

namespace parsers {

// Tests only the low eight bits, from 0 up, so the result is in ascending order and anything above
// bit 7 is ignored: 0x44 gives 2 and 6, while 0 and 256 both give an empty list.
QList<int> exitStatusBits(int status)
{
    QList<int> bits;
    for (int bit = 0; bit < 8; ++bit)
        if (status & (1 << bit))
            bits.append(bit);
    return bits;
}

// Serves both exitStatusDescription and the old exit-history counter in counterValueText, so a
// change of wording shows in both. A bit outside 0-7 gives an empty string.
QString exitBitText(int bit)
{
    switch (bit) {
    case 0:
        return tq::localized(QStringLiteral("the drive tool's command line did not parse"));
    case 1:
        return tq::localized(QStringLiteral("the device could not be opened, did not identify itself, or is in a low-power mode"));
    case 2:
        return tq::localized(QStringLiteral("a S.M.A.R.T. command to the disk failed, or its data had a checksum error"));
    case 3:
        return tq::localized(QStringLiteral("the S.M.A.R.T. status says the disk is failing"));
    case 4:
        return tq::localized(QStringLiteral("pre-fail attributes are at or below their thresholds"));
    case 5:
        return tq::localized(QStringLiteral("attributes were at or below their thresholds in the past"));
    case 6:
        return tq::localized(QStringLiteral("the disk's error log has records of errors"));
    case 7:
        return tq::localized(QStringLiteral("the disk's self-test log has records of errors"));
    default:
        return {};
    }
}

// 0x42 becomes "bit 1: ...; bit 6: ...", in the order exitStatusBits returns. The parts are joined
// with semicolons because some of the bit texts contain commas themselves.
QString exitStatusDescription(int status)
{
    const QList<int> bits = exitStatusBits(status);
    if (bits.isEmpty())
        return tq::localized(QStringLiteral("no bit set"));
    QStringList parts;
    for (int bit : bits)
        parts.append(makeLocalizedString("bit %i: %@", bit, exitBitText(bit)));
    return parts.join(QStringLiteral("; "));
}

// A bit set can gain a bit while its number shrinks: from 0x04 to 0x02, bit 1 is new although the
// value is smaller. A new counter that holds bits therefore has to be listed here, or it counts as
// a plain number.
bool isBitSetCounter(const QString &key) { return key == counter::kCriticalWarning || key == kLegacyExitHistoryCounter; }

// Looks at bits 0-7 only: 0x09 gives the names of bits 0 and 3, and a value with nothing but
// higher bits set, such as 0x100, gives an empty list.
QStringList nvmeWarningNames(qint64 bits)
{
    // The position in the table is the bit number, so the order must not change. The entries stay
    // in their source wording here and go through tq::localized only when their bit is set.
    static const char *const names[] = {
        VG_TR_NOOP("available spare below its threshold"), VG_TR_NOOP("temperature above or below a threshold"),
        VG_TR_NOOP("NVM subsystem reliability degraded"),  VG_TR_NOOP("media placed in read-only mode"),
        VG_TR_NOOP("volatile memory backup failed"),       VG_TR_NOOP("persistent memory region read-only or unreliable"),
    };
    QStringList out;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(bits & (qint64(1) << bit)))
            continue;
        // The limit of 6 is the table's length and keeps bits 6 and 7 from reading past its end;
        // it has to grow along with the table. 0x40 comes out as "bit 6".
        out.append(bit < 6 ? tq::localized(QString::fromLatin1(names[bit])) : makeLocalizedString("bit %i", bit));
    }
    return out;
}

// Goes by the parsed WHEN_FAILED state and does not compare value with threshold again. The rows
// are copies, so the caller may keep them after the reading is gone.
QList<AtaAttributeRow> DriveReading::failingNow() const
{
    QList<AtaAttributeRow> rows;
    for (const AtaAttributeRow &row : attributes)
        if (row.whenFailed == AtaAttributeRow::Failed::Now)
            rows.append(row);
    return rows;
}

QString attributeText(const AtaAttributeRow &row)
{
    // A missing number is shown as "---", as in the drive tool's own table, so that it can't be
    // taken for a real 0.
    auto number = [](const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("---"); };
    return makeLocalizedString("%i %@ (value %@, threshold %@)", row.id, row.name, number(row.value), number(row.threshold));
}

QString counterText(const QString &key)
{
    if (key == counter::kReallocated)
        return tq::localized(QStringLiteral("reallocated sectors (ATA 5)"));
    if (key == counter::kReportedUncorrectable)
        return tq::localized(QStringLiteral("reported uncorrectable errors (ATA 187)"));
    if (key == counter::kCommandTimeout)
        return tq::localized(QStringLiteral("command timeouts (ATA 188)"));
    if (key == counter::kCurrentPending)
        return tq::localized(QStringLiteral("pending sectors (ATA 197)"));
    if (key == counter::kOfflineUncorrectable)
        return tq::localized(QStringLiteral("offline uncorrectable sectors (ATA 198)"));
    if (key == counter::kMediaErrors)
        return tq::localized(QStringLiteral("media and data integrity errors (NVMe)"));
    if (key == counter::kCriticalWarning)
        return tq::localized(QStringLiteral("critical warning (NVMe)"));
    if (key == counter::kSpareLow)
        return tq::localized(QStringLiteral("available spare below its threshold (NVMe)"));
    if (key == counter::kWearLevel)
        return tq::localized(QStringLiteral("percentage used (NVMe)"));
    if (key == counter::kAtaErrors)
        return tq::localized(QStringLiteral("errors in the drive's error log (ATA error count)"));
    if (key == counter::kSelftestErrors)
        return tq::localized(QStringLiteral("failed self-tests in the drive's log"));
    if (key == counter::kFailedInThePast)
        return tq::localized(QStringLiteral("attributes that were at or below their thresholds in the past"));
    if (key == counter::kNvmeErrorLog)
        return tq::localized(QStringLiteral("error information log entries (NVMe)"));
    if (key == counter::kGrownDefects)
        return tq::localized(QStringLiteral("elements in the grown defect list (SCSI)"));
    if (key == counter::kScsiUncorrected)
        return tq::localized(QStringLiteral("uncorrected errors (SCSI error counter log)"));
    if (key == kLegacyExitHistoryCounter)
        return tq::localized(QStringLiteral("drive tool findings"));
    // A key without a branch above is shown as it is, so a new counter needs its text added here
    // to be readable.
    return key;
}

QString counterValueText(const QString &key, qint64 value)
{
    if (key == counter::kCriticalWarning) {
        const QStringList names = nvmeWarningNames(value);
        // 0x05 becomes "0x05 (...)" with the names of bits 0 and 2 in the parentheses; 0 is just
        // "0x00". The cast to long matches the %lx in the format.
        return names.isEmpty() ? makeString("0x%02lx", long(value)) : makeString("0x%02lx (%@)", long(value), names.join(QStringLiteral(", ")));
    }
    if (key == kLegacyExitHistoryCounter) {
        QStringList parts;
        // The mask leaves the eight bits an exit status has before the value is narrowed to int.
        // Unlike exitStatusDescription, the texts carry no "bit N:" in front.
        for (int bit : exitStatusBits(int(value & 0xFF)))
            parts.append(exitBitText(bit));
        return parts.isEmpty() ? tq::localized(QStringLiteral("none")) : parts.join(QStringLiteral("; "));
    }
    if (key == counter::kSpareLow)
        return value > 0 ? tq::localized(QStringLiteral("below")) : tq::localized(QStringLiteral("above"));
    // The value is the derived level 0, 1 or 2, not the percentage itself: a raw 80 passed in here
    // would read "100 % or more".
    if (key == counter::kWearLevel)
        return value >= 2 ? tq::localized(QStringLiteral("100 % or more")) : value == 1 ? tq::localized(QStringLiteral("80 % or more"))
                                                                                        : tq::localized(QStringLiteral("below 80 %"));
    return QString::number(value);
}

} // namespace parsers
