// vigilon-diag attributes | selftest | raid | ioerrors: the checks' parsers on a file, printing
// what the application would store, judge or report.
#include "app/diag/Diag.h"

#include "checks/parsers/BtrfsOutputs.h"
#include "checks/parsers/IoErrorRules.h"
#include "checks/parsers/LogScan.h"
#include "checks/parsers/LvmReport.h"
#include "checks/parsers/Mdstat.h"
#include "checks/parsers/ParseText.h"
#include "checks/parsers/RaidListingParser.h"
#include "checks/parsers/SelfTest.h"
#include "checks/parsers/SmartAttributes.h"
#include "checks/parsers/ZpoolStatus.h"
#include "support/FileIO.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using namespace parsers;

namespace {

// The outputs of smartctl, the RAID listing and /proc/mdstat are kilobytes.
constexpr qint64 kMaxToolOutputBytes = qint64(4) << 20;

// Sets *error only on failure and without the command's name, which each caller puts in front. It
// serves the tool outputs and the disks file; the log of ioerrors() is scanned through a
// descriptor instead and is not held to this limit.
bool readWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    QString why;
    if (!tq::readFileBounded(path, kMaxToolOutputBytes, bytes, &why)) {
        *error = QStringLiteral("cannot read '%1': %2").arg(path, why);
        return false;
    }
    return true;
}

// Takes "--name VALUE" out of args; false when the option is there without a value.
bool takeOption(QStringList &args, const QString &name, QString *value)
{
    // Only the first occurrence is taken. A repeated option stays in args and makes the caller's
    // check for exactly one remaining word fail. From "--disk-name sda out.txt" the value is "sda"
    // and args keeps "out.txt".
    const qsizetype at = args.indexOf(name);
    // An absent option is a success and leaves *value alone, so callers that require it also test
    // for an empty value.
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    *value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

bool takeFlag(QStringList &args, const QString &name)
{
    // Removes every occurrence, so giving the flag twice is the same as giving it once.
    return args.removeAll(name) > 0;
}

QJsonValue optionalNumber(const std::optional<float> &value)
{
    // No value becomes JSON null, which keeps "not known" apart from a real 0.
    return value ? QJsonValue(double(*value)) : QJsonValue();
}

// ---- attributes ----------------------------------------------------------------------------

int attributes(const QStringList &arguments)
{
    QStringList args = arguments;
    QString diskName;
    // The order matters: takeOption() shortens args first, and the size test then counts only what
    // is left, which must be the file.
    if (!takeOption(args, QStringLiteral("--disk-name"), &diskName) || diskName.isEmpty() || args.size() != 1)
        return diagError(QStringLiteral("attributes: give --disk-name NAME and one file of 'smartctl -a' output"));
    QByteArray bytes;
    QString error;
    if (!readWholeFile(args.first(), &bytes, &error))
        return diagError(QStringLiteral("attributes: ") + error);
    const QString output = driveToolText(bytes);
    const AttributeReading reading = parseSmartAttributes(output, diskName);

    QJsonArray values;
    for (const AttributeValue &value : reading.values)
        values.append(QJsonObject{{"name", value.name}, {"kind5", double(value.normalized)}, {"kind6", double(value.raw)}});
    // Names where the values came from; any source other than the two known ones prints "none".
    const char *source = reading.source == AttributeSource::NvmeHealthLog ? "nvme_health_log"
                         : reading.source == AttributeSource::AtaTable  ? "ata_attribute_table"
                                                                         : "none";
    QJsonObject result{{"source", source}, {"found", reading.found()}, {"values", values}};
    // The error report is added only when no attributes were found, so the presence of "report"
    // marks that case.
    if (!reading.found())
        result.insert("report", attributeReportText(QString(), output, reading));
    return printJson(QJsonDocument(result));
}

// ---- selftest ------------------------------------------------------------------------------

int selftest(const QStringList &arguments)
{
    // One file goes through several parsers, each looking for its own part of the text. A log and
    // a capabilities output hold different parts, so fields the file says nothing about can come
    // out as null.
    if (arguments.size() != 1)
        return diagError(QStringLiteral("selftest: give one file of 'smartctl -l selftest' or '-c' output"));
    QByteArray bytes;
    QString error;
    if (!readWholeFile(arguments.first(), &bytes, &error))
        return diagError(QStringLiteral("selftest: ") + error);
    const QString output = driveToolText(bytes);
    const SelfTestLog log = parseSelfTestLog(output);
    const SelfTestProgress progress = parseSelfTestProgress(output);
    // The file is a log or a capabilities output: a running test shows in either.
    const SelfTestState state = selfTestState(output, output);
    const SelfTestStart start = parseSelfTestStart(output);

    // Three outcomes and a fourth case: without a verdict the pointer stays null and is printed as
    // JSON null, while a verdict that is neither passed nor failed prints "other".
    const char *verdict = !log.verdict                          ? nullptr
                          : *log.verdict == SelfTestVerdict::Passed ? "passed"
                          : *log.verdict == SelfTestVerdict::Failed ? "failed"
                                                                    : "other";
    // The newest entry is an earlier test while one runs: say so first.
    const QString test = !state.inProgress      ? QStringLiteral("not running")
                         : state.percentDone    ? QStringLiteral("in progress, %1 % done").arg(*state.percentDone)
                                                : QStringLiteral("in progress");
    // "percent_done" comes from the combined state and "percent_remaining" from the progress
    // parser alone, so neither is computed from the other here. Optional values are null when
    // absent; a 0 in them is a real reading.
    return printJson(QJsonDocument(QJsonObject{
        {"test", test},
        {"first_entry", log.firstEntry.isNull() ? QJsonValue() : QJsonValue(log.firstEntry)},
        {"verdict", verdict ? QJsonValue(verdict) : QJsonValue()},
        {"scheduled_test_failed", log.scheduledTestFailed()},
        {"poll_history_value", optionalNumber(log.pollHistoryValue())},
        {"log_not_supported", log.logNotSupported},
        {"in_progress", state.inProgress},
        {"percent_done", state.percentDone ? QJsonValue(*state.percentDone) : QJsonValue()},
        {"percent_remaining", progress.percentRemaining ? QJsonValue(*progress.percentRemaining) : QJsonValue()},
        {"failed_entries", log.failedEntries ? QJsonValue(*log.failedEntries) : QJsonValue()},
        {"aborted", progress.aborted},
        {"progress_text", state.progressText()},
        {"start", start == SelfTestStart::Started ? "started" : start == SelfTestStart::NotSupported ? "not_supported" : "unexpected"},
    }));
}

// ---- raid ----------------------------------------------------------------------------------

int raid(const QStringList &arguments)
{
    // Tool formats are first turned into RaidSet objects, then written out as listing lines, and
    // parseRaidListing() judges those lines. One set of rules so decides "degraded", "offline" and
    // the problems, whichever tool printed the file.
    QStringList args = arguments;
    const bool warnOnlyForDegraded = takeFlag(args, QStringLiteral("--warn-only-degraded"));
    if (args.size() != 1)
        return diagError(QStringLiteral("raid: give one file: a RAID listing, /proc/mdstat, zpool status, an lvs JSON report, "
                                        "btrfs device stats or btrfs filesystem show"));
    QByteArray bytes;
    QString error;
    if (!readWholeFile(args.first(), &bytes, &error))
        return diagError(QStringLiteral("raid: ") + error);

    QJsonObject result;
    // Which tool printed the file, by its content.
    const QString text = QString::fromUtf8(bytes);
    // Filled for zpool, lvs and btrfs files only. For mdstat and plain listings it stays empty,
    // which later decides where the listing comes from and whether details are added to a set.
    QList<RaidSet> kinds;
    QString format;
    // The first test that matches wins, so the order decides for a text that more than one of them
    // would accept.
    if (looksLikeMdstat(text)) {
        format = QStringLiteral("mdstat");
    } else if (looksLikeZpoolStatus(text)) {
        format = QStringLiteral("zpool-status");
        for (const ZpoolPool &pool : parseZpoolStatus(text))
            kinds.append(zpoolSet(pool));
    } else if (looksLikeLvmReport(text)) {
        format = QStringLiteral("lvs");
        kinds = parseLvmReport(text);
    } else if (looksLikeBtrfsDeviceStats(text)) {
        format = QStringLiteral("btrfs-device-stats");
        BtrfsFacts fs;
        // No uuid is taken from device stats, so all devices in the file go into one set under
        // this fixed text.
        fs.uuid = QStringLiteral("btrfs");
        const QList<BtrfsDeviceStats> stats = parseBtrfsDeviceStats(text);
        // A devid that is not positive is replaced by the position counted from 1: the second
        // entry with devid 0 becomes devid 2. An entry without a device path is marked missing.
        for (qsizetype i = 0; i < stats.size(); ++i)
            fs.devices.append({stats[i].devid > 0 ? stats[i].devid : int(i) + 1, stats[i].device.isEmpty(), QByteArray()});
        fs.deviceStats = bytes;
        kinds.append(btrfsSet(fs));
    } else if (looksLikeBtrfsFilesystemShow(text)) {
        format = QStringLiteral("btrfs-filesystem-show");
        for (const BtrfsShownFilesystem &shown : parseBtrfsFilesystemShow(text)) {
            BtrfsFacts fs;
            fs.uuid = shown.uuid;
            fs.label = shown.label;
            for (const BtrfsShownDevice &d : shown.devices)
                fs.devices.append({d.devid, d.missing, QByteArray()});
            // "Total devices 2" with one listed: the other is missing too.
            for (int devid = 1; fs.devices.size() < shown.totalDevices; ++devid)
                if (std::none_of(fs.devices.cbegin(), fs.devices.cend(), [devid](const BtrfsFacts::Device &d) { return d.devid == devid; }))
                    fs.devices.append({devid, true, QByteArray()});
            RaidSet set = btrfsSet(fs);
            // BtrfsFacts gets no paths above, so they are put in afterwards. The match goes by the
            // text "devid N", which must stay the same as the id btrfsSet() gives. A device
            // without a path keeps the name it has.
            for (RaidDevice &device : set.devices)
                for (const BtrfsShownDevice &d : shown.devices)
                    if (device.id == QStringLiteral("devid %1").arg(d.devid) && !d.path.isEmpty())
                        device.name = d.path;
            kinds.append(set);
        }
    } else {
        // The fallback: any text that none of the tests recognises is treated as a RAID listing.
        format = QStringLiteral("listing");
    }
    result.insert("format", format);
    // Without sets, mdstat and plain listings are converted from the raw bytes. An empty zpool or
    // lvs result is kept as an empty listing instead, so that the tool's own text is not parsed as
    // if it were one.
    QByteArray listing = kinds.isEmpty() && format != QLatin1String("zpool-status") && format != QLatin1String("lvs") ? raidListingFromOutput(bytes)
                                                                                                                        : QByteArray();
    // Adds to an empty listing: whenever kinds has sets, the line above has left the listing
    // empty, so the two sources never mix.
    for (const RaidSet &set : kinds)
        listing += set.listingLines().toLatin1();
    // For a plain listing this would only show the input again, so it is left out.
    if (format != QLatin1String("listing"))
        result.insert("listing", QString::fromLatin1(listing));
    const RaidListingReading reading = parseRaidListing(listing, warnOnlyForDegraded);
    result.insert("usable", reading.usable);
    QJsonArray sets;
    // Pairs sets by position: parseRaidListing() has to return them in the order in which kinds
    // was written out, or the level and devices of one set would end up under another. With kinds
    // empty, no set gets these details and "kind" stays "md".
    for (qsizetype at = 0; at < reading.sets.size(); ++at) {
        const RaidSetStatus &set = reading.sets[at];
        QJsonObject out{{"name", set.name},
                        {"status_line", set.statusLine},
                        {"degraded", set.degraded},
                        {"offline", set.offline},
                        {"problem", set.problem},
                        {"kind", "md"}};
        if (at < kinds.size()) {
            const RaidSet &kind = kinds[at];
            // Replaces the "md" inserted above, as insert() overwrites an existing key.
            out.insert("kind", raidKindKey(kind.kind));
            out.insert("level", kind.level);
            QJsonArray devices;
            for (const RaidDevice &d : kind.devices) {
                QJsonObject errors;
                for (auto it = d.errors.cbegin(); it != d.errors.cend(); ++it)
                    errors.insert(it.key(), it.value());
                devices.append(QJsonObject{{"name", d.name}, {"state", d.state}, {"missing", d.missing}, {"failed", d.failed}, {"errors", errors}});
            }
            out.insert("devices", devices);
            // A negative count means the number of data errors is not known, and the key is left
            // out; 0 is printed.
            if (kind.dataErrors >= 0)
                out.insert("data_errors", kind.dataErrors);
        }
        sets.append(out);
    }
    QJsonArray problems;
    for (const QVariantMap &problem : reading.problems)
        problems.append(QJsonObject::fromVariantMap(problem));
    result.insert("sets", sets);
    result.insert("set_count", reading.setCount());
    result.insert("degraded_count", reading.degradedCount);
    result.insert("offline_count", reading.offlineCount);
    result.insert("problem_lines", reading.problemLines);
    result.insert("problems", problems);
    return printJson(QJsonDocument(result));
}

// ---- ioerrors ------------------------------------------------------------------------------

struct DiskDevices {
    int number;
    QStringList devices;
};

// "sda8" is a partition of "sda", "nvme0n1p2" of "nvme0n1", "mmcblk0p1" of "mmcblk0".
bool isPartitionOf(const QString &name, const QString &device)
{
    // The name must be longer than the device: a disk is not a partition of itself.
    if (!name.startsWith(device) || name.size() == device.size())
        return false;
    QStringView rest = QStringView(name).sliced(device.size());
    // After a device name ending in a digit the separator 'p' is required. Without that rule
    // "nvme0n10" would pass as partition 0 of "nvme0n1"; with it, the rest "0" has no 'p' and is
    // refused, while "nvme0n1p2" leaves "2" and matches.
    if (device.back().isDigit()) {
        if (!rest.startsWith(u'p'))
            return false;
        rest = rest.sliced(1);
    }
    // Refuses a separator without a number, such as "nvme0n1p".
    if (rest.isEmpty())
        return false;
    // The rest must be digits to the end: "sdab" leaves "b" after "sda" and is therefore a
    // different disk.
    for (const QChar c : rest)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int ioerrors(const QStringList &arguments)
{
    QStringList args = arguments;
    QString disksPath, dialectName, from;
    // The options are taken out from left to right before args is counted, so they may stand
    // before or after the log file. Only --disks is required; the other two stay empty when
    // absent.
    if (!takeOption(args, QStringLiteral("--disks"), &disksPath) || !takeOption(args, QStringLiteral("--dialect"), &dialectName)
        || !takeOption(args, QStringLiteral("--from"), &from) || disksPath.isEmpty() || args.size() != 1)
        return diagError(QStringLiteral("ioerrors: give --disks DISKSFILE and one log file"));
    QByteArray disksJson;
    QString error;
    if (!readWholeFile(disksPath, &disksJson, &error))
        return diagError(QStringLiteral("ioerrors: ") + error);
    const QJsonDocument document = QJsonDocument::fromJson(disksJson);
    // Also catches text that is not JSON at all, since fromJson() then returns a document that is
    // no array.
    if (!document.isArray())
        return diagError(QStringLiteral("ioerrors: the disks file must hold a JSON list of {\"DiskNumber\", \"DiskName\", \"Devices\"}"));

    QList<IoErrorDisk> disks;
    QList<DiskDevices> devices;
    bool anyDevices = false;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject record = value.toObject();
        // An element that is not an object turns into an empty record and is refused here as well.
        if (!record.value("DiskNumber").isDouble())
            return diagError(QStringLiteral("ioerrors: every disk needs a number \"DiskNumber\""));
        IoErrorDisk disk;
        disk.diskNumber = record.value("DiskNumber").toInt();
        disk.diskName = record.value("DiskName").toString();
        disks.append(disk);
        // Kept apart from disks: the scan updates the entries of disks, while this list only
        // serves to look up kernel names.
        DiskDevices names{disk.diskNumber, {}};
        for (const QJsonValue &device : record.value("Devices").toArray())
            names.devices.append(device.toString());
        anyDevices = anyDevices || !names.devices.isEmpty();
        devices.append(names);
    }

    // One disk with "Devices" is enough to select the Linux rules. An explicit --dialect overrides
    // this choice, and any other word for it is an error.
    SystemLogDialect dialect = anyDevices ? SystemLogDialect::Linux : SystemLogDialect::Simulated;
    if (dialectName == u"linux")
        dialect = SystemLogDialect::Linux;
    else if (dialectName == u"simulated")
        dialect = SystemLogDialect::Simulated;
    else if (!dialectName.isEmpty())
        return diagError(QStringLiteral("ioerrors: --dialect is 'linux' or 'simulated'"));

    IoErrorRuleContext context;
    context.currentYear = QDate::currentDate().year();
    // Captures devices by reference, so that list has to outlive the context and stay unchanged
    // during the scan.
    context.diskForKernelName = [&devices](const QString &name) -> std::optional<int> {
        for (const DiskDevices &disk : devices)
            if (disk.devices.contains(name))
                return disk.number;
        // Partitions are tried only after no disk lists the exact name. If disk 1 has "sda" and
        // disk 2 has "sda1", a line about "sda1" counts for disk 2, although it would also match
        // disk 1 as a partition.
        for (const DiskDevices &disk : devices)
            for (const QString &device : disk.devices)
                if (isPartitionOf(name, device))
                    return disk.number;
        // The name belongs to none of the disks in the file.
        return std::nullopt;
    };

    const QByteArray path = QFile::encodeName(args.first());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return diagError(QStringLiteral("ioerrors: cannot open '%1'").arg(args.first()));
    // The end is fixed before the scan starts, so lines that a running logger appends meanwhile
    // lie outside the range.
    const qint64 size = ::lseek(fd, 0, SEEK_END);
    bool ok = true;
    const qint64 start = from.isEmpty() ? 0 : from.toLongLong(&ok);
    // ok stays true when --from is absent. The descriptor is open by now, so this early return has
    // to close it.
    if (!ok || start < 0) {
        ::close(fd);
        return diagError(QStringLiteral("ioerrors: --from takes a byte position"));
    }
    // A start beyond the end is pulled back to it: byte 900 of a 500-byte file gives the empty
    // range 500 to 500. The callback changes disks in place, so the counts below are complete only
    // after this call.
    const LogScanResult scan = scanLogRange(fileDescriptorReader(fd), qMin(start, size), size, dialect,
                                            [&](const IoErrorLine &line) { applyIoErrorLine(line, disks, context); });
    ::close(fd);

    QJsonArray records;
    int total = 0, withErrors = 0;
    for (const IoErrorDisk &disk : disks) {
        records.append(QJsonObject{{"DiskNumber", disk.diskNumber},
                                   {"DiskName", disk.diskName},
                                   {"DiskIOErrorCount", disk.errorCount},
                                   {"DiskIOErrorLogline", disk.lastLine}});
        total += disk.errorCount;
        // The comparison adds 0 or 1: error counts of 0, 3 and 1 give a total of 4 and 2 disks
        // with errors.
        withErrors += disk.errorCount > 0;
    }
    // The counts are printed whatever the outcome, so they have to be read together with this
    // field.
    const char *outcome = scan.outcome == LogScanOutcome::Scanned      ? "scanned"
                          : scan.outcome == LogScanOutcome::ReadFailed ? "read_failed"
                                                                       : "not_utf8";
    return printJson(QJsonDocument(QJsonObject{
        {"dialect", dialect == SystemLogDialect::Linux ? "linux" : "simulated"},
        {"outcome", outcome},
        {"invalid_utf8_replaced", scan.replacedInvalidBytes},
        {"parsed_bytes", double(scan.bytesRead)},
        {"disks", records},
        {"total_error_count", total},
        {"disks_with_error", withErrors},
    }));
}

const DiagRegistration registerAttributes(
    {"attributes", "--disk-name NAME FILE  the kind-5 and kind-6 values 'smartctl -a' output gives, or the error report",
     attributes});
const DiagRegistration registerSelftest(
    {"selftest", "FILE  whether a test runs and how far (a '-c' output, or an NVMe or SCSI log), the newest self-test entry ('# 1', ' 0' in NVMe logs) and its verdicts, the log's failed entries", selftest});
const DiagRegistration registerRaid(
    {"raid", "[--warn-only-degraded] FILE  sets, counts and problems of a RAID listing, /proc/mdstat, zpool status, an lvs JSON report, btrfs device stats or btrfs filesystem show (told apart by content, rendered as a listing)",
     raid});
// The usage text repeats rules kept in the code above: start byte 0, the dialect chosen from
// "Devices", and the partition names of isPartitionOf(). A change to one of them needs a change
// here.
const DiagRegistration registerIoerrors(
    {"ioerrors",
     "--disks DISKSFILE [--dialect linux|simulated] [--from BYTE] LOGFILE  error count and last line per disk, scanning "
     "LOGFILE (a syslog file: kernel lines say \"kernel\") from byte BYTE (0) to its end. DISKSFILE is a JSON list of "
     "{\"DiskNumber\": N, \"DiskName\": \"...\", \"Devices\": [\"sda\", \"nvme0n1\"]}: \"Devices\", optional, are the "
     "disk's kernel names, and their partitions (sda1, nvme0n1p2) count for the disk too. The dialect is linux when any "
     "disk has \"Devices\", else the simulated machine's log rules",
     ioerrors});

} // namespace
