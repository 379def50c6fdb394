/*
 * Turns the text of one smartctl run into a DriveReading for ATA, SCSI and NVMe drives.
 * parseDriveReading() takes the sleep mode and the identity lines first, then sends the text down
 * the NVMe path or the ATA path, which also covers SCSI, and reads the self-test log last. The
 * helpers all write into the same DriveReading, and many fields are filled only while still empty,
 * so the order of calls and lines decides which value stays. A watched counter that is present but
 * unreadable goes to oddValues and is not taken for 0. Numbers too large for qint64 stop at its
 * maximum.
 */
#include "checks/parsers/DriveReading.h"

#include "checks/parsers/ParseText.h"
#include "checks/parsers/SelfTest.h"
#include "support/Format.h"

#include <QRegularExpression>

#include <limits>

namespace parsers {

namespace {

// Values stop here and do not wrap round, so a huge counter never turns negative.
constexpr qint64 kSaturated = std::numeric_limits<qint64>::max();

// Compares before adding, because the sum itself could overflow. Expects b not to be negative,
// which holds for the values parsed here.
qint64 saturatingAdd(qint64 a, qint64 b) { return a > kSaturated - b ? kSaturated : a + b; }

// Decimal digits, optionally grouped by ',' (smartctl's own grouping) or, in a locale that
// groups otherwise, '.', '\'', blanks and U+FFFD (a non-ASCII separator read as ASCII).
std::optional<qint64> decimalValue(QStringView text)
{
    // Separators are skipped after the first digit without looking at the size of the groups:
    // "1,234" and "1 234" both give 1234, while ",5" gives nothing. A decimal point is therefore
    // lost too: "4260.902" would become 4260902.
    qint64 value = 0;
    bool digits = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            const qint64 digit = c.unicode() - u'0';
            // The test comes before the multiplication, which could overflow. 9223372036854775807
            // is still read exactly, one more saturates, and a saturated value stays so whatever
            // digits follow.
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

// Needs a lower-case "0x" and at least one digit, and gives nothing at the first other character,
// so that callers can try the word as decimal next.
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
    // The size in brackets is cut off first: "1,234,567 [632 GB]" gives 1234567, where the bracket
    // would otherwise make the whole value unreadable.
    const qsizetype bracket = text.indexOf(u'[');
    if (bracket >= 0)
        text = text.first(bracket);
    text = text.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    // Hexadecimal comes first, since decimalValue() gives up at the "x" of "0x04".
    if (const auto hex = hexValue(text))
        return hex;
    return decimalValue(text.trimmed());
}

// The columns of the attribute table's header by word index: the usual layout (ID#
// ATTRIBUTE_NAME FLAG VALUE WORST THRESH TYPE UPDATED WHEN_FAILED RAW_VALUE), the old one without
// UPDATED, and "-f brief" (ID# ATTRIBUTE_NAME FLAGS VALUE WORST THRESH FAIL RAW_VALUE).
struct TableColumns {
    // -1 stands for a column the header does not name. The flags start at 2, their place in the
    // layouts above, because the other positions in a row are worked out from them.
    qsizetype flags = 2, type = -1, failed = -1, raw = -1;
};

// The usual header gives flags 2, type 6, failed 8 and raw 9; the brief one gives flags 2, failed
// 6 and raw 7 and leaves type at -1.
TableColumns tableColumns(QStringView headerLine)
{
    TableColumns columns;
    const QList<QStringView> words = blankWords(headerLine);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == u"FLAG" || words[i] == u"FLAGS")
            columns.flags = i;
        else if (words[i] == u"TYPE")
            columns.type = i;
        else if (words[i] == u"WHEN_FAILED" || words[i] == u"FAIL")
            columns.failed = i;
        else if (words[i] == u"RAW_VALUE")
            columns.raw = i;
    }
    return columns;
}

// "0x0033", or the letters of "-f brief" and of smartctl 5.3x ("PO--CK", "-O---M", "------").
bool isFlagsWord(QStringView word)
{
    if (word.size() == 6 && word.startsWith(u"0x"))
        return true;
    if (word.size() != 6)
        return false;
    for (const QChar c : word)
        if (c != u'-' && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

// Nothing for a position outside the row or a word that is not a number, so short rows need no
// test of their own at the caller.
std::optional<int> tableNumber(const QList<QStringView> &words, qsizetype index)
{
    if (index < 0 || index >= words.size())
        return std::nullopt;
    bool ok = false;
    const int value = words[index].toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// One row; the words from its raw value on in *rawWords (empty when the row is cut short).
// A name with blanks ("240 Head flying hours 0x0001 ...", smartctl 5.x) shifts every later
// column by as many words.
AtaAttributeRow readAttributeRow(int id, const QList<QStringView> &words, const TableColumns &columns, QList<QStringView> *rawWords)
{
    AtaAttributeRow row;
    row.id = id;
    qsizetype flags = columns.flags;
    // Looks for the flags from their expected place on. In "240 Head flying hours 0x0001" they are
    // word 4 and not 2, so the shift is 2, the name is words 1 to 3, and a raw value expected at 9
    // is taken from 11. When no word looks like flags, the shift is 0.
    for (qsizetype i = columns.flags; i < words.size(); ++i)
        if (isFlagsWord(words[i])) {
            flags = i;
            break;
        }
    const qsizetype shift = flags - columns.flags;
    QStringList name;
    for (qsizetype i = 1; i < qMin(flags, words.size()); ++i)
        name.append(words[i].toString());
    row.name = name.join(u' ');
    // These three follow the flags directly in every layout, so they are counted from the flags
    // and need no header position.
    row.value = tableNumber(words, flags + 1);
    row.worst = tableNumber(words, flags + 2);
    row.threshold = tableNumber(words, flags + 3);
    // Without a TYPE column the letters of the flags tell it, by a leading "P". Hexadecimal flags
    // without that column leave prefail untouched.
    if (columns.type >= 0 && columns.type + shift < words.size())
        row.prefail = words[columns.type + shift] == u"Pre-fail";
    else if (flags < words.size() && !words[flags].startsWith(u"0x"))
        row.prefail = words[flags].startsWith(u'P');
    // Each state has two spellings, the longer one and that of the brief layout. Any other word
    // leaves whenFailed at its default.
    if (columns.failed >= 0 && columns.failed + shift < words.size()) {
        const QStringView failed = words[columns.failed + shift];
        if (failed == u"FAILING_NOW" || failed == u"NOW")
            row.whenFailed = AtaAttributeRow::Failed::Now;
        else if (failed == u"In_the_past" || failed == u"Past")
            row.whenFailed = AtaAttributeRow::Failed::InThePast;
    }
    // The caller hands in the same list for each row, so the words of the row before must go even
    // when this row has no raw value.
    rawWords->clear();
    const qsizetype raw = columns.raw + shift;
    if (columns.raw > 0 && raw < words.size()) {
        *rawWords = words.sliced(raw);
        // A copy is cut at the parenthesis while rawWords keeps everything: "35 (Min/Max 18/46)"
        // gives raw 35. A value in several parts, such as "0 0 0", leaves row.raw unset here;
        // readAtaTable() adds up the parts for its counters.
        QList<QStringView> number = *rawWords;
        for (qsizetype i = 0; i < number.size(); ++i)
            if (number[i].startsWith(u'(')) {
                number = number.first(i);
                break;
            }
        if (number.size() == 1)
            row.raw = counterRawValue(number.first());
    }
    return row;
}

// "ATA Error Count: 5 (device log contains only the most recent five errors)", "Device Error
// Count: 327" (the extended log of "-x"), or "No Errors Logged" under either log's title.
void readAtaErrorLog(const QList<QStringView> &lines, DriveReading &reading)
{
    // "No Errors Logged" means zero errors only below the title of one of the error logs.
    bool inErrorLog = false;
    for (const QStringView line : lines) {
        for (const QStringView field : {QStringView(u"ATA Error Count:"), QStringView(u"Device Error Count:")})
            if (line.startsWith(field)) {
                const QList<QStringView> words = blankWords(line.sliced(field.size()));
                // Takes the first word after the title, "5" in "5 (device log contains ...". When
                // it is not a number the search goes on, so the other log's count can still be
                // used.
                if (const auto count = words.isEmpty() ? std::nullopt : decimalValue(words.first())) {
                    reading.counters.insert(counter::kAtaErrors, *count);
                    return;
                }
            }
        if (line.startsWith(u"SMART Error Log Version") || line.startsWith(u"SMART Extended Comprehensive Error Log Version"))
            inErrorLog = true;
        else if (inErrorLog && line.trimmed() == u"No Errors Logged") {
            // An entry of 0 says that the log was read and is empty; without any entry the count
            // is unknown.
            reading.counters.insert(counter::kAtaErrors, 0);
            return;
        }
    }
}

// SAS and other SCSI drives:
//
//   Elements in grown defect list: 5
//   Error counter log:
//              Errors Corrected by           Total   Correction     Gigabytes    Total
//                  ECC          rereads/    errors   algorithm      processed    uncorrected
//              fast | delayed   rewrites  corrected  invocations   [10^9 bytes]  errors
//   read:   817967014     7436         0  817974450   817974452       4260.902           2
//   write:         0        0         2         2          3      16814.009           1
void readScsiCounters(const QList<QStringView> &lines, DriveReading &reading)
{
    bool inCounterLog = false;
    // Adds up the last column of the read, write and verify rows; the example above gives 2 + 1 =
    // 3. It stays empty until a row was readable, so a drive without this table gets no counter.
    std::optional<qint64> uncorrected;
    for (const QStringView line : lines) {
        static const QString defects = QStringLiteral("Elements in grown defect list:");
        if (line.startsWith(defects) && !reading.counters.contains(counter::kGrownDefects)) {
            if (const auto count = decimalValue(line.sliced(defects.size()).trimmed()))
                reading.counters.insert(counter::kGrownDefects, *count);
            else
                reading.oddValues.append(makeString("%@: %@", counter::kGrownDefects, line.sliced(defects.size()).trimmed().toString()));
            continue;
        }
        if (line.startsWith(u"Error counter log:")) {
            inCounterLog = true;
            continue;
        }
        if (!inCounterLog)
            continue;
        const QList<QStringView> words = blankWords(line);
        // A blank line ends the table only after a value was found; one between the title and the
        // rows is passed over.
        if (words.isEmpty()) {
            if (uncorrected)
                break; // the end of the table
            continue;
        }
        if (words.first() != u"read:" && words.first() != u"write:" && words.first() != u"verify:")
            continue;
        // A row is its name and seven columns. With any other number of words the last one need
        // not be the uncorrected errors, so the line is kept as odd.
        if (words.size() != 8) {
            reading.oddValues.append(makeString("%@: %@", counter::kScsiUncorrected, line.trimmed().toString()));
            continue;
        }
        if (const auto value = decimalValue(words.last()))
            uncorrected = saturatingAdd(uncorrected.value_or(0), *value);
    }
    if (uncorrected)
        reading.counters.insert(counter::kScsiUncorrected, *uncorrected);
}

void readAtaTable(QStringView output, DriveReading &reading)
{
    // The attributes that become counters, by id. Other rows still go to reading.attributes.
    static const QMap<int, QString> watched = {{5, counter::kReallocated},
                                               {187, counter::kReportedUncorrectable},
                                               {188, counter::kCommandTimeout},
                                               {197, counter::kCurrentPending},
                                               {198, counter::kOfflineUncorrectable}};
    const QList<QStringView> lines = outputLines(output);
    std::optional<TableColumns> columns;
    int failedInThePast = 0;
    QList<QStringView> rawWords;
    for (const QStringView line : lines) {
        // Nothing is taken for a row before the header was seen, since the header gives the column
        // positions.
        if (!columns) {
            if (line.contains(u"ATTRIBUTE_NAME"))
                columns = tableColumns(line);
            continue;
        }
        const QList<QStringView> words = blankWords(line);
        bool isNumber = false;
        const int id = words.isEmpty() ? 0 : words.first().toInt(&isNumber);
        // Ends this loop only; the error log and SCSI readers below go through all the lines
        // again.
        if (!isNumber || id <= 0 || id > 255)
            break; // the blank line or the flag legend after the table
        const AtaAttributeRow row = readAttributeRow(id, words, *columns, &rawWords);
        reading.attributes.append(row);
        if (row.whenFailed == AtaAttributeRow::Failed::InThePast)
            ++failedInThePast;
        // The attribute's name goes along because it tells the unit of the raw value.
        if (id == 9 && !reading.powerOnHours && !rawWords.isEmpty()) {
            QStringList raw;
            for (const QStringView word : rawWords)
                raw.append(word.toString());
            reading.powerOnHours = powerOnHoursOf(row.name, raw.join(u' '));
        }
        // An id that is not watched gives an empty key. For a repeated id the first readable row
        // stays.
        const QString key = watched.value(id);
        if (key.isEmpty() || reading.counters.contains(key))
            continue;
        // The row was cut off before its raw value; the whole line is kept as odd so that the
        // counter does not silently drop out.
        if (rawWords.isEmpty()) {
            reading.oddValues.append(makeString("%@: %@", key, line.trimmed().toString()));
            continue;
        }
        QStringList raw;
        for (const QStringView word : rawWords)
            raw.append(word.toString());
        const QString rawText = raw.join(u' ');
        if (const auto value = counterRawValue(rawText))
            reading.counters.insert(key, *value);
        else
            reading.oddValues.append(makeString("%@: %@", key, rawText));
    }
    // Zero is recorded only when the table had at least one row, so a missing table does not look
    // like one without past failures.
    if (columns && !reading.attributes.isEmpty())
        reading.counters.insert(counter::kFailedInThePast, failedInThePast);
    // Both readers run on any text that is not NVMe. Each looks for its own titles and adds
    // nothing when they are not there.
    readAtaErrorLog(lines, reading);
    readScsiCounters(lines, reading);
    // Only when attribute 9 gave no hours. The minutes are dropped: "69502:43" gives 69502.
    if (!reading.powerOnHours) {
        // SCSI: "Accumulated power on time, hours:minutes 69502:43"
        static const QRegularExpression scsiPowerOn(QStringLiteral("^Accumulated power on time, hours:minutes\\s+(\\d+):\\d+"));
        for (const QStringView line : lines)
            if (const QRegularExpressionMatch m = scsiPowerOn.match(line); m.hasMatch()) {
                reading.powerOnHours = m.captured(1).toLongLong();
                break;
            }
    }
}

// Every numeric field of the health log section, in order.
void readNvmeFields(QStringView output, DriveReading &reading)
{
    const qsizetype at = output.indexOf(u"SMART/Health Information");
    if (at < 0)
        return;
    // Set by the first line with a field, so a blank line straight after the section's title does
    // not end the section.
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
        // nvmeValue() would refuse the letters of the unit; without them "35 Celsius" is read as
        // 35.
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
    // The two spare values are only collected in the loop and compared after it, so the order of
    // their lines does not matter.
    std::optional<qint64> spare, threshold;
    for (const QStringView line : outputLines(output)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QStringView field = line.first(colon).trimmed();
        const QStringView text = line.sliced(colon + 1);
        // The first readable value of a field stays. One that cannot be read is kept as text, and
        // a later line may still supply the counter.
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
        } else if (field == u"Error Information Log Entries") {
            take(counter::kNvmeErrorLog);
        } else if (field == u"Available Spare" && !spare) {
            spare = nvmeValue(text);
        } else if (field == u"Available Spare Threshold" && !threshold) {
            threshold = nvmeValue(text);
        } else if (field == u"Percentage Used" && !reading.counters.contains(counter::kWearLevel)) {
            // Stores a grade and not the percentage: 79 gives 0, 80 and 99 give 1, 100 and above
            // give 2.
            if (const auto used = nvmeValue(text))
                reading.counters.insert(counter::kWearLevel, *used >= 100 ? 2 : *used >= 80 ? 1 : 0);
            else
                reading.oddValues.append(makeString("%@: %@", counter::kWearLevel, text.trimmed().toString()));
        }
    }
    // Without both values there is no entry. The spare must be below its threshold: 10 against 10
    // gives 0, 9 against 10 gives 1.
    if (spare && threshold)
        reading.counters.insert(counter::kSpareLow, *spare < *threshold ? 1 : 0);
}

// The newest self-test's outcome and the power-on hours it ran at: the word after the
// "Remaining" percentage in an ATA log, the first plain number after the entry number in an
// NVMe log.
void readNewestSelftest(QStringView output, DriveReading &reading)
{
    const SelfTestLog log = parseSelfTestLog(output);
    // Recorded before the verdict is tested, because the log may give a count without a verdict.
    if (log.failedEntries)
        reading.counters.insert(counter::kSelftestErrors, *log.failedEntries);
    if (!log.verdict)
        return;
    reading.selftestVerdict = int(*log.verdict);
    const QList<QStringView> words = blankWords(log.firstEntry);
    // An ATA entry starts with the two words "#" and "1", an NVMe entry with its number alone,
    // hence the start at 2 or 1. In "# 1 Short offline Completed without error 00% 1234 -" the
    // words up to "00%" are passed over and 1234 is taken.
    const bool ata = log.firstEntry.startsWith(u"# ");
    bool afterPercent = !ata;
    for (qsizetype i = ata ? 2 : 1; i < words.size(); ++i) {
        if (!afterPercent) {
            afterPercent = words[i].endsWith(u'%');
            continue;
        }
        bool plain = !words[i].isEmpty();
        // Digits only, so that a word with separators or a "0x" prefix is not taken for the hours.
        for (const QChar c : words[i])
            plain = plain && c >= u'0' && c <= u'9';
        if (plain) {
            reading.selftestPowerOnHours = decimalValue(words[i]);
            return;
        }
    }
}

// The line must start with the field, as the callers have tested; otherwise the cut falls in the
// wrong place or beyond the end.
QString valueAfter(QStringView line, QStringView field)
{
    return line.sliced(field.size()).trimmed().toString();
}

} // namespace

std::optional<qint64> powerOnHoursOf(QStringView name, QStringView raw)
{
    // "7963h+07m+54.620s", "1335h+10m+34s", "701 h + 42 m", "27 h + 13 m": hours first whatever
    // the attribute's unit, smartctl has converted it.
    static const QRegularExpression hoursFirst(QStringLiteral("^(\\d+)\\s*h(\\s*\\+\\s*\\d+\\s*m(\\s*\\+\\s*[\\d.]+\\s*s)?)?\\s*$"));
    const QStringView text = raw.trimmed();
    if (const QRegularExpressionMatch m = hoursFirst.match(text); m.hasMatch())
        return m.captured(1).toLongLong();
    // What is in parentheses is cut off: "53045 (0 5)" gives 53045.
    const qsizetype open = text.indexOf(u'(');
    const auto value = decimalValue((open >= 0 ? text.first(open) : text).trimmed());
    if (!value)
        return std::nullopt;
    // The name tells the unit, and the division drops the part of an hour: 250 half minutes give 2
    // hours, as do 7200 seconds.
    if (name.startsWith(u"Power_On_Half_Minutes"))
        return *value / 120;
    if (name.startsWith(u"Power_On_Minutes"))
        return *value / 60;
    if (name.startsWith(u"Power_On_Seconds"))
        return *value / 3600;
    if (name.startsWith(u"Power_On_Hours"))
        return value;
    // A plain number under an unknown name has no known unit, so no hours are better than wrong
    // ones.
    return std::nullopt;
}

std::optional<qint64> counterRawValue(QStringView raw)
{
    // "53045 (0 5)", "35 (Min/Max 18/46)": what is in parentheses is a detail.
    const qsizetype open = raw.indexOf(u'(');
    if (open >= 0)
        raw = raw.first(open);
    const QList<QStringView> words = blankWords(raw);
    // Nothing is left when the text is empty or starts with the parenthesis; that is no value, not
    // 0.
    if (words.isEmpty())
        return std::nullopt;
    // "0 0 0": some drive databases show a counter in parts; their sum grows with any of them.
    qint64 sum = 0;
    for (const QStringView word : words) {
        auto value = hexValue(word);
        if (!value) {
            // Stricter than decimalValue(), which also skips dots: "1.5" would become 15. Here
            // only digits and commas pass.
            bool plain = !word.isEmpty();
            for (const QChar c : word)
                plain = plain && ((c >= u'0' && c <= u'9') || c == u',');
            if (plain)
                value = decimalValue(word);
        }
        // One unreadable word voids the whole value, since a sum of the remaining parts would look
        // like a real count. readAtaTable() then keeps the text in oddValues.
        if (!value)
            return std::nullopt;
        sum = saturatingAdd(sum, *value);
    }
    return sum;
}

QString noSmartAccessLine(QStringView output)
{
    // The first line with either marker is returned whole, as text to show; an empty string means
    // that neither was found.
    for (const QStringView line : outputLines(output))
        for (const QStringView marker : {QStringView(u"Unable to detect device type"), QStringView(u"Unknown USB bridge")})
            if (line.contains(marker, Qt::CaseInsensitive))
                return line.trimmed().toString();
    return QString();
}

DriveReading parseDriveReading(QStringView output)
{
    DriveReading reading;
    // "Device is in STANDBY mode" gives "STANDBY"; the "(OS)" part is optional. Parsing goes on
    // regardless, so callers ask asleep() before they rely on the other fields, as the temperature
    // check does.
    static const QRegularExpression asleep(QStringLiteral("Device is in ([A-Z_]+)(?: \\(OS\\))? mode"));
    if (const QRegularExpressionMatch m = asleep.match(output); m.hasMatch())
        reading.asleepMode = m.captured(1);
    // One line fills at most one field, and a serial or model once found stays. The titles differ
    // by drive type, down to the capital in "Serial Number:" and "Serial number:". The health line
    // counts as passed with "PASSED" in one wording and with "OK" in the other.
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
    // The mention of an NVMe log decides the path; everything else goes to readAtaTable(),
    // including texts with no table at all.
    if (output.contains(u"NVMe Log"))
        readNvmeLog(output, reading);
    else
        readAtaTable(output, reading);
    // Runs for both paths, because the newest entry's form tells the two kinds of log apart.
    readNewestSelftest(output, reading);
    return reading;
}


} // namespace parsers
