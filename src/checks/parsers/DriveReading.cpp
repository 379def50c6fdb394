#include "checks/parsers/DriveReading.h"

#include "checks/parsers/ParseText.h"
#include "checks/parsers/SelfTest.h"
#include "support/Format.h"

#include <QRegularExpression>

#include <limits>

namespace parsers {

namespace {

constexpr qint64 kSaturated = std::numeric_limits<qint64>::max();

qint64 saturatingAdd(qint64 a, qint64 b) { return a > kSaturated - b ? kSaturated : a + b; }

// Decimal digits, optionally grouped by ',' (smartctl's own grouping) or, in a locale that
// groups otherwise, '.', '\'', blanks and U+FFFD (a non-ASCII separator read as ASCII).
std::optional<qint64> decimalValue(QStringView text)
{
    qint64 value = 0;
    bool digits = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            const qint64 digit = c.unicode() - u'0';
            value = value > (kSaturated - digit) / 10 ? kSaturated : value * 10 + digit;
            digits = true;
        } else if (c == u',' || c == u'.' || c == u'\'' || c == u' ' || c == QChar(0x00A0) || c == QChar(QChar::ReplacementCharacter)) {
            if (!digits)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return value;
}

std::optional<qint64> hexValue(QStringView text)
{
    if (!text.startsWith(u"0x") || text.size() < 3)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text.sliced(2)) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        value = value > (kSaturated - digit) / 16 ? kSaturated : value * 16 + digit;
    }
    return value;
}

// The value of an NVMe health-log field: "0x04", "100%", "1,234", "2.888" (a locale's
// grouping), "1,234,567 [632 GB]".
std::optional<qint64> nvmeValue(QStringView text)
{
    const qsizetype bracket = text.indexOf(u'[');
    if (bracket >= 0)
        text = text.first(bracket);
    text = text.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    if (const auto hex = hexValue(text))
        return hex;
    return decimalValue(text.trimmed());
}

// The word index of RAW_VALUE in the attribute table's header: 9 in the usual layout, 8 in the
// old one without UPDATED, 7 in the "-f brief" layout.
qsizetype rawColumn(QStringView headerLine)
{
    const QList<QStringView> words = blankWords(headerLine);
    for (qsizetype i = 0; i < words.size(); ++i)
        if (words[i] == u"RAW_VALUE")
            return i;
    return -1;
}

std::optional<int> tableNumber(const QList<QStringView> &words, qsizetype index)
{
    if (index >= words.size())
        return std::nullopt;
    bool ok = false;
    const int value = words[index].toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void readAttributeRow(int id, const QList<QStringView> &words, qsizetype column, DriveReading &reading)
{
    AtaAttributeRow row;
    row.id = id;
    row.name = words.size() > 1 ? words[1].toString() : QString();
    row.value = tableNumber(words, 3);
    row.worst = tableNumber(words, 4);
    row.threshold = tableNumber(words, 5);
    if (column > 0 && column < words.size()) {
        QList<QStringView> raw = words.sliced(column);
        for (qsizetype i = 0; i < raw.size(); ++i)
            if (raw[i].startsWith(u'(')) {
                raw = raw.first(i);
                break;
            }
        if (raw.size() == 1)
            row.raw = counterRawValue(raw.first());
    }
    if (id == 9 && row.name == u"Power_On_Hours" && row.raw && !reading.powerOnHours)
        reading.powerOnHours = row.raw;
    reading.attributes.append(row);
}

void readAtaTable(QStringView output, DriveReading &reading)
{
    static const QMap<int, QString> watched = {{5, counter::kReallocated},
                                               {187, counter::kReportedUncorrectable},
                                               {188, counter::kCommandTimeout},
                                               {197, counter::kCurrentPending},
                                               {198, counter::kOfflineUncorrectable}};
    const QList<QStringView> lines = outputLines(output);
    qsizetype column = -1;
    for (const QStringView line : lines) {
        if (column < 0) {
            if (line.contains(u"ATTRIBUTE_NAME"))
                column = rawColumn(line);
            continue;
        }
        const QList<QStringView> words = blankWords(line);
        bool isNumber = false;
        const int id = words.isEmpty() ? 0 : words.first().toInt(&isNumber);
        if (!isNumber || id <= 0 || id > 255)
            break; // the blank line or the flag legend after the table
        readAttributeRow(id, words, column, reading);
        const QString key = watched.value(id);
        if (key.isEmpty() || reading.counters.contains(key))
            continue;
        if (words.size() <= column) {
            reading.oddValues.append(makeString("%@: %@", key, line.trimmed().toString()));
            continue;
        }
        QStringList rawWords;
        for (qsizetype i = column; i < words.size(); ++i)
            rawWords.append(words[i].toString());
        const QString raw = rawWords.join(u' ');
        if (const auto value = counterRawValue(raw))
            reading.counters.insert(key, *value);
        else
            reading.oddValues.append(makeString("%@: %@", key, raw));
    }
}

// Every numeric field of the health log section, in order.
void readNvmeFields(QStringView output, DriveReading &reading)
{
    const qsizetype at = output.indexOf(u"SMART/Health Information");
    if (at < 0)
        return;
    bool started = false;
    for (const QStringView line : outputLines(output.sliced(at))) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) {
            if (started && line.trimmed().isEmpty())
                break; // the end of the section
            continue;
        }
        started = true;
        const QString field = line.first(colon).trimmed().toString();
        QString text = line.sliced(colon + 1).toString();
        text.remove(QStringLiteral("Celsius"));
        if (const auto value = nvmeValue(text)) {
            reading.nvmeFields.append({field, *value});
            if (field == u"Power On Hours" && !reading.powerOnHours)
                reading.powerOnHours = value;
        }
    }
}

void readNvmeLog(QStringView output, DriveReading &reading)
{
    readNvmeFields(output, reading);
    std::optional<qint64> spare, threshold;
    for (const QStringView line : outputLines(output)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QStringView field = line.first(colon).trimmed();
        const QStringView text = line.sliced(colon + 1);
        auto take = [&](const QString &key) {
            if (reading.counters.contains(key))
                return;
            if (const auto value = nvmeValue(text))
                reading.counters.insert(key, *value);
            else
                reading.oddValues.append(makeString("%@: %@", key, text.trimmed().toString()));
        };
        if (field == u"Critical Warning") {
            take(counter::kCriticalWarning);
        } else if (field == u"Media and Data Integrity Errors") {
            take(counter::kMediaErrors);
        } else if (field == u"Available Spare" && !spare) {
            spare = nvmeValue(text);
        } else if (field == u"Available Spare Threshold" && !threshold) {
            threshold = nvmeValue(text);
        } else if (field == u"Percentage Used" && !reading.counters.contains(counter::kWearLevel)) {
            if (const auto used = nvmeValue(text))
                reading.counters.insert(counter::kWearLevel, *used >= 100 ? 2 : *used >= 80 ? 1 : 0);
            else
                reading.oddValues.append(makeString("%@: %@", counter::kWearLevel, text.trimmed().toString()));
        }
    }
    if (spare && threshold)
        reading.counters.insert(counter::kSpareLow, *spare < *threshold ? 1 : 0);
}

// The newest self-test's outcome and the power-on hours it ran at: the word after the
// "Remaining" percentage in an ATA log, the first plain number after the entry number in an
// NVMe log.
void readNewestSelftest(QStringView output, DriveReading &reading)
{
    const SelfTestLog log = parseSelfTestLog(output);
    if (!log.verdict)
        return;
    reading.selftestVerdict = int(*log.verdict);
    const QList<QStringView> words = blankWords(log.firstEntry);
    const bool ata = log.firstEntry.startsWith(u"# ");
    bool afterPercent = !ata;
    for (qsizetype i = ata ? 2 : 1; i < words.size(); ++i) {
        if (!afterPercent) {
            afterPercent = words[i].endsWith(u'%');
            continue;
        }
        bool plain = !words[i].isEmpty();
        for (const QChar c : words[i])
            plain = plain && c >= u'0' && c <= u'9';
        if (plain) {
            reading.selftestPowerOnHours = decimalValue(words[i]);
            return;
        }
    }
}

QString valueAfter(QStringView line, QStringView field)
{
    return line.sliced(field.size()).trimmed().toString();
}

} // namespace

QList<int> exitStatusBits(int status)
{
    QList<int> bits;
    for (int bit = 0; bit < 8; ++bit)
        if (status & (1 << bit))
            bits.append(bit);
    return bits;
}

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

bool isBitSetCounter(const QString &key) { return key == counter::kCriticalWarning || key == counter::kExitHistory; }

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
    if (key == counter::kExitHistory)
        return tq::localized(QStringLiteral("drive tool findings"));
    return key;
}

QString counterValueText(const QString &key, qint64 value)
{
    if (key == counter::kCriticalWarning)
        return makeString("0x%02lx", long(value));
    if (key == counter::kExitHistory) {
        QStringList parts;
        for (int bit : exitStatusBits(int(value & 0xFF)))
            parts.append(exitBitText(bit));
        return parts.isEmpty() ? tq::localized(QStringLiteral("none")) : parts.join(QStringLiteral("; "));
    }
    if (key == counter::kSpareLow)
        return value > 0 ? tq::localized(QStringLiteral("below")) : tq::localized(QStringLiteral("above"));
    if (key == counter::kWearLevel)
        return value >= 2 ? tq::localized(QStringLiteral("100 % or more")) : value == 1 ? tq::localized(QStringLiteral("80 % or more"))
                                                                                        : tq::localized(QStringLiteral("below 80 %"));
    return QString::number(value);
}

std::optional<qint64> counterRawValue(QStringView raw)
{
    // "53045 (0 5)", "35 (Min/Max 18/46)": what is in parentheses is a detail.
    const qsizetype open = raw.indexOf(u'(');
    if (open >= 0)
        raw = raw.first(open);
    const QList<QStringView> words = blankWords(raw);
    if (words.isEmpty())
        return std::nullopt;
    // "0 0 0": some drive databases show a counter in parts; their sum grows with any of them.
    qint64 sum = 0;
    for (const QStringView word : words) {
        auto value = hexValue(word);
        if (!value) {
            bool plain = !word.isEmpty();
            for (const QChar c : word)
                plain = plain && ((c >= u'0' && c <= u'9') || c == u',');
            if (plain)
                value = decimalValue(word);
        }
        if (!value)
            return std::nullopt;
        sum = saturatingAdd(sum, *value);
    }
    return sum;
}

QString noSmartAccessLine(QStringView output)
{
    for (const QStringView line : outputLines(output))
        for (const QStringView marker : {QStringView(u"Unable to detect device type"), QStringView(u"Unknown USB bridge")})
            if (line.contains(marker, Qt::CaseInsensitive))
                return line.trimmed().toString();
    return QString();
}

DriveReading parseDriveReading(QStringView output)
{
    DriveReading reading;
    static const QRegularExpression asleep(QStringLiteral("Device is in ([A-Z_]+)(?: \\(OS\\))? mode"));
    if (const QRegularExpressionMatch m = asleep.match(output); m.hasMatch())
        reading.asleepMode = m.captured(1);
    for (const QStringView line : outputLines(output)) {
        if (reading.serial.isEmpty() && line.startsWith(u"Serial Number:"))
            reading.serial = valueAfter(line, u"Serial Number:");
        else if (reading.serial.isEmpty() && line.startsWith(u"Serial number:"))
            reading.serial = valueAfter(line, u"Serial number:");
        else if (reading.model.isEmpty() && line.startsWith(u"Device Model:"))
            reading.model = valueAfter(line, u"Device Model:");
        else if (reading.model.isEmpty() && line.startsWith(u"Model Number:"))
            reading.model = valueAfter(line, u"Model Number:");
        else if (reading.model.isEmpty() && line.startsWith(u"Product:"))
            reading.model = valueAfter(line, u"Product:");
        else if (!reading.healthPassed && line.startsWith(u"SMART overall-health self-assessment test result:"))
            reading.healthPassed = line.contains(u"PASSED");
        else if (!reading.healthPassed && line.startsWith(u"SMART Health Status:"))
            reading.healthPassed = line.contains(u"OK");
    }
    if (output.contains(u"NVMe Log"))
        readNvmeLog(output, reading);
    else
        readAtaTable(output, reading);
    readNewestSelftest(output, reading);
    return reading;
}

void addExitHistory(DriveReading &reading, int exitStatus)
{
    // Bits 5-7 say something about the past; they only count where the answer is usable.
    if ((exitStatus & kExitUnusableBits) == 0 && reading.hasData())
        reading.counters.insert(counter::kExitHistory, exitStatus & kExitHistoryBits);
}

} // namespace parsers
