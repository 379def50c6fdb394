// I/O-error lines: which lines count and for what, the rules that attribute them to disk
// records, and the Linux kernel forms on real kernel logs.
#include "CorpusSupport.h"
#include "support/log_capture.h"

#include "checks/parsers/IoErrorRules.h"
#include "checks/parsers/LogScan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace parsers;

TEST(IoErrorLines, SimulatedLogRules)
{
    // The expected parts of a classified line. storageGroup false together with an empty disk
    // means that the line must not be classified at all.
    struct Case {
        const char *line;
        bool storageGroup;
        const char *group;
        std::optional<int> disk;
    };
    // All digits after "disk" are read, so disk12 gives 12 and not 1. A group name is the text
    // between the quotes after LVG: without a closing quote it runs to the end of the line, and
    // without an opening one it stays empty, yet the line is still a storage group error.
    const std::vector<Case> cases = {
        {"Nov 17 15:39:31 mac kernel[0]: disk2s1: I/O error.", false, "", 2},
        {"Nov 17 15:39:31 mac KERNEL[0]: disk2s1: I/O error.", false, "", 2},
        // Without "kernel" in any case the line counts for nobody.
        {"Nov 17 15:39:31 mac fsck[12]: disk2s1: I/O error.", false, "", std::nullopt},
        // The first "disk" decides, and no digits after it read as 0.
        {"Nov 17 15:39:31 diskhost kernel[0]: disk3s2: I/O error.", false, "", 0},
        {"Nov 17 15:39:31 mac kernel[0]: disk12: I/O error (disk7)", false, "", 12},
        // No "disk" at all: nobody.
        {"Nov 17 15:39:31 mac kernel[0]: hfs: I/O error reading journal", false, "", std::nullopt},
        // ": I/O error" is case-sensitive.
        {"Nov 17 15:39:31 mac kernel[0]: disk2s1: i/o error.", false, "", std::nullopt},
        {"Nov 17 15:39:31 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Macintosh HD\" (1A2B), member 3C4D",
         true, "Macintosh HD", std::nullopt},
        {"Nov 17 15:39:31 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Unclosed",
         true, "Unclosed", std::nullopt},
        {"Nov 17 15:39:31 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca", true, "", std::nullopt},
        {"Nov 17 15:39:31 mac kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca validation problems", false, "", std::nullopt},
        // Both rules at once.
        {"kernel: disk4: I/O error; CoreStorageGroup::completeIORequest - error detected for LVG \"Data\"", true, "Data", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = classifyLogLine(QString::fromUtf8(c.line), SystemLogDialect::Simulated);
        if (!c.storageGroup && !c.disk) {
            EXPECT_FALSE(line.has_value());
            continue;
        }
        // The accesses below need a value; dereferencing an empty optional would be undefined.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->storageGroupError, c.storageGroup);
        // Qt treats a null and an empty string as equal, so "" also covers a group name that was
        // not set.
        EXPECT_EQ(line->groupName, QString::fromUtf8(c.group));
        EXPECT_EQ(line->diskNumber, c.disk);
        // The device name is filled for Linux lines only. Here the disk number or the group name
        // leads to the record.
        EXPECT_TRUE(line->kernelName.isNull());
        // The whole line is kept unchanged, because the rules later store it as the last line of
        // the disk it counts for.
        EXPECT_EQ(line->text, QString::fromUtf8(c.line));
    }
}

TEST(IoErrorLines, LinuxKernelForms)
{
    struct Case {
        const char *line;
        const char *device; // nullptr: not an error line
    };
    // The device name follows "dev" or "device", also inside brackets as in "(device dm-1)". It is
    // taken as written, so sda8 stays sda8 and is not cut down to sda. Unlike in the simulated
    // log, the lower-case "i/o error" of the BTRFS line counts. The XFS line names dm-0 without
    // one of these words and therefore has no device.
    const std::vector<Case> cases = {
        {"Dec 15 06:12:20 host kernel: [ 8.38] I/O error, dev sde, sector 40000 op 0x0:(READ) flags 0x80700", "sde"},
        {"Dec 15 06:12:20 host kernel: blk_update_request: I/O error, dev sdb, sector 93827644 op 0x0:(READ)", "sdb"},
        {"Dec 15 06:12:20 host kernel: print_req_error: I/O error, dev sdc, sector 2048", "sdc"},
        {"Dec 15 06:12:20 host kernel: end_request: I/O error, dev sr0, sector 2035860", "sr0"},
        // A medium error that says no "I/O error" is still a disk error.
        {"Dec 15 06:12:20 host kernel: critical medium error, dev nvme1n1, sector 40000 op 0x0:(READ)", "nvme1n1"},
        {"Apr 16 07:07:38 w kernel: [33713.705845] blk_update_request: critical medium error, dev sdb, sector 5120", "sdb"},
        {"Apr 16 07:07:38 w kernel: critical target error, dev sdd, sector 10 op 0x1:(WRITE)", "sdd"},
        {"Apr 16 07:07:38 w kernel: timeout error, dev sdd, sector 10 op 0x0:(READ)", "sdd"},
        // The device refusing a command it does not have is not a failing disk.
        {"Apr 16 07:07:38 w kernel: operation not supported error, dev sda, sector 0 op 0x9:(WRITE_ZEROES)", nullptr},
        {"Dec 15 06:12:20 host kernel: Buffer I/O error on dev sde, logical block 5000, async page read", "sde"},
        {"Dec 15 06:12:20 host kernel: Buffer I/O error on dev sda8, logical block 8388772, lost async page write", "sda8"},
        {"Dec 15 06:12:20 host kernel: Buffer I/O error on device sr0, logical block 508965", "sr0"},
        {"Nov 22 17:46:19 s kernel: EXT4-fs warning (device dm-1): ext4_end_bio:316: I/O error -5 writing to inode 10223621", "dm-1"},
        {"Nov 22 17:46:19 s kernel: BTRFS warning (device sda1): i/o error at logical 12345 on dev /dev/sda1, physical 67", "sda1"},
        // File-system lines without an I/O error, and I/O errors without a device, do not count.
        {"Nov 22 17:46:19 s kernel: BTRFS info (device sda1): disk space caching is enabled", nullptr},
        {"Nov 22 17:46:19 s kernel: EXT4-fs error (device sda1): ext4_find_entry:1455: inode #2: comm ls: reading directory lblock 0", nullptr},
        {"Nov 22 17:46:19 s kernel: XFS (dm-0): metadata I/O error in \"xfs_trans_read_buf_map\" at daddr 0x2", nullptr},
        {"Nov 22 17:46:19 s kernel: nvme0n1: I/O Cmd(0x2) @ LBA 0, 8 blocks, I/O Error (sct 0x2 / sc 0x86) DNR", nullptr},
        {"Nov 22 17:46:19 s kernel: ata3.00: error: { UNC }", nullptr},
        // Only kernel lines count: the syslog tag says so, not a quotation in another program's line.
        {"Nov 22 17:46:19 s myscript[5]: I/O error, dev sda, sector 1", nullptr},
        {"Dec 15 09:24:29 guest user.notice Vigilon[315]: Alert: Vigilon has detected an 'I/O Error' on the disk named "
         "/media/sda (/dev/sda)! Full message from 'kernel.log': Dec 15 09:23:32 guest kern.err kernel: [ 16.634169] "
         "Buffer I/O error on dev sda, logical block 20000, async page read",
         nullptr},
        {"Dec 15 09:23:32 guest kern.err kernel: [ 16.634169] Buffer I/O error on dev sda, logical block 20000", "sda"},
        {"2026-12-15T09:23:32.123456+00:00 guest kernel: I/O error, dev nvme0n1, sector 8 op 0x0:(READ)", "nvme0n1"},
        // The simulated log's form means nothing on Linux.
        {"Nov 17 15:39:31 mac kernel[0]: disk2s1: I/O error.", nullptr},
        // A name that is no device name.
        {"Nov 22 17:46:19 s kernel: I/O error, dev , sector 1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = classifyLogLine(QString::fromUtf8(c.line), SystemLogDialect::Linux);
        if (!c.device) {
            EXPECT_FALSE(line.has_value());
            continue;
        }
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->kernelName, QString::fromUtf8(c.device));
        // A Linux line carries a name and no number. Which disk it belongs to is decided later,
        // through diskForKernelName in the rule context.
        EXPECT_FALSE(line->diskNumber.has_value());
        EXPECT_FALSE(line->storageGroupError);
    }
}

namespace {

// Builds a record with just the two fields the rules match on. The error count keeps its default
// of 0, which the tests rely on when they expect an untouched record.
IoErrorDisk disk(int number, const char *name)
{
    IoErrorDisk record;
    record.diskNumber = number;
    record.diskName = QString::fromUtf8(name);
    return record;
}

// A dmesg line ("[    8.38] ...") has no syslog prefix; the system log has one, with the word
// "kernel".
QByteArray asSyslog(const QByteArray &bytes)
{
    // "[    8.38] x" becomes "Jan  1 00:00:00 host kernel: [    8.38] x", while lines that don't
    // start with a bracket pass unchanged. Without the prefix the Linux rules would find no kernel
    // tag and refuse every dmesg line. The date is arbitrary, as the counting here doesn't look at
    // it.
    QByteArray out;
    for (const QByteArray &line : bytes.split('\n'))
        out += (line.startsWith('[') ? "Jan  1 00:00:00 host kernel: " + line : line) + '\n';
    return out;
}

// Lines per device name in a Linux log.
std::map<QString, int> devicesNamed(const QByteArray &log)
{
    // A name enters the map with its first error line, so a log without any gives an empty map and
    // not a list of zeros.
    std::map<QString, int> counts;
    scanLogBuffer(log, SystemLogDialect::Linux, [&](const IoErrorLine &line) { ++counts[line.kernelName]; });
    return counts;
}

} // namespace

TEST(IoErrorLines, KernelLogsOfTheCorpus)
{
    struct Case {
        const char *file;
        std::map<QString, int> devices;
    };
    // The maps are compared as a whole: an extra device fails a case just as a missing one or a
    // wrong count does. sda and its partition sda8 are separate names here, because no disk
    // records are involved. The two emulated files must agree with each other, which shows that
    // the prefix added to dmesg lines doesn't change what is counted.
    const std::vector<Case> cases = {
        {"kernlog/dmesg_H_relative_nvme0n1_critical_medium_error_kernel6.log", {{"nvme0n1", 9}}},
        {"kernlog/dmesg_kernel6_write_io_error_did_bad_target_lost_async_page_write.log", {{"sda", 4}, {"sda8", 3}}},
        {"kernlog/dmesg_mmcblk2_blk_update_request_op_read_buffer_io_error.log", {{"mmcblk2", 4}}},
        {"kernlog/dmesg_sr0_end_request_old_kernel_split_continuation_lines.log", {{"sr0", 4}}},
        {"kernlog/dmesg_wdc_sa530_ssd_ata2_unc_medium_error_blk_update_request.log", {{"sdb", 1}}},
        {"kernlog/kernlog_redacted_hostname_dash_worker_critical_medium_error_lost_async_write.log", {{"sdb", 5}}},
        {"kernlog/kernlog_ubuntu_syslog_plus_printk_time_nvme_controller_down.log", {{"nvme0n1", 2}}},
        {"kernlog/syslog_ext4_end_bio_io_error_dm1_usb_hdd.log", {{"dm-1", 7}}},
        // Link resets, timeouts and ATA error details without a block-layer line: no count.
        {"kernlog/dmesg_ata1_fpdma_timeout_frozen_hard_reset.log", {}},
        {"kernlog/dmesg_ata3_media_error_unc_repeating.log", {}},
        {"kernlog/dmesg_nvme_io_qid5_timeout_aborting_abort_status.log", {}},
        {"kernlog/dmesg_nvme_qid0_timeout_reset_controller_removed_capacity_zero.log", {}},
        {"kernlog/journal_kblnuc_ata3_read_fpdma_media_error_with_continuation_line.log", {}},
        {"kernlog/journal_short_precise_usec_timestamps_scsi_attach_normal_lines.log", {}},
        {"kernlog/kernlog_stinkerbelle_ata3_unc_unhandled_sense_descriptor_kernel3.log", {}},
        {"kernlog/syslog_sas_ata2_hsm_violation_write_fpdma.log", {}},
        // The kernel of the emulated machine with injected read errors, in both of its forms.
        {"emulated/syslog-messages.txt", {{"sde", 3}, {"sdd", 1}, {"nvme1n1", 1}}},
        {"emulated/dmesg.txt", {{"sde", 3}, {"sdd", 1}, {"nvme1n1", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // asSyslog() is applied to every file, whichever form it has, since it leaves lines with a
        // syslog prefix as they are.
        EXPECT_EQ(devicesNamed(asSyslog(corpusBytes(QString::fromUtf8(c.file)))), c.devices);
    }
}

TEST(IoErrorLines, MacSystemLogsOfTheCorpus)
{
    // One list for all files, so the counts below are sums over the whole macOS corpus.
    QList<IoErrorDisk> disks{disk(0, "Macintosh HD"), disk(3, "Backup"), disk(5, "Data")};
    // An empty context: no exclude list and no mount times. A line can then be dropped only
    // because it isn't an I/O error line or because no record has its number.
    const IoErrorRuleContext context;
    for (const QString &file : corpusFiles({"macos"}))
        scanLogBuffer(corpusBytes(file), SystemLogDialect::Simulated,
                      [&](const IoErrorLine &line) { applyIoErrorLine(line, disks, context); });
    EXPECT_EQ(disks[0].errorCount, 2); // "disk0s2: I/O error." twice
    EXPECT_EQ(disks[0].lastLine, "17 Nov 2014 10:06:15 kernel[0]: disk0s2: I/O error.");
    EXPECT_EQ(disks[1].errorCount, 0); // an alignment error is no I/O error
    EXPECT_EQ(disks[2].errorCount, 0); // journal and mount failures are none either
}

// Joins the two stages: line() classifies a text, and the test hands the result to
// applyIoErrorLine() with its own records and context. Each test gets a new fixture object and
// with it a new log capture, so expectations about the messages concern that test alone.
class IoErrorRules : public ::testing::Test {
protected:
    IoErrorLine line(const char *text, SystemLogDialect dialect = SystemLogDialect::Simulated)
    {
        const auto classified = classifyLogLine(QString::fromUtf8(text), dialect);
        // A text that is not recognised fails the test with the text in the message. The blank
        // line returned afterwards only lets the test run on without reading an empty optional.
        EXPECT_TRUE(classified.has_value()) << text;
        return classified.value_or(IoErrorLine());
    }
    LogCapture logs;
};

TEST_F(IoErrorRules, KernelLineCountsForEveryRecordOfItsNumber)
{
    // Two records share number 2 and are not neighbours, so the search must not stop at the first
    // match. Both end with count 2 and the later line, while the record of disk 1 between them
    // stays at 0.
    QList<IoErrorDisk> disks{disk(2, "Data"), disk(1, "Boot"), disk(2, "Data copy")};
    applyIoErrorLine(line("Nov 17 15:39:31 mac kernel[0]: disk2s1: I/O error."), disks, {});
    applyIoErrorLine(line("Nov 17 15:40:00 mac kernel[0]: disk2s3: I/O error (second)"), disks, {});
    EXPECT_EQ(disks[0].errorCount, 2);
    EXPECT_EQ(disks[0].lastLine, "Nov 17 15:40:00 mac kernel[0]: disk2s3: I/O error (second)");
    EXPECT_EQ(disks[1].errorCount, 0);
    EXPECT_EQ(disks[2].errorCount, 2);
}

TEST_F(IoErrorRules, ExcludeListOnlyWhenSwitchedOn)
{
    const IoErrorLine error = line("Nov 17 15:39:31 mac kernel[0]: disk2s1: I/O error.");
    IoErrorRuleContext context;
    // The list alone has no effect and causes no message. Only with excludeEnabled set below does
    // the same line leave the count at 1, instead of raising it to 2, and write the notice.
    context.excludeList = {"Data"};
    QList<IoErrorDisk> disks{disk(2, "Data")};
    applyIoErrorLine(error, disks, context);
    EXPECT_EQ(disks[0].errorCount, 1);
    EXPECT_TRUE(logs.all().isEmpty());

    context.excludeEnabled = true;
    applyIoErrorLine(error, disks, context);
    EXPECT_EQ(disks[0].errorCount, 1);
    EXPECT_EQ(logs.all(), QStringList{"I/O-error check found I/O-error on disk but will not report the error because the disk is on the exclude list: Data"});
}

TEST_F(IoErrorRules, LinesFromBeforeAMountAreIgnored)
{
    const int year = QDate::currentDate().year();
    IoErrorRuleContext context;
    // A syslog stamp has no year, so the context supplies it. With it "Jun  9 09:59:00" can be
    // compared with the mount time.
    context.currentYear = year;
    // The key is the disk number. The mount is at 10:00, so the line of 09:59 is dropped and the
    // one of 14:30 counts.
    context.volumeMounts.insert(3, QDateTime(QDate(year, 6, 9), QTime(10, 0)));
    QList<IoErrorDisk> disks{disk(3, "USB"), disk(4, "Other")};
    applyIoErrorLine(line("Jun  9 09:59:00 mac kernel[0]: disk3s1: I/O error."), disks, context);
    EXPECT_EQ(disks[0].errorCount, 0);
    EXPECT_EQ(logs.all(), QStringList{"Found an I/O-error but ignoring it since it probably did not occur for one of the curently connected disks: "
                                      "Jun  9 09:59:00 mac kernel[0]: disk3s1: I/O error."});
    applyIoErrorLine(line("Jun  9 14:30:00 mac kernel[0]: disk3s1: I/O error."), disks, context);
    EXPECT_EQ(disks[0].errorCount, 1);
    // A stamp that cannot be read is not before the mount.
    applyIoErrorLine(line("17 Nov 2014 10:06:15 kernel[0]: disk3s2: I/O error."), disks, context);
    EXPECT_EQ(disks[0].errorCount, 2);
    // Another disk's mount changes nothing for disk 4.
    applyIoErrorLine(line("Jun  9 09:00:00 mac kernel[0]: disk4: I/O error."), disks, context);
    EXPECT_EQ(disks[1].errorCount, 1);
}

TEST_F(IoErrorRules, StorageGroupLines)
{
    IoErrorRuleContext context;
    context.excludeEnabled = true;
    context.excludeList = {"Macintosh HD"};
    // The group name only has to occur within the disk name, so both records match "Macintosh HD".
    // The exclude list is stricter: the second name contains the excluded one and is still not
    // excluded. Unlike a line with a disk number, a group line counts for a single record.
    QList<IoErrorDisk> disks{disk(0, "Macintosh HD"), disk(1, "Macintosh HD, Backup")};
    const char *text = "kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca detected for LVG \"Macintosh HD\" (1A2B)";
    // The first matching record is excluded: the next one takes the line.
    applyIoErrorLine(line(text), disks, context);
    EXPECT_EQ(disks[0].errorCount, 0);
    EXPECT_EQ(disks[1].errorCount, 1);
    EXPECT_EQ(disks[1].lastLine, text);

    // No group named, or no record holding it: the line is refused with an Error line.
    applyIoErrorLine(line("kernel[0]: CoreStorageGroup::completeIORequest - error 0xe00002ca"), disks, context);
    // The first of these two lines has no group name, the second names one that no record holds.
    // Both must leave the counts alone and write one Error message each.
    applyIoErrorLine(line("kernel[0]: CoreStorageGroup::completeIORequest - error detected for LVG \"Elsewhere\""), disks, context);
    EXPECT_EQ(disks[1].errorCount, 1);
    const QStringList errors = logs.errors();
    // Guards the index access below. The size of 2 also shows that passing over the excluded disk
    // writes no Error message.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].startsWith("I/O-error check found I/O-error but we are ignoring it because of validation problems: kernel[0]"));
}

TEST_F(IoErrorRules, LinuxLinesCountForTheDiskHoldingTheDevice)
{
    IoErrorRuleContext context;
    // Stands in for the lookup from a kernel device name to a disk number. The disk sda and its
    // partition sda8 both give 0, dm-1 gives 1, and an unknown name gives no value.
    context.diskForKernelName = [](const QString &name) -> std::optional<int> {
        if (name == "sda" || name == "sda8")
            return 0;
        if (name == "dm-1")
            return 1;
        return std::nullopt;
    };
    QList<IoErrorDisk> disks{disk(0, "System"), disk(1, "Crypt")};
    // Captures the records by reference, so the counts build up over the four calls.
    const auto feed = [&](const char *text) { applyIoErrorLine(line(text, SystemLogDialect::Linux), disks, context); };
    feed("Jan  1 00:00:00 h kernel: I/O error, dev sda, sector 68537632 op 0x1:(WRITE)");
    feed("Jan  1 00:00:00 h kernel: Buffer I/O error on dev sda8, logical block 8388772, lost async page write");
    feed("Jan  1 00:00:00 h kernel: EXT4-fs warning (device dm-1): ext4_end_bio:316: I/O error -5 writing");
    // The lookup has no answer for sdz, so the line is dropped without a message, as the empty log
    // at the end confirms. A storage group that no record holds does cause an Error message.
    feed("Jan  1 00:00:00 h kernel: I/O error, dev sdz, sector 1"); // no known disk
    // One line for sda and one for sda8, both attributed to disk 0. The last line is the one for
    // sda8, because it was fed later.
    EXPECT_EQ(disks[0].errorCount, 2);
    EXPECT_EQ(disks[0].lastLine, "Jan  1 00:00:00 h kernel: Buffer I/O error on dev sda8, logical block 8388772, lost async page write");
    EXPECT_EQ(disks[1].errorCount, 1);
    EXPECT_TRUE(logs.all().isEmpty());
}

TEST(IoErrorLines, SyslogTimeStamps)
{
    struct Case {
        const char *line;
        std::optional<QDateTime> when;
    };
    // The year passed in is 2024, a leap year, so Feb 29 is a valid date and Feb 30 is not. Hour
    // 24 is outside the range of QTime. A day padded with a space is read like a two-digit one,
    // and the fraction in "13:46:58.124145" is dropped, leaving whole seconds.
    const std::vector<Case> cases = {
        {"Nov  9 09:52:13 kblnuc kernel: x", QDateTime(QDate(2024, 11, 9), QTime(9, 52, 13))},
        {"Nov 10 08:58:42 kblnuc kernel: x", QDateTime(QDate(2024, 11, 10), QTime(8, 58, 42))},
        {"Feb 20 13:46:58.124145 dev kernel: x", QDateTime(QDate(2024, 2, 20), QTime(13, 46, 58))},
        {"Feb 29 00:00:00 leap", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"Feb 30 00:00:00 none", std::nullopt},
        {"Nov 10 24:00:00 none", std::nullopt},
        {"17 Nov 2014 10:06:15 kernel[0]", std::nullopt},
        {"[  222.909534] ata3.00", std::nullopt},
        {"Nov 10", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A fixed year keeps the result independent of the day on which the test runs.
        EXPECT_EQ(syslogTimeStamp(QString::fromUtf8(c.line), 2024), c.when);
    }
}
