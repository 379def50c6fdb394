// Self-test outputs: the most recent log entry and how the scheduled test and the disk-tools
// poll judge it, the progress of a running test, and the answer to starting one.
#include "CorpusSupport.h"

#include "checks/parsers/ParseText.h"
#include "checks/parsers/SelfTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace parsers;

namespace {

// Corpus bytes go through driveToolText before they are parsed, so the parser gets decoded text
// here just as it does in the tests below, and not the raw bytes of the file.
SelfTestLog logOf(const QString &file)
{
    return parseSelfTestLog(driveToolText(corpusBytes(file)));
}

} // namespace

// Each corpus file is checked in three layers: which line the parser takes as the newest entry,
// the verdict it draws from that line, and what the two users of the verdict make of it. A wrong
// entry therefore shows up separately from a wrong verdict.
TEST(SelfTest, MostRecentEntryOfTheCorpusLogs)
{
    struct Case {
        const char *file;
        const char *entryStart; // nullptr: no "# 1" line
        // An empty verdict means that the log has no entry at all. It differs from V::Other, which
        // stands for an entry that neither passed nor failed, such as an interrupted or still
        // running test.
        std::optional<SelfTestVerdict> verdict;
    };
    using V = SelfTestVerdict;
    // The expected starts include the runs of blanks between the columns and, for NVMe, the blank
    // before the 0. They are part of the comparison and must not be tidied up.
    const std::vector<Case> cases = {
        {"selftest/lhw_x_hgst_hus726020ala610_servo_seek_failure_70pct.txt", "# 1  Short offline       Completed: servo/seek failure", V::Failed},
        {"selftest/lhw_x_samsung_hm640jj_handling_damage_readfailure_interrupted_aborted.txt", "# 1  Short offline       Completed: handling damage??", V::Failed},
        {"selftest/lhw_x_seagate_st2000dm006_fatal_or_unknown_error.txt", "# 1  Vendor (0x50)       Fatal or unknown error", V::Failed},
        {"selftest/lhw_x_seagate_st2000lm007_electrical_failure_90pct.txt", "# 1  Extended offline    Completed: electrical failure", V::Failed},
        {"selftest/smwww_maxtor_5.0-24_off-line_read_failure_old_header.txt", "# 1  Extended off-line   Completed: read failure", V::Failed},
        {"selftest/smwww_maxtor_5.22_repeated_read_failures_hex_lba.txt", "# 1  Extended offline    Completed: read failure", V::Failed},
        // Two "# 1" lines: the first one counts.
        {"selftest/truenas_l_selftest_ata_single_lines_servo_seek_and_selective_in_progress.txt", "# 1  Extended offline    Completed: servo/seek failure", V::Failed},
        {"selftest/lhw_x_wdc_green_ssd_fatal_unknown_0xc_interrupted_aborted.txt", "# 1  Reserved (0x05)     Completed without error", V::Passed},
        {"selftest/truenas_l_selftest_ata_freebsd_smartctl6.6_standalone.txt", "# 1  Short offline       Completed without error", V::Passed},
        {"emulated/smartctl-ata-selftest.txt", "# 1  Short offline       Completed without error", V::Passed},
        {"selftest/smwww_maxtor_5.0-49_extended_captive_interrupted_host_reset.txt", "# 1  Extended captive    Interrupted (host reset)", V::Other},
        {"selftest/lhw_x_intel_320_ssd_in_progress_150pct_unknown_status_0xd.txt", "# 1  Vendor (0xff)       Self-test routine in progress", V::Other},
        // The bare "Completed" of smartctl 5.0 passed; SCSI's "Completed, segment failed" failed.
        {"ata_a/smwww_maxtor_PASSED_but_temperature_FAILING_NOW_5.0-24.txt", "# 1  Short off-line      Completed      ", V::Passed},
        {"selftest/truenas_l_selftest_scsi_smartctl5.37_old_header_segment_failed.txt", "# 1  Background long   Completed, segment failed", V::Failed},
        // NVMe logs number their entries " 0", " 1": " 0" is the newest.
        {"selftest/lhw_x_nvme_dell_pm1725b_selftest_log_short_extended.txt", " 0   Extended          Completed without error", V::Passed},
        {"selftest/lhw_x_nvme_toshiba_kbg40_selftest_log_aborted_self_test_command.txt", " 0   Extended          Completed without error", V::Passed},
        {"nvme_a/pysmart_toshiba_kbg30zmv256g_smartctl7.4_selftest.txt", " 0   Extended          Completed without error", V::Passed},
        {"nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt", " 0   Extended          Completed without error", V::Passed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const SelfTestLog log = logOf(QString::fromUtf8(c.file));
        if (c.entryStart) {
            // A prefix is enough to tell which line was taken; the columns after it, such as hours
            // and error address, are not pinned. The full entry is printed when the comparison
            // fails.
            EXPECT_TRUE(log.firstEntry.startsWith(QString::fromUtf8(c.entryStart))) << qPrintable(log.firstEntry);
        } else {
            EXPECT_TRUE(log.firstEntry.isNull());
        }
        // Two optionals are compared: both empty counts as equal, and an empty one never equals a
        // verdict.
        EXPECT_EQ(log.verdict, c.verdict);
        // Both judges read the verdict: the scheduled test fails only a failed entry; the poll
        // stores 1, 0 or -1, and nothing without an entry.
        EXPECT_EQ(log.scheduledTestFailed(), c.verdict == V::Failed);
        // The missing verdict has to be tested first, because reading through an empty optional is
        // undefined. An interrupted entry, V::Other, falls through both comparisons and gives -1;
        // a read failure gives 0.
        const std::optional<float> poll = !c.verdict ? std::nullopt
                                          : *c.verdict == V::Passed ? std::optional<float>(1.0f)
                                          : *c.verdict == V::Failed ? std::optional<float>(0.0f)
                                                                    : std::optional<float>(-1.0f);
        EXPECT_EQ(log.pollHistoryValue(), poll);
    }
}

// Short logs written in place isolate the choice of words from the layout of real outputs. Only
// the verdict is compared.
TEST(SelfTest, VerdictWordsWithinTheEntry)
{
    struct Case {
        const char *log;
        std::optional<SelfTestVerdict> verdict;
    };
    using V = SelfTestVerdict;
    // The case with CR LF line ends has a failed "# 1" above a passed "# 2" and expects Failed: an
    // older entry does not soften the newest one. The indented entry gives no verdict, although it
    // holds the words of a failure.
    const std::vector<Case> cases = {
        // "Completed without error" wins even beside a failure word.
        {"# 1  Short offline       Completed without error  Fatal\n", V::Passed},
        {"# 1  Short offline       Aborted by host               90%\n", V::Other},
        {"# 1  Short offline       Completed: read failure\r\n# 2  Short offline  Completed without error\r\n", V::Failed},
        // Only a line that begins with "# 1" is an entry ("# 10" begins so too, but comes later).
        {"  # 1  Short offline       Completed: read failure\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(parseSelfTestLog(QString::fromUtf8(c.log)).verdict, c.verdict);
    }
}

TEST(SelfTest, ProgressOfTheCapabilitiesOutput)
{
    struct Case {
        const char *file;
        bool inProgress;
        // Zero is a real value here and differs from an empty optional: the Kingston output has a
        // running test with 0 % remaining. Code that uses this field must ask whether it has a
        // value, not whether it is nonzero.
        std::optional<int> remaining;
        bool aborted;
        // The text shows the part already done, 100 minus the remaining part: 70 % remaining reads
        // "Progress: 30 %". An aborted test has its own wording, while the output with the servo
        // failure just reads as no test running.
        const char *progressText;
    };
    const std::vector<Case> cases = {
        {"capabilities/lhw_x_toshiba_md04aca400_selftest_in_progress_90pct_remaining.txt", true, 90, false, "Progress: 10 %"},
        {"capabilities/lhw_x_hitachi_hds723020bla642_in_progress_70pct.txt", true, 70, false, "Progress: 30 %"},
        {"capabilities/lhw_x_toshiba_mg05aca800e_in_progress_10pct.txt", true, 10, false, "Progress: 90 %"},
        {"capabilities/lhw_x_kingston_sh103_ssd_in_progress_0pct_remaining.txt", true, 0, false, "Progress: 100 %"},
        {"ata_a/pysmart_seagate_oos12000g_hdd_selftest_in_progress_smartctl7.1.txt", true, 30, false, "Progress: 70 %"},
        {"capabilities/fragment_synology_exec_status_16_aborted_space_indented.txt", false, std::nullopt, true, "The test has been aborted"},
        {"capabilities/smwww_fujitsu_mhr2020at_exec_status_105_servo_failed_5.32.txt", false, std::nullopt, false, "No test in progress"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = driveToolText(corpusBytes(QString::fromUtf8(c.file)));
        const SelfTestProgress progress = parseSelfTestProgress(text);
        EXPECT_EQ(progress.inProgress, c.inProgress);
        EXPECT_EQ(progress.percentRemaining, c.remaining);
        EXPECT_EQ(progress.aborted, c.aborted);
        // The first argument is left null, so the wording has to come from the capabilities text
        // alone.
        EXPECT_EQ(selfTestState(QString(), text).progressText(), QString::fromUtf8(c.progressText));
    }
}

TEST(SelfTest, StartingATest)
{
    EXPECT_EQ(parseSelfTestStart(driveToolText(corpusBytes("emulated/smartctl-ata-tshort.txt"))), SelfTestStart::Started);
    EXPECT_EQ(parseSelfTestStart(u"smartctl: Operation not supported by device"), SelfTestStart::NotSupported);
    // The device was opened, but nothing says that a test began. That counts as not supported and
    // not as an unexpected answer.
    EXPECT_EQ(parseSelfTestStart(u"=== START OF INFORMATION SECTION ===\nNVMe device successfully opened\n"), SelfTestStart::NotSupported);
    // A usage error neither starts a test nor speaks of the drive's abilities, so it is kept apart
    // from NotSupported.
    EXPECT_EQ(parseSelfTestStart(driveToolText(corpusBytes("nosmart/missing_device_argument_usage_error_smartctl6.5.txt"))),
              SelfTestStart::Unexpected);
}

// Current smartctl versions start NVMe and SCSI tests with other words; drives the tool cannot
// test say why.
TEST(SelfTest, StartMarkersOfCurrentToolsAndDrivesThatCannotTest)
{
    struct Case {
        // The bytes themselves are held instead of a file name, because the cases come from two
        // sources, fixtureBytes and corpusBytes.
        QByteArray output;
        SelfTestStart start;
        const char *reason; // for CannotTest
    };
    // The reasons are compared for equality, including the run of blanks after "SMART support
    // is:". The parser has to hand on the tool's wording without squeezing blanks.
    const Case cases[] = {
        {fixtureBytes("selftest-start-nvme-smartctl7.4.txt"), SelfTestStart::Started, ""},
        {fixtureBytes("selftest-start-sas-short-background.txt"), SelfTestStart::Started, ""},
        {corpusBytes("emulated/smartctl-ata-tshort.txt"), SelfTestStart::Started, ""},
        {fixtureBytes("selftest-start-virtio-unable-to-detect.txt"), SelfTestStart::CannotTest, "/dev/vda: Unable to detect device type"},
        {corpusBytes("nosmart/usb_unknown_bridge_sandisk_extreme_d_test_smartctl7.4.txt"), SelfTestStart::CannotTest,
         "/dev/sdb: Unknown USB bridge [0x0781:0x558c (0x1012)]"},
        {corpusBytes("nosmart/usb_unknown_bridge_wd_smartctl5.41_raspberrypi_old_wording.txt"), SelfTestStart::CannotTest,
         "/dev/sda: Unknown USB bridge [0x1058:0x10a8 (0x1042)]"},
        {corpusBytes("nosmart/usb_read_device_identity_failed_pve_smartctl7.2.txt"), SelfTestStart::CannotTest,
         "Read Device Identity failed: scsi error unsupported field in scsi command"},
        {corpusBytes("nosmart/pysmart_avago_mr9361_unavailable_smartctl7.3.txt"), SelfTestStart::CannotTest,
         "SMART support is:     Unavailable - device lacks SMART capability."},
    };
    for (const Case &c : cases) {
        const QString text = driveToolText(c.output);
        // The cases have no name of their own, so the whole output serves to identify the one that
        // failed.
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseSelfTestStart(text), c.start);
        // This is asked for the started tests too, where the reason must come back empty.
        EXPECT_EQ(selfTestCannotTestReason(text), QString::fromUtf8(c.reason));
    }
}

// A failed NVMe test is read from its newest entry; a test that still runs is told apart from
// the earlier test the newest entry shows.
TEST(SelfTest, NewestEntryOfNvmeAndScsiLogsAndTestsStillRunning)
{
    struct Case {
        QByteArray output;
        const char *entryStart;
        std::optional<SelfTestVerdict> verdict;
        // The flag is independent of the verdict. In the Samsung output the newest entry is an
        // earlier test that passed while another one runs, so Passed goes with true; in the SAS
        // log the entry itself is the running test, so Other goes with true.
        bool inProgress;
    };
    using V = SelfTestVerdict;
    const Case cases[] = {
        {fixtureBytes("selftest-log-nvme-failed-segments.txt"), " 0   Short             Completed: failed segments", V::Failed, false},
        {corpusBytes("nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt"), " 0   Extended", V::Passed, true},
        {corpusBytes("selftest/lhw_x_nvme_dell_pm1725b_selftest_log_short_extended.txt"), " 0   Extended", V::Passed, false},
        {fixtureBytes("selftest-log-sas-in-progress.txt"), "# 1  Background short  Self test in progress", V::Other, true},
        {corpusBytes("emulated/smartctl-ata-selftest.txt"), "# 1  Short offline", V::Passed, false},
    };
    for (const Case &c : cases) {
        const SelfTestLog log = parseSelfTestLog(driveToolText(c.output));
        // The trace needs the parsed entry, so parsing comes before it. When an expectation fails,
        // the message shows which line the parser picked.
        SCOPED_TRACE(log.firstEntry.toStdString());
        EXPECT_TRUE(log.firstEntry.startsWith(QString::fromUtf8(c.entryStart)));
        EXPECT_EQ(log.verdict, c.verdict);
        EXPECT_EQ(log.testInProgress, c.inProgress);
    }
}

// The flag is checked in both directions, so a parser that raised it for an ordinary log with
// entries would fail as well.
TEST(SelfTest, LogNotSupported)
{
    EXPECT_TRUE(parseSelfTestLog(u"SMART Self-test Log not supported\n").logNotSupported);
    EXPECT_FALSE(logOf("emulated/smartctl-ata-selftest.txt").logNotSupported);
}
