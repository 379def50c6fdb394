/*
 * Turns one snapshot of Vigilon's readings into Prometheus text in two stages. collect() walks the
 * checks, disks, RAID sets and volumes and sorts their values into families; render() then writes
 * the families in list order. The split is needed because the format wants the lines of one metric
 * together, while the readings come disk by disk. A value that was not read adds no sample, and
 * render() drops a family that stayed empty, so collect() can append its families without looking
 * inside them. nvmeMetric() supplies name, type and unit factor for the NVMe health-log fields.
 */
#include "export/Metrics.h"

#include "checks/Risk.h"
#include "checks/parsers/SelfTest.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace metrics {

namespace {

QString escaped(const QString &value, bool quotes)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (quotes && c == u'"')
            out += QStringLiteral("\\\"");
        else
            out += c;
    }
    return out;
}

// The shortest text that reads back as the same double; Prometheus' own spellings for the
// special values.
QByteArray shortReal(double value)
{
    // NaN compares unequal even to itself, so the round-trip test below would not hold for it at
    // any precision.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Tries 6 to 16 significant digits and stops at the first text that parses back to the same
    // value. 0.5 is done at 6 digits; 1722470400.123 fails from 6 to 12 digits and is written at
    // 13.
    for (int precision = 6; precision < 17; ++precision) {
        const QByteArray text = QByteArray::number(value, 'g', precision);
        if (text.toDouble() == value)
            return text;
    }
    // 17 significant digits tell any two doubles apart, so this last form needs no test.
    return QByteArray::number(value, 'g', 17);
}

// An overflow gives the largest qint64 instead of a wrapped number, which could turn a counter
// negative. With the factor 512000, 18,014,398,509,481 still fits and 18,014,398,509,482 is held
// at the maximum.
qint64 saturatedProduct(qint64 a, qint64 b)
{
    qint64 out = 0;
    return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<qint64>::max() : out;
}

// Starts a family without samples; a counter has to name its type, as the default is gauge. The
// help text is read as UTF-8, the name and type as Latin-1.
Family family(const char *name, const char *help, const char *type = "gauge")
{
    return {QString::fromLatin1(name), QString::fromUtf8(help), QString::fromLatin1(type), {}};
}

// The common labels of the per-disk families. The order is fixed, because lists of labels compare
// element by element and collect() compares them to find repeated NVMe fields.
Labels diskLabels(const readings::DiskFacts &disk)
{
    return {{QStringLiteral("device"), disk.device},
            {QStringLiteral("model"), disk.model},
            {QStringLiteral("serial"), disk.serial},
            {QStringLiteral("disk"), disk.name}};
}

// Takes the list by value, so the caller's labels stay as they are and can be extended differently
// for each sample. Calls can be nested to add several labels.
Labels with(Labels labels, const QString &name, const QString &value)
{
    labels.append({name, value});
    return labels;
}

} // namespace

QString escapeLabelValue(const QString &value) { return escaped(value, true); }
QString escapeHelp(const QString &text) { return escaped(text, false); }

QByteArray render(const QList<Family> &families)
{
    QByteArray out;
    out.reserve(16384);
    for (const Family &f : families) {
        // Skipped before the header lines, so that no HELP or TYPE line stands without a sample.
        if (f.samples.isEmpty())
            continue;
        out += "# HELP " + f.name.toUtf8() + ' ' + escapeHelp(f.help).toUtf8() + '\n';
        out += "# TYPE " + f.name.toUtf8() + ' ' + f.type.toUtf8() + '\n';
        for (const Sample &s : f.samples) {
            out += f.name.toUtf8();
            // A sample without labels gets no braces at all: the name, a space and the value.
            if (!s.labels.isEmpty()) {
                out += '{';
                for (qsizetype i = 0; i < s.labels.size(); ++i) {
                    if (i)
                        out += ',';
                    // Only the label's value is escaped. Metric and label names go out unchanged,
                    // so they have to be valid Prometheus names already.
                    out += s.labels[i].first.toUtf8() + "=\"" + escapeLabelValue(s.labels[i].second).toUtf8() + '"';
                }
                out += '}';
            }
            out += ' ';
            out += s.isInteger ? QByteArray::number(s.integer) : shortReal(s.real);
            // The last line ends in a line feed too, as the format requires.
            out += '\n';
        }
    }
    return out;
}

NvmeMetric nvmeMetric(const QString &field)
{
    struct Entry {
        const char *field;
        NvmeMetric metric;
    };
    // Built once, on the first call. Entries that give no factor keep the multiplier 1 and are not
    // percentages; the times with the factor 60 turn minutes into seconds.
    static const QList<Entry> table = {
        {"Critical Warning", {"vigilon_disk_nvme_critical_warning", "NVMe critical warning bits (0 none).", "gauge"}},
        {"Temperature", {"vigilon_disk_nvme_temperature_celsius", "NVMe composite temperature.", "gauge"}},
        {"Available Spare", {"vigilon_disk_nvme_available_spare_ratio", "NVMe available spare, 1 = 100 %.", "gauge", 1, true}},
        {"Available Spare Threshold",
         {"vigilon_disk_nvme_available_spare_threshold_ratio", "NVMe available spare threshold, 1 = 100 %.", "gauge", 1, true}},
        {"Percentage Used",
         {"vigilon_disk_nvme_percentage_used_ratio", "NVMe estimate of the life used, 1 = 100 % (may exceed 1).", "gauge", 1, true}},
        {"Data Units Read", {"vigilon_disk_nvme_read_bytes_total", "NVMe data read (data units of 512,000 bytes).", "counter", 512000}},
        {"Data Units Written",
         {"vigilon_disk_nvme_written_bytes_total", "NVMe data written (data units of 512,000 bytes).", "counter", 512000}},
        {"Host Read Commands", {"vigilon_disk_nvme_host_read_commands_total", "NVMe read commands completed.", "counter"}},
        {"Host Write Commands", {"vigilon_disk_nvme_host_write_commands_total", "NVMe write commands completed.", "counter"}},
        {"Controller Busy Time", {"vigilon_disk_nvme_controller_busy_seconds_total", "NVMe controller busy time.", "counter", 60}},
        {"Power Cycles", {"vigilon_disk_nvme_power_cycles_total", "NVMe power cycles.", "counter"}},
        {"Unsafe Shutdowns", {"vigilon_disk_nvme_unsafe_shutdowns_total", "NVMe unsafe shutdowns.", "counter"}},
        {"Media and Data Integrity Errors",
         {"vigilon_disk_nvme_media_errors_total", "NVMe media and data integrity errors.", "counter"}},
        {"Error Information Log Entries",
         {"vigilon_disk_nvme_error_log_entries_total", "NVMe error information log entries.", "counter"}},
        {"Warning  Comp. Temperature Time",
         {"vigilon_disk_nvme_warning_temperature_seconds_total", "Time above the warning composite temperature.", "counter", 60}},
        {"Critical Comp. Temperature Time",
         {"vigilon_disk_nvme_critical_temperature_seconds_total", "Time above the critical composite temperature.", "counter", 60}},
    };
    // The whole field text has to match exactly, including the two spaces in "Warning  Comp.
    // Temperature Time". Changing a key's spacing or case would silently stop the export of that
    // field.
    for (const Entry &e : table)
        if (field == QLatin1String(e.field))
            return e.metric;
    // The empty name is the sign for "not exported" that collect() tests.
    return {};
}

QList<Family> collect(const Input &in)
{
    QList<Family> out;

    Family build = family("vigilon_build_info", "Vigilon's version; always 1.");
    // The version is text, which a sample's value cannot hold, so it travels as a label on a
    // constant 1.
    build.add({{QStringLiteral("version"), in.version}}, 1);
    out.append(build);
    Family start = family("vigilon_start_time_seconds", "When this Vigilon started, in seconds since the Unix epoch.");
    // With an invalid start time the family is still appended, but empty, and so does not show in
    // the text.
    if (in.started.isValid())
        start.add({}, in.started.toSecsSinceEpoch());
    out.append(start);

    Family checkStatus = family("vigilon_check_status", "A check's status: 3 O.K., 2 warning, 1 error, 0 not performed or switched off.");
    Family checkTime = family("vigilon_check_last_run_timestamp_seconds", "When the check's latest run ended.");
    Family checkDuration = family("vigilon_check_last_run_duration_seconds", "How long the check's latest run took.");
    for (const CheckState &c : in.checks) {
        const Labels labels{{QStringLiteral("check"), c.name}};
        checkStatus.add(labels, c.status);
        // A check that has not run yet still has its status above, but no time. Milliseconds
        // become seconds with a fraction: 1500 gives 1.5.
        if (c.lastRunEnd.isValid())
            checkTime.addReal(labels, double(c.lastRunEnd.toMSecsSinceEpoch()) / 1000.0);
        // Zero is a real duration; only a negative one means not known. Rounding keeps shortReal()
        // from writing out up to 17 digits of noise: 0.1234567891 becomes 0.123457.
        if (c.lastRunSeconds >= 0)
            checkDuration.addReal(labels, std::round(c.lastRunSeconds * 1e6) / 1e6); // to the microsecond
    }
    // The list takes copies, so all samples have to be in a family before it is appended; one
    // added later would be lost.
    out << checkStatus << checkTime << checkDuration;

    Family failing = family("vigilon_disk_smart_failing", "The drive's own S.M.A.R.T. verdict: 1 failing, 0 passed; absent when not known.");
    Family asleep = family("vigilon_disk_asleep", "1 when the latest run left the disk asleep (its other values are from an earlier reading).");
    Family exitStatus = family("vigilon_disk_drive_tool_exit_status", "The exit status of smartctl's latest reading (a bit set, see smartctl(8)).");
    Family attrValue = family("vigilon_disk_ata_attribute_value", "ATA attribute, normalised value.");
    Family attrWorst = family("vigilon_disk_ata_attribute_worst", "ATA attribute, worst normalised value.");
    Family attrThreshold = family("vigilon_disk_ata_attribute_threshold", "ATA attribute, failure threshold of the normalised value.");
    Family attrRaw = family("vigilon_disk_ata_attribute_raw", "ATA attribute, raw value where it is a single number.");
    Family attrFailing = family("vigilon_disk_ata_attribute_failing_now",
                                "ATA attribute: 1 when the table says FAILING_NOW (its normalised value at or below its threshold), else 0.");
    Family powerOn = family("vigilon_disk_power_on_seconds_total", "The drive's power-on time.", "counter");
    Family selftest = family("vigilon_disk_selftest_result", "The newest self-test in the drive's log: 1 for its result (passed, failed, other).");
    Family selftestAge = family("vigilon_disk_selftest_age_seconds", "Power-on time since the newest self-test in the drive's log.");
    Family counters = family("vigilon_disk_watched_value", "A failure-predicting value as read (ATA 5, 187, 188, 197, 198; NVMe media errors, critical warning, error log entries, spare and wear levels; the counts of the drive's error and self-test logs; SAS grown defects and uncorrected errors).");
    Family baselines = family("vigilon_disk_watched_value_baseline", "The watched value's baseline: its value when Vigilon first saw the disk or the user accepted it.");
    Family grown = family("vigilon_disk_grown", "1 when some failure-predicting counter is above its baseline.");
    Family riskBand = family("vigilon_disk_failure_risk", "The disk's failure-risk band: 1 for the band it is in (low, elevated, high).");
    Family riskLevel = family("vigilon_disk_failure_risk_level", "The failure-risk band as a number: 1 low, 2 elevated, 3 high; absent when unknown.");
    Family ioErrors = family("vigilon_disk_io_errors_total", "Kernel I/O-error lines for the disk since Vigilon started.", "counter");
    Family temperature = family("vigilon_disk_temperature_celsius", "The disk's temperature at the temperature check's latest run.");
    // NVMe families are made as fields turn up. The map finds them by metric name but sorts by it,
    // so the separate list keeps the order in which they first appeared.
    QMap<QString, Family> nvme;
    QStringList nvmeOrder;

    // Remembers which devices got full labels here, so that the two loops after this one add only
    // the disks that are left.
    QSet<QString> devicesSeen;
    for (const readings::DiskFacts &disk : in.board.disks) {
        const Labels labels = diskLabels(disk);
        devicesSeen.insert(disk.device);
        // 1 and 3 are the two verdicts exported; any other status adds no sample, so an unknown
        // verdict does not read as passed.
        if (disk.smartStatus == 1)
            failing.add(labels, 1);
        else if (disk.smartStatus == 3)
            failing.add(labels, 0);
        asleep.add(labels, disk.asleep ? 1 : 0);
        // Tests whether a status was read, not its number: an exit status of 0 is exported.
        if (disk.exitStatus)
            exitStatus.add(labels, *disk.exitStatus);
        for (const readings::AtaAttribute &a : disk.attributes) {
            const Labels attribute = with(with(labels, QStringLiteral("id"), QString::number(a.id)), QStringLiteral("attribute"), a.name);
            if (a.value)
                attrValue.add(attribute, *a.value);
            if (a.worst)
                attrWorst.add(attribute, *a.worst);
            // The failing flag is tied to the threshold: without one there is nothing to fail
            // against, and no 0 is written that would look like a pass.
            if (a.threshold) {
                attrThreshold.add(attribute, *a.threshold);
                attrFailing.add(attribute, a.failingNow ? 1 : 0);
            }
            if (a.raw)
                attrRaw.add(attribute, *a.raw);
        }
        for (const auto &[field, value] : disk.nvmeFields) {
            const NvmeMetric m = nvmeMetric(field);
            // The disks are handled one after the other, so an earlier sample of the same disk can
            // only be the family's last one, and comparing that one is enough. The first value
            // wins. Two samples with the same name and labels would make the text invalid for
            // Prometheus.
            if (m.name.isEmpty() || (nvme.contains(m.name) && !nvme[m.name].samples.isEmpty()
                                     && nvme[m.name].samples.last().labels == labels))
                continue; // not exported, or a repeated field of the same disk
            if (!nvme.contains(m.name)) {
                nvme.insert(m.name, {m.name, m.help, m.type, {}});
                nvmeOrder.append(m.name);
            }
            // A percentage is divided as a double, so 105 becomes 1.05. Other values stay
            // integers: 1000 data units times 512000 are 512,000,000 bytes, and 2 minutes times 60
            // are 120 seconds.
            if (m.percent)
                nvme[m.name].addReal(labels, double(value) / 100.0);
            else
                nvme[m.name].add(labels, saturatedProduct(value, m.multiplier));
        }
        if (disk.powerOnHours)
            powerOn.add(labels, saturatedProduct(*disk.powerOnHours, 3600));
        if (disk.selftestVerdict) {
            static const QList<QPair<QString, int>> results{{QStringLiteral("passed"), int(parsers::SelfTestVerdict::Passed)},
                                                            {QStringLiteral("failed"), int(parsers::SelfTestVerdict::Failed)},
                                                            {QStringLiteral("other"), int(parsers::SelfTestVerdict::Other)}};
            // Writes a sample for each result, 1 for the one that matches and 0 for the others, so
            // a changed verdict sets the old series to 0 instead of letting it vanish.
            for (const auto &[word, verdict] : results)
                selftest.add(with(labels, QStringLiteral("result"), word), *disk.selftestVerdict == verdict ? 1 : 0);
            // Needs both hour counts, and the test must not lie after the present power-on time,
            // or the age would be negative. Example: 1000 hours now and 990 at the test give 10 *
            // 3600 = 36000 seconds.
            if (disk.powerOnHours && disk.selftestPowerOnHours && *disk.powerOnHours >= *disk.selftestPowerOnHours)
                selftestAge.add(labels, saturatedProduct(*disk.powerOnHours - *disk.selftestPowerOnHours, 3600));
        }
        for (auto it = disk.counters.begin(); it != disk.counters.end(); ++it)
            counters.add(with(labels, QStringLiteral("key"), it.key()), it.value());
        for (auto it = disk.baselines.begin(); it != disk.baselines.end(); ++it)
            baselines.add(with(labels, QStringLiteral("key"), it.key()), it.value());
        // Without baselines there was nothing to compare with, so no 0 is written that would claim
        // no growth.
        if (!disk.baselines.isEmpty())
            grown.add(labels, disk.grown ? 1 : 0);
        // An unknown band adds neither the band samples nor the level. The level is the stored
        // number itself, so the HELP text's 1, 2 and 3 hold only while the values of risk::Band
        // stay the same.
        const auto band = risk::Band(disk.riskBand);
        if (band != risk::Band::Unknown) {
            for (const risk::Band b : {risk::Band::Low, risk::Band::Elevated, risk::Band::High})
                riskBand.add(with(labels, QStringLiteral("band"), risk::bandKey(b)), b == band ? 1 : 0);
            riskLevel.add(labels, disk.riskBand);
        }
        // Only a device with an entry of its own gets a sample; a missing entry is not written as
        // 0.
        if (in.board.ioErrorsRead && in.board.ioErrors.contains(disk.device))
            ioErrors.add(labels, in.board.ioErrors.value(disk.device));
        if (in.board.temperatures.contains(disk.device))
            temperature.add(labels, in.board.temperatures.value(disk.device));
    }
    // Disks the temperature check read but the S.M.A.R.T. check did not.
    for (auto it = in.board.temperatures.begin(); it != in.board.temperatures.end(); ++it)
        if (!devicesSeen.contains(it.key()))
            temperature.add({{QStringLiteral("device"), it.key()}, {QStringLiteral("model"), QString()},
                             {QStringLiteral("serial"), QString()}, {QStringLiteral("disk"), QString()}},
                            it.value());
    // Disks the I/O-error check counted but the S.M.A.R.T. check did not read.
    if (in.board.ioErrorsRead)
        for (auto it = in.board.ioErrors.begin(); it != in.board.ioErrors.end(); ++it)
            if (!devicesSeen.contains(it.key()))
                ioErrors.add({{QStringLiteral("device"), it.key()}, {QStringLiteral("model"), QString()},
                              {QStringLiteral("serial"), QString()}, {QStringLiteral("disk"), QString()}},
                             it.value());

    // This is the order of the metrics in the text. A new family has to be added here as well as
    // filled above, or it is not exported.
    out << failing << asleep << exitStatus << riskBand << riskLevel << grown << counters << baselines << ioErrors << temperature << powerOn
        << selftest << selftestAge << attrValue << attrWorst << attrThreshold << attrRaw << attrFailing;
    for (const QString &name : nvmeOrder)
        out << nvme.value(name);

    Family raidState = family("vigilon_raid_set_state", "A RAID set's state: 1 for the state it is in (online, degraded, offline, unknown); kind md, btrfs, lvm or zfs.");
    Family raidMembers = family("vigilon_raid_set_members", "The number of members (devices, images) the set lists.");
    Family raidMemberFailed = family("vigilon_raid_member_failed", "1 when the member is marked faulty, missing or not in use.");
    Family raidDeviceErrors = family("vigilon_raid_device_errors_total",
                                     "A RAID member's error counter as its set keeps it (Btrfs write_io_errs, read_io_errs, flush_io_errs, "
                                     "corruption_errs, generation_errs; ZFS read, write, cksum); disk is Vigilon's disk that holds it.",
                                     "counter");
    // Absent RAID sets leave the four families empty.
    if (in.board.raidSets) {
        for (const readings::RaidSet &set : *in.board.raidSets) {
            const Labels labels{{QStringLiteral("set"), set.name}, {QStringLiteral("kind"), set.kind}};
            // A state outside these four words would give 0 on all four samples.
            for (const char *state : {"online", "degraded", "offline", "unknown"})
                raidState.add(with(labels, QStringLiteral("state"), QString::fromLatin1(state)), set.state == QLatin1String(state) ? 1 : 0);
            // A set that lists no members gets no member count, not a count of 0.
            if (!set.members.isEmpty()) {
                raidMembers.add(labels, set.members.size());
                for (const QString &member : set.members)
                    raidMemberFailed.add(with(labels, QStringLiteral("member"), member), set.failedMembers.contains(member) ? 1 : 0);
            }
            // One sample for each counter of each device. The counter's name is a label, so the
            // different counters of Btrfs and ZFS share one metric.
            for (const readings::RaidDevice &device : set.devices)
                for (auto it = device.errors.cbegin(); it != device.errors.cend(); ++it)
                    raidDeviceErrors.add(with(with(with(labels, QStringLiteral("member"), device.name), QStringLiteral("disk"), device.disk),
                                              QStringLiteral("counter"), it.key()),
                                         it.value());
        }
    }
    out << raidState << raidMembers << raidMemberFailed << raidDeviceErrors;

    Family available = family("vigilon_volume_available_bytes", "Space available on the volume (reserved space left out).");
    Family size = family("vigilon_volume_size_bytes", "The volume's size.");
    if (in.board.volumes) {
        for (const readings::Volume &v : *in.board.volumes) {
            const Labels labels{{QStringLiteral("path"), v.path}, {QStringLiteral("volume"), v.name}};
            // Sizes go through shortReal(), which still writes whole bytes: 500107862016 needs 12
            // digits to read back the same and comes out in full.
            available.addReal(labels, v.availableBytes);
            size.addReal(labels, v.totalBytes);
        }
    }
    out << available << size;
    return out;
}

} // namespace metrics
