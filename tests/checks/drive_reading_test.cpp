// The drive tool's exit status bit by bit, and the watched counters read from real outputs.
#include "CorpusSupport.h"

#include "checks/parsers/DriveReading.h"
#include "checks/parsers/ParseText.h"
#include "checks/parsers/SelfTest.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace parsers;

namespace {

QString corpusText(const QString &relative) { return driveToolText(corpusBytes(relative)); }

} // namespace

// Every bit alone and some combinations: which bits, and what the check makes of them.
TEST(DriveExitStatus, BitByBit)
{
    enum Verdict { Usable, Unknown, Failing };
    const struct {
        int status;
        QList<int> bits;
        Verdict verdict;
    } cases[] = {
        {0x00, {}, Usable},
        {0x01, {0}, Unknown},
        {0x02, {1}, Unknown},
        {0x04, {2}, Unknown},
        {0x08, {3}, Failing},
        {0x10, {4}, Failing},
        {0x20, {5}, Usable},
        {0x40, {6}, Usable},
        {0x80, {7}, Usable},
        {0x0A, {1, 3}, Unknown}, // a failing verdict from a device that did not open is no verdict
        {0x18, {3, 4}, Failing},
        {0x44, {2, 6}, Unknown},
        {0xC0, {6, 7}, Usable},
        {0xE8, {3, 5, 6, 7}, Failing},
        {0xFF, {0, 1, 2, 3, 4, 5, 6, 7}, Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(exitStatusBits(c.status), c.bits);
        const Verdict verdict = (c.status & kExitUnusableBits) ? Unknown : (c.status & kExitFailingBits) ? Failing : Usable;
        EXPECT_EQ(verdict, c.verdict);
        const QString description = exitStatusDescription(c.status);
        for (int bit : c.bits)
            EXPECT_TRUE(description.contains(exitBitText(bit))) << description.toStdString();
    }
    // Each bit has a text of its own.
    QStringList texts;
    for (int bit = 0; bit < 8; ++bit)
        texts.append(exitBitText(bit));
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 8);
}

// The counts of the drive's own logs, read as numbers so that each further error is told: the
// ATA error count (of "-a" and of the extended log of "-x"), the failed entries of the
// self-test log, the NVMe error log entries (in a locale that groups with '.'), and the
// attributes that failed in the past.
TEST(DriveReadingParse, LogCountsOfRealOutputs)
{
    using Counters = QMap<QString, qint64>;
    const struct {
        const char *file;
        Counters counters;
        QStringList absent;
    } cases[] = {
        {"ata_a/smwww_wdc_wd2500jb_FAILED_raw_read_error_unknown_failure_hex_lba_5.30.txt",
         {{counter::kAtaErrors, 50}, {counter::kSelftestErrors, 1}}, {}},
        {"ata_a/lhw_hitachi_hds721050cla362_FAILED_pending24847_readfailure_7.1.txt",
         {{counter::kAtaErrors, 65535}, {counter::kSelftestErrors, 7}}, {}},
        {"ata_a/lhw_maxtor_stm3500320as_FAILED_realloc1943_7.1.txt", {{counter::kAtaErrors, 327}}, {}},
        // "No Errors Logged"; a log of bare "Completed" and "Interrupted (host reset)": no failure
        {"ata_a/smwww_maxtor_PASSED_but_temperature_FAILING_NOW_5.0-24.txt",
         {{counter::kAtaErrors, 0}, {counter::kSelftestErrors, 0}, {counter::kFailedInThePast, 1}}, {}},
        {"ata_a/smwww_maxtor_4k080h4_FAILED_failing_now_in_the_past_no_UPDATED_col_5.0-24.txt",
         {{counter::kAtaErrors, 20255}, {counter::kFailedInThePast, 2}}, {}},
        {"ata_a/lhw_toshiba_mg06aca10te_PASSED_raw_read_error_rate_Past_7.1.txt",
         {{counter::kAtaErrors, 5588}, {counter::kFailedInThePast, 1}}, {}},
        {"nvme_a/pysmart_kioxia_kcm61vul1t60_smartctl7.1_errors_logged.txt", {{counter::kNvmeErrorLog, 283}}, {counter::kAtaErrors}},
        {"nvme_a/pysmart_toshiba_kbg30zmv256g_locale_dot_thousands_smartctl7.2.txt", {{counter::kNvmeErrorLog, 1356}}, {}},
        {"nvme_a/pysmart_toshiba_kbg30zmv256g_smartctl7.4_selftest.txt", {{counter::kSelftestErrors, 0}}, {}},
        {"emulated/smartctl-ata-a.txt", {{counter::kAtaErrors, 0}, {counter::kSelftestErrors, 0}}, {}},
        // health and attributes only ("-H -A"): no count of the logs at all
        {"ata_a/pve_hdd_seagate_brief_format_H_A_smartctl6.6.txt", {}, {counter::kAtaErrors, counter::kSelftestErrors}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const DriveReading reading = parseDriveReading(corpusText(QString::fromLatin1(c.file)));
        for (auto it = c.counters.cbegin(); it != c.counters.cend(); ++it)
            EXPECT_EQ(reading.counters.value(it.key(), -1), it.value()) << it.key().toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(reading.counters.contains(key)) << key.toStdString();
    }
}

// The WHEN_FAILED column and the attribute's type, in every table layout: the usual one, the
// old one without UPDATED, flags as letters, "-f brief" ("NOW", "Past", "PO--CK"), and a name
// with blanks (smartctl 5.x), which shifts every later column.
TEST(DriveReadingParse, AttributesFailingNowAndInThePast)
{
    using F = AtaAttributeRow::Failed;
    struct Row {
        int id;
        const char *name;
        bool prefail;
        F failed;
        std::optional<int> value, threshold;
    };
    const struct {
        const char *file;
        QList<Row> rows;
        QList<int> failingNow;
    } cases[] = {
        {"ata_a/smwww_maxtor_PASSED_but_temperature_FAILING_NOW_5.0-24.txt",
         {{7, "Seek_Error_Rate", true, F::InThePast, 100, 23}, {194, "Temperature_Centigrade", false, F::Now, 35, 42}},
         {194}},
        {"ata_a/smwww_maxtor_4k080h4_FAILED_failing_now_in_the_past_no_UPDATED_col_5.0-24.txt",
         {{5, "Reallocated_Sector_Ct", true, F::Now, 1, 20}, {13, "Read_Soft_Error_Rate", true, F::InThePast, 100, 23}},
         {5}},
        {"ata_a/smwww_wdc_wd800jd_FAILED_flags_as_letters_PO--CM_5.37.txt",
         {{5, "Reallocated_Sector_Ct", true, F::Now, 129, 140}, {190, "Temperature_Celsius", false, F::InThePast, 82, 45}},
         {5}},
        {"ata_a/smwww_hitachi_dk23aa_FAILED_three_failing_now_48bit_raw_5.30.txt",
         {{196, "Reallocated_Event_Count", false, F::Now, 1, 1}}, {5, 196, 225}},
        {"ata_a/lhw_hgst_hus724020ala640_FAILED_realloc1303_pending86_readfailure_7.4.txt",
         {{5, "Reallocated_Sector_Ct", true, F::Now, 1, 5}}, {5}},
        {"ata_a/lhw_toshiba_mg06aca10te_PASSED_raw_read_error_rate_Past_7.1.txt",
         {{1, "Raw_Read_Error_Rate", true, F::InThePast, 100, 50}}, {}},
        {"ata_a/smwww_toshiba_mk6021gas_healthy_5.1-7.txt",
         {{240, "Head flying hours", true, F::Never, 100, 1}, {194, "Temperature_Celsius", false, F::Never, 100, 0}}, {}},
        {"emulated/smartctl-ata-a.txt", {{5, "Reallocated_Sector_Ct", true, F::Never, 100, 36}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const DriveReading reading = parseDriveReading(corpusText(QString::fromLatin1(c.file)));
        for (const Row &want : c.rows) {
            SCOPED_TRACE(want.id);
            const auto row = std::find_if(reading.attributes.begin(), reading.attributes.end(),
                                          [&](const AtaAttributeRow &a) { return a.id == want.id; });
            ASSERT_NE(row, reading.attributes.end());
            EXPECT_EQ(row->name, QString::fromLatin1(want.name));
            EXPECT_EQ(row->prefail, want.prefail);
            EXPECT_EQ(row->whenFailed, want.failed);
            EXPECT_EQ(row->value, want.value);
            EXPECT_EQ(row->threshold, want.threshold);
        }
        QList<int> failing;
        for (const AtaAttributeRow &row : reading.failingNow())
            failing.append(row.id);
        EXPECT_EQ(failing, c.failingNow);
    }
}

// The samples whose exit status was recorded (SOURCES.tsv: "exit status N"): the bits decode to
// what the output says, as smartctl(8) defines them, and none of them yields data.
TEST(DriveExitStatus, RecordedSamplesDecodeAsTheToolDefinesThem)
{
    const QString sources = QString::fromUtf8(corpusBytes("SOURCES.tsv"));
    static const QRegularExpression recorded(QStringLiteral("exit status (\\d+)"));
    // What the output shows for each bit.
    const QList<std::pair<int, QRegularExpression>> shows = {
        {0, QRegularExpression(QStringLiteral("requires a device name|UNRECOGNIZED OPTION|Please specify device type"))},
        {1, QRegularExpression(QStringLiteral("Smartctl open device: .* failed"))},
    };
    int samples = 0;
    for (const QStringView line : outputLines(sources)) {
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() < 6)
            continue;
        const QRegularExpressionMatch m = recorded.match(fields[5]);
        if (!m.hasMatch())
            continue;
        ++samples;
        const QString file = fields[0].toString();
        SCOPED_TRACE(qPrintable(file));
        const int status = m.captured(1).toInt();
        const QString output = corpusText(file);
        for (const auto &[bit, pattern] : shows)
            EXPECT_EQ(exitStatusBits(status).contains(bit), pattern.match(output).hasMatch()) << "bit " << bit;
        EXPECT_TRUE(status & kExitUnusableBits);
        EXPECT_FALSE(parseDriveReading(output).hasData());
    }
    EXPECT_GE(samples, 6);
}

// Serial numbers and the watched counters of real outputs, in every layout the corpus has.
TEST(DriveReadingParse, CountersOfRealOutputs)
{
    using Counters = QMap<QString, qint64>;
    const struct {
        const char *file;
        const char *serial;
        Counters counters;
        int oddValues;
    } cases[] = {
        {"emulated/smartctl-ata-a.txt", "OK0001", {{counter::kReallocated, 0}}, 0},
        {"ata_a/lhw_hgst_hus724020ala640_FAILED_realloc1303_pending86_readfailure_7.4.txt", "--",
         {{counter::kReallocated, 1303}, {counter::kCurrentPending, 86}, {counter::kOfflineUncorrectable, 0}}, 0},
        // "53045 (0 5)" and a 188 that is three counters in one raw value
        {"ata_a/lhw_seagate_ironwolfpro_st10000ne0004_FAILED_realloc53045_7.1.txt", "--",
         {{counter::kReallocated, 53045},
          {counter::kReportedUncorrectable, 3367},
          {counter::kCommandTimeout, 197573214335},
          {counter::kCurrentPending, 152},
          {counter::kOfflineUncorrectable, 152}},
         0},
        // the old layout without UPDATED
        {"ata_a/smwww_maxtor_4k080h4_FAILED_failing_now_in_the_past_no_UPDATED_col_5.0-24.txt", "674119123435",
         {{counter::kReallocated, 499}, {counter::kCurrentPending, 338}, {counter::kOfflineUncorrectable, 0}}, 0},
        // NVMe: critical warning 0x09, spare 0 % under a threshold of 10 %
        {"nvme_a/lhw_transcend_mte220s_FAILED_cw0x09_media_errors_75664_spare0_7.1.txt", nullptr,
         {{counter::kCriticalWarning, 0x09}, {counter::kMediaErrors, 75664}, {counter::kSpareLow, 1}}, 0},
        {"nvme_a/lhw_samsung_960evo_FAILED_percentage_used_255pct_7.1.txt", nullptr, {{counter::kWearLevel, 2}}, 0},
        {"emulated/smartctl-nvme1-a.txt", "NVME0002",
         {{counter::kCriticalWarning, 0x02}, {counter::kMediaErrors, 0}, {counter::kSpareLow, 0}, {counter::kWearLevel, 0}}, 0},
        // smartctl 6.6 with one blank after the colon
        {"nvme_a/pysmart_wdc_wds100t2b0c_smartctl6.6_single_space.txt", nullptr,
         {{counter::kCriticalWarning, 0}, {counter::kMediaErrors, 0}, {counter::kSpareLow, 0}, {counter::kWearLevel, 0}}, 0},
        // SAS: the grown defect list and the error counter log's uncorrected errors (read, write,
        // verify summed), in the aligned layout and in a copy with single blanks
        {"nosmart/pve_sas_scsi_health_ok_no_ata_attribute_table.txt", nullptr, {{counter::kGrownDefects, 0}}, 0},
        {"scsi_a/pysmart_hgst_hus726040al5210_sas_megaraid_smartctl7.1.txt", "XXXXXXXX",
         {{counter::kGrownDefects, 0}, {counter::kScsiUncorrected, 0}, {counter::kSelftestErrors, 0}}, 0},
        {"scsi_a/pysmart_hgst_huh721212al4204_sas_single_blanks_smartctl7.1.txt", "8DG3J2ZD",
         {{counter::kGrownDefects, 0}, {counter::kScsiUncorrected, 0}, {counter::kSelftestErrors, 0}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const DriveReading reading = parseDriveReading(corpusText(QString::fromLatin1(c.file)));
        if (c.serial) {
            EXPECT_EQ(reading.serial, QString::fromLatin1(c.serial));
        }
        for (auto it = c.counters.cbegin(); it != c.counters.cend(); ++it)
            EXPECT_EQ(reading.counters.value(it.key(), -1), it.value()) << it.key().toStdString();
        EXPECT_EQ(reading.oddValues.size(), c.oddValues) << reading.oddValues.join(u'|').toStdString();
        EXPECT_FALSE(reading.asleep());
    }
}

// Raw values in the formats drives and drive databases print them.
TEST(DriveReadingParse, RawValueFormats)
{
    const struct {
        const char *raw;
        std::optional<qint64> value;
    } cases[] = {
        {"0", 0},
        {"53045 (0 5)", 53045},
        {"35 (Min/Max 18/46)", 35},
        {"0 0 0", 0},
        {"1 2 3", 6},
        {"0x00000000002a", 42},
        {"1,234", 1234},
        {"99999999999999999999999", std::numeric_limits<qint64>::max()},
        {"0/0", std::nullopt},
        {"7963h+07m+54.620s", std::nullopt},
        {"---", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(counterRawValue(QString::fromLatin1(c.raw)), c.value) << c.raw;
}

// A counter whose raw value is no number is left out and named; a drive left asleep says so.
TEST(DriveReadingParse, OddValuesAndStandby)
{
    const QString table = QStringLiteral(
        "Serial Number:    ODD1\n"
        "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
        "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       0/0\n"
        "197 Current_Pending_Sector  0x0012   100   100   000    Old_age   Always       -       3\n"
        "198 Offline_Uncorrectable   0x0010   100   100\n"
        "\n");
    const DriveReading odd = parseDriveReading(table);
    EXPECT_EQ(odd.counters, (QMap<QString, qint64>{{counter::kCurrentPending, 3}, {counter::kFailedInThePast, 0}}));
    EXPECT_EQ(odd.oddValues.size(), 2);
    EXPECT_TRUE(odd.oddValues.first().contains(QStringLiteral("0/0")));

    const DriveReading asleep = parseDriveReading(QStringLiteral(
        "smartctl 7.3 2022-02-28 r5338 [x86_64-linux-6.1.0-58-amd64] (local build)\n\nDevice is in STANDBY mode, exit(2)\n"));
    EXPECT_EQ(asleep.asleepMode, QStringLiteral("STANDBY"));
    EXPECT_FALSE(asleep.hasData());
}

// What the export takes from real outputs beyond the watched counters: attribute rows with exact
// raw values (48-bit counts, a temperature with its detail; none where the raw value is no single
// number), the power-on hours, and the newest self-test with the hours it ran at.
TEST(DriveReadingParse, ExportReadingsOfRealOutputs)
{
    const struct {
        const char *file;
        int id;                       // an attribute row to look at; 0 none
        std::optional<int> value;
        std::optional<qint64> raw;
        std::optional<qint64> powerOn;
        std::optional<parsers::SelfTestVerdict> selftest;
        std::optional<qint64> selftestHours;
    } cases[] = {
        {"ata_a/smwww_hitachi_dk23aa_FAILED_three_failing_now_48bit_raw_5.30.txt", 1, 99, 68719476757, 21783,
         parsers::SelfTestVerdict::Passed, 5445},
        {"ata_a/lhw_hitachi_hds721050cla362_FAILED_pending24847_readfailure_7.1.txt", 12, 100, 1096, 14516,
         parsers::SelfTestVerdict::Failed, 14249},
        {"ata_a/lhw_seagate_lenovo_st10000nm0086_model_with_spaces_FAILED_multizone_NOW_7.1.txt", 190, 82, 18, 3429,
         parsers::SelfTestVerdict::Passed, 2211},
        {"ata_a/lhw_seagate_lenovo_st10000nm0086_model_with_spaces_FAILED_multizone_NOW_7.1.txt", 241, 100, 131851857111, 3429,
         parsers::SelfTestVerdict::Passed, 2211},
        // "0/0": no raw number; "7963h+07m+54.620s": no raw number, but the power-on hours.
        {"ata_a/pve_ssd_raw_0slash0_and_hms_poh_brief_smartctl7.1.txt", 1, 120, std::nullopt, 7963, std::nullopt, std::nullopt},
        {"nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt", 0, std::nullopt, std::nullopt, 3441,
         parsers::SelfTestVerdict::Passed, 3441},
        {"nvme_a/lhw_samsung_pm9a3_healthy_with_selftest_log_7.5.txt", 0, std::nullopt, std::nullopt, 24125, std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const parsers::DriveReading r = parsers::parseDriveReading(QString::fromUtf8(corpusBytes(QString::fromLatin1(c.file))));
        if (c.id) {
            const auto row = std::find_if(r.attributes.begin(), r.attributes.end(), [&](const parsers::AtaAttributeRow &a) { return a.id == c.id; });
            ASSERT_NE(row, r.attributes.end());
            EXPECT_EQ(row->value, c.value);
            EXPECT_EQ(row->raw, c.raw);
        } else {
            EXPECT_TRUE(r.attributes.isEmpty());
            EXPECT_FALSE(r.nvmeFields.isEmpty());
        }
        EXPECT_EQ(r.powerOnHours, c.powerOn);
        EXPECT_EQ(r.selftestVerdict, c.selftest ? std::optional<int>(int(*c.selftest)) : std::nullopt);
        EXPECT_EQ(r.selftestPowerOnHours, c.selftestHours);
    }
}

// The power-on time in every form smartctl prints attribute 9, and SCSI's; the export's power-on
// seconds and self-test age rest on it.
TEST(DriveReadingParse, PowerOnTimeInEveryForm)
{
    const struct {
        const char *file;
        std::optional<qint64> hours;
    } files[] = {
        {"ata_a/pve_ssd_raw_0slash0_and_hms_poh_brief_smartctl7.1.txt", 7963},                  // 7963h+07m+54.620s
        {"ata_a/smwww_fujitsu_mhr2040at_FAILED_write_error_count_5.1-18.txt", 1335},            // Power_On_Seconds 1335h+10m+34s
        {"ata_a/smwww_hitachi_dk23ba_PASSED_in_the_past_old_selftest_header_5.0-25.txt", 701}, // 701 h + 42 m
        {"selftest/smwww_maxtor_5.0-49_extended_captive_interrupted_host_reset.txt", 27},      // 27 h + 13 m
        {"emulated/smartctl-ata-a.txt", 1},
    };
    for (const auto &c : files) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(parseDriveReading(corpusText(QString::fromLatin1(c.file))).powerOnHours, c.hours);
    }
    const struct {
        const char *name, *raw;
        std::optional<qint64> hours;
    } raws[] = {
        {"Power_On_Hours", "14356", 14356},
        {"Power_On_Hours", "18 (140 16 0)", 18},
        {"Power_On_Minutes", "600", 10},
        {"Power_On_Half_Minutes", "1200", 10},
        {"Power_On_Seconds", "7200", 2},
        {"Power_On_Hours_and_Msec", "51472h+52m+26.660s", 51472},
        {"Unknown_Attribute", "5", std::nullopt},
        {"Power_On_Hours", "0/0", std::nullopt},
    };
    for (const auto &c : raws)
        EXPECT_EQ(powerOnHoursOf(QString::fromLatin1(c.name), QString::fromLatin1(c.raw)), c.hours) << c.name << " " << c.raw;
}
