// The metrics text: label values escaped as the format wants, values Vigilon did not read left
// out (never written as 0), and the fields of real drive outputs in base units.
#include "checks/parsers/DriveReading.h"
#include "export/Metrics.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The file name is relative to VIGILON_CORPUS, a string literal set when the tests are built. The
// result is the recorded drive tool output, decoded as UTF-8.
QString corpus(const char *relative)
{
    QFile file(QStringLiteral(VIGILON_CORPUS "/") + QString::fromLatin1(relative));
    // An ASSERT cannot stand here because the function returns a value. A file that does not open
    // marks the test failed, and an empty text goes on to the parser.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll());
}

// The facts the S.M.A.R.T. check keeps of one disk after reading this output.
readings::DiskFacts factsFrom(const QString &output, const QString &device)
{
    const parsers::DriveReading drive = parsers::parseDriveReading(output);
    readings::DiskFacts facts;
    facts.device = device;
    // A fixed name: the NVMe test expects it back as the label disk="data".
    facts.name = QStringLiteral("data");
    facts.model = drive.model;
    facts.serial = drive.serial;
    // The row's failed state is reduced to a flag here: Failed::Now alone gives true, every other
    // state gives false.
    for (const parsers::AtaAttributeRow &row : drive.attributes)
        facts.attributes.append(
            {row.id, row.name, row.value, row.worst, row.threshold, row.raw, row.whenFailed == parsers::AtaAttributeRow::Failed::Now});
    for (const parsers::NvmeField &field : drive.nvmeFields)
        facts.nvmeFields.append({field.name, field.value});
    facts.powerOnHours = drive.powerOnHours;
    facts.selftestVerdict = drive.selftestVerdict;
    facts.selftestPowerOnHours = drive.selftestPowerOnHours;
    facts.counters = drive.counters;
    return facts;
}

// Takes the path of collect, then render, so a failing expectation can come from either. Only the
// version and the board are set; the rest of the input keeps its defaults, which is why the tests
// using this see no check lines.
QString exported(const readings::Board &board)
{
    metrics::Input input;
    input.version = QStringLiteral("1.0");
    input.board = board;
    return QString::fromUtf8(metrics::render(metrics::collect(input)));
}

// The samples of one metric, in the order of the text, or an empty list when it has none. The name
// must be followed by a brace or a blank, so that asking for vigilon_disk_failure_risk does not
// also find vigilon_disk_failure_risk_level. HELP and TYPE lines begin with # and never match.
QStringList linesOf(const QString &text, const QString &metric)
{
    QStringList found;
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(metric + u'{') || line.startsWith(metric + u' '))
            found.append(line);
    return found;
}

} // namespace

TEST(MetricsText, LabelValuesAreEscaped)
{
    // Each row holds the label as read and as it must appear between the quotes. In the row of
    // special characters, three characters (backslash, quote, newline) become six: each gets a
    // backslash before it, and the newline turns into the letter n.
    const struct {
        const char *value;
        const char *written;
    } cases[] = {
        {"WD-WCC4N1234567", "WD-WCC4N1234567"},
        {"ST10000NM0086        00YK342 00YK345LEN", "ST10000NM0086        00YK342 00YK345LEN"}, // a real model, blanks kept
        {"Samsung \"EVO\"", "Samsung \\\"EVO\\\""},
        {"C:\\drive", "C:\\\\drive"},
        {"two\nlines", "two\\nlines"},
        {"\\\"\n", "\\\\\\\"\\n"},
        {"Größe", "Größe"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The help text has a newline and a backslash of its own: left unescaped, the newline
        // would split the HELP line in two.
        metrics::Family f{QStringLiteral("vigilon_test"), QStringLiteral("A test.\nSecond line \\ here."), QStringLiteral("gauge"), {}};
        f.add({{QStringLiteral("serial"), QString::fromUtf8(c.value)}}, 7);
        const QByteArray text = metrics::render({f});
        // Compares the whole output byte for byte, which also fixes the order HELP, TYPE, sample,
        // the closing newline, and that an empty label value is still written as serial="".
        EXPECT_EQ(text, QByteArray("# HELP vigilon_test A test.\\nSecond line \\\\ here.\n# TYPE vigilon_test gauge\nvigilon_test{serial=\"")
                            + c.written + "\"} 7\n");
    }
}

// A disk of which only the name and an attribute without a raw number are known: nothing else is
// written, and the attribute has its normalised value but no raw line.
TEST(MetricsText, AbsentValuesStayAbsent)
{
    readings::Board board;
    readings::DiskFacts disk;
    disk.device = QStringLiteral("/dev/sdb");
    disk.name = QStringLiteral("backup");
    // Id 9 lacks the raw number; id 190 below lacks worst and threshold but has raw 35. Together
    // they give two value lines, one worst line and one raw line.
    disk.attributes.append({9, QStringLiteral("Power_On_Hours"), 97, 97, 0, std::nullopt});
    disk.attributes.append({190, QStringLiteral("Airflow_Temperature_Cel"), 65, std::nullopt, std::nullopt, 35});
    board.disks.insert(disk.device, disk);
    const QString text = exported(board);

    for (const char *absent : {"vigilon_disk_smart_failing", "vigilon_disk_drive_tool_exit_status", "vigilon_disk_failure_risk",
                               "vigilon_disk_failure_risk_level", "vigilon_disk_grown", "vigilon_disk_watched_value",
                               "vigilon_disk_io_errors_total", "vigilon_disk_power_on_seconds_total", "vigilon_disk_selftest_result",
                               "vigilon_raid_set_state", "vigilon_volume_available_bytes", "vigilon_check_status",
                               "vigilon_start_time_seconds"})
        EXPECT_TRUE(linesOf(text, QString::fromLatin1(absent)).isEmpty()) << absent << "\n" << text.toStdString();
    EXPECT_EQ(linesOf(text, QStringLiteral("vigilon_disk_ata_attribute_value")).size(), 2);
    // The unread model and serial stay as empty labels, so the set of labels does not depend on
    // what was read.
    EXPECT_EQ(linesOf(text, QStringLiteral("vigilon_disk_ata_attribute_raw")),
              QStringList{"vigilon_disk_ata_attribute_raw{device=\"/dev/sdb\",model=\"\",serial=\"\",disk=\"backup\",id=\"190\","
                          "attribute=\"Airflow_Temperature_Cel\"} 35"});
    EXPECT_EQ(linesOf(text, QStringLiteral("vigilon_disk_ata_attribute_worst")).size(), 1);
    // Unlike the metrics above, this one has a line even for a disk nothing was read of; its value
    // is not checked here.
    EXPECT_EQ(linesOf(text, QStringLiteral("vigilon_disk_asleep")).size(), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("# TYPE vigilon_build_info gauge\nvigilon_build_info{version=\"1.0\"} 1\n")));
    // A check that has not run yet: its status, but no time and no duration.
    metrics::Input input;
    // Status 0 is a real value and must be written, while the empty time and the duration of -1
    // mean there is none.
    input.checks.append({QStringLiteral("raid"), 0, {}, -1});
    const QString checks = QString::fromUtf8(metrics::render(metrics::collect(input)));
    EXPECT_EQ(linesOf(checks, QStringLiteral("vigilon_check_status")), QStringList{"vigilon_check_status{check=\"raid\"} 0"});
    EXPECT_TRUE(linesOf(checks, QStringLiteral("vigilon_check_last_run_duration_seconds")).isEmpty());
    EXPECT_TRUE(linesOf(checks, QStringLiteral("vigilon_check_last_run_timestamp_seconds")).isEmpty());
}

// An NVMe drive's health log in base units: data units of 512,000 bytes, minutes as seconds,
// percentages as ratios, hours as seconds.
// An attribute the table says is failing now is 1, every other attribute with a threshold 0.
TEST(MetricsText, AttributesFailingNow)
{
    readings::Board board;
    board.disks.insert(QStringLiteral("/dev/sda"),
                       factsFrom(corpus("ata_a/smwww_maxtor_PASSED_but_temperature_FAILING_NOW_5.0-24.txt"), QStringLiteral("/dev/sda")));
    const QStringList lines = linesOf(exported(board), QStringLiteral("vigilon_disk_ata_attribute_failing_now"));
    // The closing brace in the filter ties the 1 to the sample's value, so digits inside labels
    // such as the id cannot match. With the next check, the single failing attribute must be the
    // temperature.
    EXPECT_EQ(lines.filter(QStringLiteral("} 1")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("attribute=\"Temperature_Centigrade\"} 1")).size(), 1) << lines.join(u'\n').toStdString();
    // An attribute that is not failing must be present with 0, not merely missing.
    EXPECT_EQ(lines.filter(QStringLiteral("attribute=\"Seek_Error_Rate\"} 0")).size(), 1) << lines.join(u'\n').toStdString();
}

TEST(MetricsText, NvmeHealthLogInBaseUnits)
{
    readings::Board board;
    board.disks.insert(QStringLiteral("/dev/nvme0n1"),
                       factsFrom(corpus("nvme_a/lhw_dell_intel_p5520_healthy_with_selftest_log_7.4.txt"), QStringLiteral("/dev/nvme0n1")));
    const QString text = exported(board);
    // The serial is kept as the text "--", not turned into an empty label.
    const QString labels = QStringLiteral("{device=\"/dev/nvme0n1\",model=\"Dell Ent NVMe P5520 RI 1.92TB\",serial=\"--\","
                                          "disk=\"data\"}");
    // Worked values: 1,160,461 units × 512,000 = 594,156,032,000 bytes, and 4,821 hours × 3,600 =
    // 17,355,600 seconds. A threshold of 10 percent is written as 0.1.
    const QStringList expected{
        "vigilon_disk_nvme_critical_warning" + labels + " 0",
        "vigilon_disk_nvme_temperature_celsius" + labels + " 12",
        "vigilon_disk_nvme_available_spare_ratio" + labels + " 1",
        "vigilon_disk_nvme_available_spare_threshold_ratio" + labels + " 0.1",
        "vigilon_disk_nvme_percentage_used_ratio" + labels + " 0",
        "vigilon_disk_nvme_read_bytes_total" + labels + " 594156032000",    // 1,160,461 units
        "vigilon_disk_nvme_written_bytes_total" + labels + " 270736384000", // 528,782 units
        "vigilon_disk_power_on_seconds_total" + labels + " 17355600",       // 4,821 hours
        "vigilon_disk_nvme_unsafe_shutdowns_total" + labels + " 19",
        "vigilon_disk_nvme_warning_temperature_seconds_total" + labels + " 0",
    };
    // The newline belongs to the match: without it, an expected value of 0 would also be found in
    // 0.1.
    for (const QString &line : expected)
        EXPECT_TRUE(text.contains(line + u'\n')) << line.toStdString() << "\n" << text.toStdString();
    // "No Self-tests Logged": no result and no age.
    EXPECT_TRUE(linesOf(text, QStringLiteral("vigilon_disk_selftest_result")).isEmpty());
    EXPECT_TRUE(linesOf(text, QStringLiteral("vigilon_disk_selftest_age_seconds")).isEmpty());
}

// RAID sets of every kind carry their kind; the devices' error counters name the disk behind them.
TEST(MetricsText, RaidSetsWithKindAndDeviceErrors)
{
    readings::Board board;
    // No kind is given, yet the label expected below is kind="md", so that is the default. It has
    // no device entries either, and so adds no error counters.
    readings::RaidSet md{QStringLiteral("md0"), QStringLiteral("online"), {QStringLiteral("sda1"), QStringLiteral("sdb1")}, {}};
    readings::RaidSet btrfs{QStringLiteral("data"), QStringLiteral("degraded"), {QStringLiteral("/dev/sdc"), QStringLiteral("devid 2")},
                            {QStringLiteral("devid 2")}, QStringLiteral("btrfs")};
    // The missing device has no disk path, only its member name, and its counter is 0.
    btrfs.devices = {{QStringLiteral("/dev/sdc"), QStringLiteral("/dev/sdc"), QString(), {{QStringLiteral("read_io_errs"), 5}}},
                     {QStringLiteral("devid 2"), QString(), QStringLiteral("missing"), {{QStringLiteral("read_io_errs"), 0}}}};
    board.raidSets = QList<readings::RaidSet>{md, btrfs};
    const QString text = exported(board);
    // The list's contains compares whole lines, so further lines of the same metric do not disturb
    // this check.
    EXPECT_TRUE(linesOf(text, QStringLiteral("vigilon_raid_set_state")).contains(
        QStringLiteral("vigilon_raid_set_state{set=\"data\",kind=\"btrfs\",state=\"degraded\"} 1")));
    EXPECT_TRUE(linesOf(text, QStringLiteral("vigilon_raid_set_state")).contains(
        QStringLiteral("vigilon_raid_set_state{set=\"md0\",kind=\"md\",state=\"online\"} 1")));
    // An exact list: the counter of 0 was read and is therefore written, and the device without a
    // path gets disk="" instead of losing the label.
    EXPECT_EQ(linesOf(text, QStringLiteral("vigilon_raid_device_errors_total")),
              QStringList({"vigilon_raid_device_errors_total{set=\"data\",kind=\"btrfs\",member=\"/dev/sdc\",disk=\"/dev/sdc\",counter=\"read_io_errs\"} 5",
                           "vigilon_raid_device_errors_total{set=\"data\",kind=\"btrfs\",member=\"devid 2\",disk=\"\",counter=\"read_io_errs\"} 0"}));
    // The member is marked by the same name, "devid 2", that stands in the set's list of failed
    // members.
    EXPECT_TRUE(linesOf(text, QStringLiteral("vigilon_raid_member_failed")).contains(
        QStringLiteral("vigilon_raid_member_failed{set=\"data\",kind=\"btrfs\",member=\"devid 2\"} 1")));
}
