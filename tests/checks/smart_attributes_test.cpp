// The attribute values of "smartctl -a" as the collection stores them: the values a person
// reads off the real outputs of the corpus, and the grammar's corner cases.
#include "CorpusSupport.h"

#include "checks/parsers/ParseText.h"
#include "checks/parsers/SmartAttributes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

using namespace parsers;

namespace {

struct Expected {
    const char *name;
    double normalized;
    double raw;
};

struct CorpusCase {
    const char *file;
    AttributeSource source;
    int count; // -1: not counted
    std::vector<Expected> values;
};

// The first value of that name.
const AttributeValue *find(const AttributeReading &reading, const QString &name)
{
    for (const AttributeValue &value : reading.values)
        if (value.name == name)
            return &value;
    return nullptr;
}

AttributeReading readCorpus(const char *file)
{
    return parseSmartAttributes(driveToolText(corpusBytes(QString::fromUtf8(file))), QStringLiteral("D"));
}

} // namespace

TEST(SmartAttributes, ValuesAPersonReadsOffTheCorpus)
{
    const std::vector<CorpusCase> cases = {
        // "-f brief" layout; raw values "0/0", "7963h+07m+54.620s", "27 (Min/Max 2/49)", 2^32.
        {"ata_a/pve_ssd_raw_0slash0_and_hms_poh_brief_smartctl7.1.txt", AttributeSource::AtaTable, 24,
         {{"D: Raw_Read_Error_Rate", 120, 0},
          {"D: Power_On_Hours_and_Msec", 91, 7963},
          {"D: Temperature_Celsius", 27, 27},
          {"D: SSD_Life_Left", 91, 4294967296.0},
          {"D: Unknown_Attribute", 99, 4063273}}},
        // Thresholds printed as "---".
        {"ata_a/pve_ssd_thresh_dashes_brief_smartctl6.4.txt", AttributeSource::AtaTable, 25,
         {{"D: Temperature_Celsius", 73, 27}, {"D: Unknown_SSD_Attribute", 100, 146029805602.0}}},
        // smartctl 5.0 layout without the UPDATED column.
        {"ata_a/smwww_maxtor_4k080h4_FAILED_failing_now_in_the_past_no_UPDATED_col_5.0-24.txt", AttributeSource::AtaTable, 16,
         {{"D: Reallocated_Sector_Ct", 1, 499},
          {"D: Seek_Error_Rate", 100, 0},
          {"D: Temperature_Centigrade", 91, 24},
          {"D: Hardware_ECC_Recovered", 6, 417912090}}},
        // 48-bit raw counters.
        {"ata_a/smwww_hitachi_dk23aa_FAILED_three_failing_now_48bit_raw_5.30.txt", AttributeSource::AtaTable, 14,
         {{"D: Raw_Read_Error_Rate", 99, 68719476757.0}, {"D: Load_Cycle_Count", 50, 5110222858734.0}}},
        // Raw values with vendor detail in parentheses, and "17076h+08m+10.439s".
        {"ata_a/lhw_seagate_ironwolfpro_st10000ne0004_FAILED_realloc53045_7.1.txt", AttributeSource::AtaTable, -1,
         {{"D: Reallocated_Sector_Ct", 1, 53045},
          {"D: Power_On_Hours", 77, 20188},
          {"D: Temperature_Celsius", 39, 39},
          {"D: Head_Flying_Hours", 100, 17076}}},
        // Windows line ends (CR LF), 29 attributes, and a 0xA0 byte elsewhere in the output.
        {"ata_a/pysmart_apacer_as340_ssd_windows_smartctl7.3.txt", AttributeSource::AtaTable, 29,
         {{"D: Reallocated_Sector_Ct", 100, 0}, {"D: Power_On_Hours", 100, 3519}, {"D: Unknown_SSD_Attribute", 100, 0}}},
        // A negative minimum inside the parentheses.
        {"capabilities/lhw_x_kingston_sh103_ssd_in_progress_0pct_remaining.txt", AttributeSource::AtaTable, -1,
         {{"D: Airflow_Temperature_Cel", 30, 30}, {"D: Raw_Read_Error_Rate", 95, 0}, {"D: Power_On_Hours_and_Msec", 42, 51472}}},
        // One attribute, then the flag legend ends the table.
        {"ata_a/pve_ssd_samsung_single_attribute_brief_smartctl6.4.txt", AttributeSource::AtaTable, 1,
         {{"D: Wear_Leveling_Count", 99, 34}}},
        {"emulated/smartctl-ata-a.txt", AttributeSource::AtaTable, 7,
         {{"D: Start_Stop_Count", 100, 100}, {"D: Airflow_Temperature_Cel", 69, 31}}},

        // NVMe: thousands separators of the C locale, critical warning in hex.
        {"nvme_a/lhw_samsung_970evoplus_FAILED_critical_warning_0x0d_spare1pct_7.1.txt", AttributeSource::NvmeHealthLog, 19,
         {{"Critical Warning", 13, 13},
          {"Available Spare", 1, 1},
          {"Percentage Used", 113, 113},
          {"Host Write Commands", 17368230920.0, 17368230920.0},
          {"Power On Hours", 2683, 2683},
          {"Temperature Sensor 2", 64, 64}}},
        {"nvme_a/lhw_samsung_960evo_FAILED_percentage_used_255pct_7.1.txt", AttributeSource::NvmeHealthLog, 19,
         {{"Critical Warning", 4, 4}, {"Percentage Used", 255, 255}, {"Controller Busy Time", 1111817378, 1111817378}}},
        {"nvme_a/lhw_transcend_mte220s_FAILED_cw0x09_media_errors_75664_spare0_7.1.txt", AttributeSource::NvmeHealthLog, -1,
         {{"Critical Warning", 9, 9}, {"Media and Data Integrity Errors", 75664, 75664}, {"Available Spare", 0, 0}}},
        // German locale: '.' groups the digits ("29.426.647 [15,0 TB]").
        {"nvme_a/pysmart_toshiba_kbg30zmv256g_locale_dot_thousands_smartctl7.2.txt", AttributeSource::NvmeHealthLog, 22,
         {{"Data Units Read", 29426647, 29426647},
          {"Controller Busy Time", 8134, 8134},
          {"Power On Hours", 5809, 5809},
          {"Error Information Log Entries", 1356, 1356},
          {"Temperature", 42, 42},
          {"Warning  Comp. Temperature Time", 0, 0}}},
        // Windows: CR LF, and a no-break space byte (0xA0) between the digit groups.
        {"nvme_a/pysmart_kingston_sa2000m8_windows_smartctl7.3.txt", AttributeSource::NvmeHealthLog, 17,
         {{"Data Units Read", 21600976, 21600976},
          {"Host Read Commands", 272980851, 272980851},
          {"Controller Busy Time", 5077, 5077},
          {"Power On Hours", 3387, 3387},
          {"Temperature", 38, 38}}},
        // The error-log read failed after the health log; the health values stand.
        {"nvme_a/pysmart_apple_ssd_ap0512z_macos_getlogpage_failed_smartctl7.4.txt", AttributeSource::NvmeHealthLog, 15,
         {{"Available Spare Threshold", 99, 99}, {"Host Read Commands", 14376794, 14376794}, {"Error Information Log Entries", 0, 0}}},
        {"emulated/smartctl-nvme1-a.txt", AttributeSource::NvmeHealthLog, 17,
         {{"Critical Warning", 2, 2}, {"Temperature", 50, 50}, {"Data Units Read", 1, 1}}},

        // No table and no health log: nothing stored, the error report.
        {"ata_a/fragment_seagate_st3000dm001_5.41_passed_marginal_attributes_note.txt", AttributeSource::None, 0, {}},
        {"ata_a/pve_hdd_health_only_H_smartctl6.6.txt", AttributeSource::None, 0, {}},
        {"nosmart/usb_unknown_bridge_8564_7000_smartctl6.6.txt", AttributeSource::None, 0, {}},
        {"nosmart/pve_sas_scsi_health_ok_no_ata_attribute_table.txt", AttributeSource::None, 0, {}},
    };
    for (const CorpusCase &c : cases) {
        SCOPED_TRACE(c.file);
        const AttributeReading reading = readCorpus(c.file);
        EXPECT_EQ(reading.source, c.source);
        if (c.count >= 0) {
            EXPECT_EQ(reading.values.size(), c.count);
        }
        for (const Expected &e : c.values) {
            SCOPED_TRACE(e.name);
            const AttributeValue *value = find(reading, QString::fromUtf8(e.name));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->normalized, float(e.normalized));
            EXPECT_EQ(value->raw, float(e.raw));
        }
    }
}

// Where the grammar, read as it stands, gives something else than a reader would say. These
// pin the documented reading so that a change is deliberate.
TEST(SmartAttributes, LiteralGrammarOnOddOldLayouts)
{
    // smartctl 5.0 wrote "701 h + 42 m": the last word "m" holds no digits, so raw 0.
    const AttributeReading old = readCorpus("ata_a/smwww_hitachi_dk23ba_PASSED_in_the_past_old_selftest_header_5.0-25.txt");
    ASSERT_NE(find(old, "D: Power_On_Hours"), nullptr);
    EXPECT_EQ(find(old, "D: Power_On_Hours")->normalized, 99);
    EXPECT_EQ(find(old, "D: Power_On_Hours")->raw, 0);
    // A raw value just below 2^64 is the float nearest to it, not a saturated or wrapped number.
    EXPECT_EQ(find(old, "D: Load_Cycle_Count")->raw, 0x1p64f);

    // An attribute name with blanks ("Head flying hours", smartctl 5.x): the name runs up to the
    // flags, and the normalized value is the word after them (read literally, the fourth word
    // "hours" would store 0, which passes any low threshold).
    const AttributeReading toshiba = readCorpus("ata_a/smwww_toshiba_mk6021gas_healthy_5.1-7.txt");
    EXPECT_EQ(find(toshiba, "D: Head"), nullptr);
    ASSERT_NE(find(toshiba, "D: Head flying hours"), nullptr);
    EXPECT_EQ(find(toshiba, "D: Head flying hours")->normalized, 100);
    EXPECT_EQ(find(toshiba, "D: Head flying hours")->raw, 0);

    // A raw value printed in hex ("0x4d1c9d3c4d1c") reads as its leading decimal digit, 0.
    const AttributeReading hex = readCorpus("selftest/lhw_x_wdc_green_ssd_fatal_unknown_0xc_interrupted_aborted.txt");
    ASSERT_NE(find(hex, "D: Media_Wearout_Indicator"), nullptr);
    EXPECT_EQ(find(hex, "D: Media_Wearout_Indicator")->raw, 0);

    // A health log with a single blank after the colon (smartctl 6.6): every field is read, as
    // the watch reads it (split at ":   " literally, the disk would store nothing).
    const AttributeReading single = readCorpus("nvme_a/pysmart_wdc_wds100t2b0c_smartctl6.6_single_space.txt");
    EXPECT_EQ(single.source, AttributeSource::NvmeHealthLog);
    ASSERT_NE(find(single, "Temperature"), nullptr);
    EXPECT_EQ(find(single, "Temperature")->raw, 34);
    ASSERT_NE(find(single, "Available Spare Threshold"), nullptr);
    EXPECT_EQ(find(single, "Available Spare Threshold")->normalized, 10);
}

TEST(SmartAttributes, RepeatedAttributeIdsKeepBothRows)
{
    const AttributeReading reading = readCorpus("ata_a/smwww_wdc_wd800jd_FAILED_flags_as_letters_PO--CM_5.37.txt");
    QList<float> temperatures;
    for (const AttributeValue &value : reading.values)
        if (value.name == u"D: Temperature_Celsius")
            temperatures.append(value.normalized);
    EXPECT_EQ(temperatures, (QList<float>{82, 125}));
}

TEST(SmartAttributes, AtaTableGrammar)
{
    struct Case {
        const char *what;
        const char *output;
        std::vector<Expected> values;
    };
    const char *header = "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n";
    const std::vector<Case> cases = {
        {"the examples of the grammar",
         "194 Temperature_Celsius     0x0022   035   046   000    Old_age   Always       -       35 (Min/Max 18/46)\n"
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n",
         {{"D: Temperature_Celsius", 35, 35}, {"D: Power_On_Hours", 97, 14356}}},
        {"a blank line ends the table; what follows is not read",
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n\n"
         " 12 Power_Cycle_Count       0x0032   099   099   000    Old_age   Always       -       1153\n",
         {{"D: Power_On_Hours", 97, 14356}}},
        {"CR LF line ends do not end the table",
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\r\n"
         " 12 Power_Cycle_Count       0x0032   099   099   000    Old_age   Always       -       1153\r\n",
         {{"D: Power_On_Hours", 97, 14356}, {"D: Power_Cycle_Count", 99, 1153}}},
        {"a ')' without any '(' gives no values for that line only",
         "194 Temperature_Celsius     0x0022   035   046   000    Old_age   Always       -       35 18/46)\n"
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n",
         {{"D: Power_On_Hours", 97, 14356}}},
        {"a '(' in the first word gives no values",
         "(194 Temperature_Celsius     0x0022   035   046   000    Old_age   Always       -       35)\n"
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n",
         {}},
        {"tabs separate words too; negative raw values keep their sign",
         "194\tTemperature_Celsius\t0x0022\t035\t046\t000\tOld_age\tAlways\t-\t-5\n",
         {{"D: Temperature_Celsius", 35, -5}}},
        {"output cut short inside a line: the complete rows stand",
         "  9 Power_On_Hours          0x0032   097   097   000    Old_age   Always       -       14356\n"
         "194 Temperature_Cel",
         {{"D: Power_On_Hours", 97, 14356}}},
        {"raw values beyond the float range are the largest float, not infinity",
         "  1 Raw_Read_Error_Rate     0x000f   100   100   006    Pre-fail  Always       -       1"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000\n",
         {{"D: Raw_Read_Error_Rate", 100, FLT_MAX}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AttributeReading reading = parseSmartAttributes(QString::fromUtf8(header) + QString::fromUtf8(c.output), "D");
        EXPECT_EQ(reading.source, AttributeSource::AtaTable);
        ASSERT_EQ(reading.values.size(), qsizetype(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(reading.values[i].name, QString::fromUtf8(c.values[i].name));
            EXPECT_EQ(reading.values[i].normalized, float(c.values[i].normalized));
            EXPECT_EQ(reading.values[i].raw, float(c.values[i].raw));
        }
    }
}

TEST(SmartAttributes, NvmeFieldValues)
{
    struct Case {
        const char *text;
        double value;
    };
    const std::vector<Case> cases = {
        {"1,234,567 [632 GB]", 1234567},
        {"0x04", 4},
        {"36 Celsius", 36},
        {"100%", 100},
        {"0xffffffffff", 4294967295.0}, // read as 32 bits: saturates
        {"0x", 0},
        {"-5 Celsius", -5},
        {"29.426.647 [15,0 TB]", 29426647},
        {"5\u202F077", 5077},           // narrow no-break space as UTF-8 decodes it
        {"5\uFFFD\uFFFD\uFFFD077", 5077}, // ... and as the drive tool's ASCII reading gives it
        {"1'356", 1356},
        {"12.5", 12},                  // not groups of three: the leading digits
        {"1.2345", 1},
        {"-", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nvmeFieldValue(QString::fromUtf8(c.text)), float(c.value));
    }
}

TEST(SmartAttributes, NvmeSectionAndLineShape)
{
    const QString output = QStringLiteral(
        "ID# ATTRIBUTE_NAME nothing here\n"
        "SMART/Health Information (NVMe Log 0x02)\n"
        "Critical Warning:                   0x00\n"
        "Odd:   line:   with two separators\n"
        "One blank: 5\n"
        "NoBlank:5\n"
        "Temperature:                        36 Celsius\n"
        "Error Information (NVMe Log 0x01, 16 of 64 entries)\n"
        "Later Field:                        99\n");
    const AttributeReading reading = parseSmartAttributes(output, "D");
    EXPECT_EQ(reading.source, AttributeSource::NvmeHealthLog); // wins over "ATTRIBUTE_NAME"
    ASSERT_EQ(reading.values.size(), 3);
    EXPECT_EQ(reading.values[0].name, "Critical Warning");
    EXPECT_EQ(reading.values[1].name, "One blank");
    EXPECT_EQ(reading.values[1].raw, 5);
    EXPECT_EQ(reading.values[2].name, "Temperature");
    EXPECT_EQ(reading.values[2].raw, 36);
}

TEST(SmartAttributes, ReportText)
{
    AttributeReading found;
    found.source = AttributeSource::AtaTable;
    EXPECT_EQ(attributeReportText("smartctl -a disk0", "OUT", found), "smartctl -a disk0\n\nOUT");
    EXPECT_EQ(attributeReportText("smartctl -a disk0", "OUT", AttributeReading()),
              "An error occured or this disk does not support S.M.A.R.T. - full output follows:\n\n\nOUT");
}
