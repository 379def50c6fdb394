// vigilon-diag attributes, selftest, raid and ioerrors on files: the JSON a person gets.
#include "CorpusSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The macro has to expand to a string literal: the compiler joins it with the path that follows
// it.
const QString kDiag = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-diag");
// A sample's path; a missing sample is a failure that names it.
QString corpusPath(const char *relative)
{
    const QString path = QStringLiteral(VIGILON_CORPUS "/") + QLatin1String(relative);
    // ADD_FAILURE records the failure without stopping, so the path is still returned and the tool
    // runs on a file that is not there. Expect further failures in that test; the message naming
    // the sample is the one to follow.
    if (!QFileInfo::exists(path))
        ADD_FAILURE() << "sample " << relative << " is missing";
    return path;
}

// Runs the tool to its end and parses its standard output as one JSON object. Output that is no
// JSON object yields an empty one, in which every lookup reads as "", 0 or false. An expectation
// of 0 or false therefore holds for a missing key too and needs one with a distinct value beside
// it.
QJsonObject runDiag(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess diag;
    diag.start(kDiag, arguments);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function returning an object.
    EXPECT_TRUE(diag.waitForFinished(30000));
    if (exitCode)
        *exitCode = diag.exitCode();
    return QJsonDocument::fromJson(diag.readAllStandardOutput()).object();
}

} // namespace

class DiagParsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a build without the tool reports
        // skipped tests instead of failed ones.
        if (!QFileInfo::exists(kDiag))
            GTEST_SKIP() << "vigilon-diag is not built";
    }
};

TEST_F(DiagParsers, Attributes)
{
    // The arguments reach the program without a shell, so the space in the disk name needs no
    // quoting.
    const QJsonObject ata = runDiag({"attributes", "--disk-name", "Macintosh HD", corpusPath("emulated/smartctl-ata-a.txt")});
    EXPECT_EQ(ata["source"].toString(), "ata_attribute_table");
    const QJsonObject last = ata["values"].toArray().last().toObject();
    EXPECT_EQ(last["name"].toString(), "Macintosh HD: Airflow_Temperature_Cel");
    EXPECT_EQ(last["kind5"].toDouble(), 69);
    EXPECT_EQ(last["kind6"].toDouble(), 31);

    // For a drive without attributes the answer is found = false plus a report. The prefix alone
    // is compared, since the tool's full output follows it.
    const QJsonObject none = runDiag({"attributes", "--disk-name", "X", corpusPath("nosmart/usb_unknown_bridge_8564_7000_smartctl6.6.txt")});
    EXPECT_FALSE(none["found"].toBool());
    EXPECT_TRUE(none["report"].toString().startsWith("An error occured or this disk does not support S.M.A.R.T. - full output follows:\n\n\n"));

    int status = 0;
    runDiag({"attributes", corpusPath("emulated/smartctl-ata-a.txt")}, &status);
    EXPECT_EQ(status, 1); // no --disk-name
}

TEST_F(DiagParsers, Selftest)
{
    const QJsonObject log = runDiag({"selftest", corpusPath("selftest/lhw_x_seagate_st2000dm006_fatal_or_unknown_error.txt")});
    EXPECT_EQ(log["verdict"].toString(), "failed");
    EXPECT_TRUE(log["scheduled_test_failed"].toBool());
    EXPECT_EQ(log["poll_history_value"].toDouble(), 0);
    const QJsonObject running = runDiag({"selftest", corpusPath("capabilities/lhw_x_toshiba_mg05aca800e_in_progress_10pct.txt")});
    // smartctl tells what is left of an ATA self-test, while the text tells what is done: 10 %
    // remaining gives 100 - 10 = 90 %.
    EXPECT_EQ(running["progress_text"].toString(), "Progress: 90 %");
    EXPECT_TRUE(running["in_progress"].toBool());
    // An NVMe log of smartctl 7.4 and later tells a running test above its table.
    const QJsonObject nvme = runDiag({"selftest", corpusPath("nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt")});
    EXPECT_TRUE(nvme["in_progress"].toBool());
    // NVMe logs state the share already completed, so 28 is passed on as it is, not turned into
    // 72.
    EXPECT_EQ(nvme["percent_done"].toInt(), 28);
    EXPECT_EQ(nvme["progress_text"].toString(), "Progress: 28 %");
    EXPECT_EQ(nvme["test"].toString(), "in progress, 28 % done");
    // Back to the first sample: a log whose verdict is "failed" still says that no test is running
    // now.
    EXPECT_EQ(log["test"].toString(), "not running");
    // SCSI's "Completed, segment failed" failed.
    const QJsonObject scsi = runDiag({"selftest", corpusPath("selftest/truenas_l_selftest_scsi_smartctl5.37_old_header_segment_failed.txt")});
    EXPECT_EQ(scsi["verdict"].toString(), "failed");
    EXPECT_EQ(scsi["failed_entries"].toInt(), 1);
}

TEST_F(DiagParsers, RaidFromListingAndFromMdstat)
{
    const QJsonObject mac = runDiag({"raid", corpusPath("macos/appleraid_checkraid_degraded_failed_member_no_header_line.txt")});
    EXPECT_EQ(mac["format"].toString(), "listing");
    EXPECT_EQ(mac["degraded_count"].toInt(), 1);
    EXPECT_EQ(mac["problems"].toArray().first().toObject()["%S"].toString(), "DEGRADED");

    const QJsonObject md = runDiag({"raid", corpusPath("emulated/mdstat-kernel-failed.txt")});
    EXPECT_EQ(md["format"].toString(), "mdstat");
    EXPECT_EQ(md["set_count"].toInt(), 2);
    EXPECT_EQ(md["degraded_count"].toInt(), 2);
    EXPECT_EQ(md["problems"].toArray().first().toObject()["%D"].toString(), "md1");
    // %F carries the whole listing, not just the lines of the set that %D names.
    EXPECT_EQ(md["problems"].toArray().first().toObject()["%F"].toString(), md["listing"].toString());
}

TEST_F(DiagParsers, RaidOfEveryKindToldByContent)
{
    struct Case {
        const char *file;
        const char *format;
        int sets, degraded, offline;
        const char *kind;
    };
    // An unavailable pool counts as offline and not as degraded as well (0, 1), while a mirror
    // that lost a member is degraded (1, 0). Corruption errors on a btrfs device leave both counts
    // at 0; a missing device makes the set degraded.
    for (const Case &c : {Case{"zpool/stripe-unavail-faulted.txt", "zpool-status", 1, 0, 1, "zfs"},
                          Case{"zpool/mirror-removed.txt", "zpool-status", 1, 1, 0, "zfs"},
                          Case{"btrfs/device-stats-missing.txt", "btrfs-device-stats", 1, 1, 0, "btrfs"},
                          Case{"btrfs/device-stats-corruption.txt", "btrfs-device-stats", 1, 0, 0, "btrfs"},
                          Case{"btrfs/fi-show-missing.txt", "btrfs-filesystem-show", 1, 1, 0, "btrfs"},
                          Case{"emulated/mdstat-kernel-failed.txt", "mdstat", 2, 2, 0, "md"}}) {
        SCOPED_TRACE(c.file);
        const QJsonObject out = runDiag({"raid", corpusPath(c.file)});
        EXPECT_EQ(out["format"].toString(), c.format);
        EXPECT_EQ(out["set_count"].toInt(), c.sets);
        EXPECT_EQ(out["degraded_count"].toInt(), c.degraded);
        EXPECT_EQ(out["offline_count"].toInt(), c.offline);
        // Looks at the first set alone, also for the mdstat sample with its two sets.
        EXPECT_EQ(out["sets"].toArray().first().toObject()["kind"].toString(), c.kind);
    }
    const QJsonObject zfs = runDiag({"raid", corpusPath("zpool/mirror-unavail-was-by-id.txt")});
    const QJsonObject device = zfs["sets"].toArray().first().toObject()["devices"].toArray().first().toObject();
    EXPECT_EQ(device["state"].toString(), "UNAVAIL");
    EXPECT_EQ(device["errors"].toObject()["cksum"].toInt(), 100980);
}

TEST_F(DiagParsers, IoErrors)
{
    QTemporaryDir dir;
    QFile disks(dir.filePath("disks.json"));
    ASSERT_TRUE(disks.open(QIODevice::WriteOnly));
    disks.write(R"([{"DiskNumber": 0, "DiskName": "System", "Devices": ["sda"]},
                    {"DiskNumber": 1, "DiskName": "Data", "Devices": ["sdd", "sde"]},
                    {"DiskNumber": 2, "DiskName": "Fast", "Devices": ["nvme1n1"]}])");
    // Closing flushes the buffered list to disk; the tool is another process and would otherwise
    // find the file empty or cut short.
    disks.close();
    const QJsonObject result = runDiag({"ioerrors", "--disks", disks.fileName(), corpusPath("emulated/syslog-messages.txt")});
    EXPECT_EQ(result["dialect"].toString(), "linux");
    EXPECT_EQ(result["outcome"].toString(), "scanned");
    // Five errors on two disks: four belong to Data, checked below, which leaves one for another
    // disk.
    EXPECT_EQ(result["total_error_count"].toInt(), 5);
    EXPECT_EQ(result["disks_with_error"].toInt(), 2);
    // Disks without errors are listed too, so three go in and three come out. ASSERT, because the
    // next line indexes the array.
    ASSERT_EQ(result["disks"].toArray().size(), 3);
    const QJsonObject data = result["disks"].toArray()[1].toObject();
    EXPECT_EQ(data["DiskIOErrorCount"].toInt(), 4);
    EXPECT_TRUE(data["DiskIOErrorLogline"].toString().contains("I/O error, dev sdd, sector 40000"));

    // Without device names the simulated log's rules apply.
    ASSERT_TRUE(disks.open(QIODevice::WriteOnly | QIODevice::Truncate));
    disks.write(R"([{"DiskNumber": 0, "DiskName": "Macintosh HD"}])");
    disks.close();
    const QJsonObject mac = runDiag({"ioerrors", "--disks", disks.fileName(),
                                     corpusPath("macos/systemlog_etrecheck_kernel_disk0s2_io_error_and_gpu_lines_from_code_comments.log")});
    EXPECT_EQ(mac["dialect"].toString(), "simulated");
    ASSERT_EQ(mac["disks"].toArray().size(), 1);
    EXPECT_EQ(mac["disks"].toArray()[0].toObject()["DiskIOErrorCount"].toInt(), 2);
}

// Tool outputs are kilobytes: a file far beyond them (or one without end) is refused with a
// message instead of being read into memory, by every parser command.
TEST_F(DiagParsers, HugeInputsAreRefusedWithAMessage)
{
    // /dev/zero reports a size of 0 and never ends, so the limit has to act on the bytes read;
    // asking for the file size beforehand would let it through.
    const QStringList commands[] = {
        {"attributes", "--disk-name", "X", "/dev/zero"},
        {"selftest", "/dev/zero"},
        {"raid", "/dev/zero"},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        // The message is on standard error, which runDiag does not hand back, so the process is
        // driven here directly.
        QProcess diag;
        diag.start(kDiag, command);
        // A command that read on without a limit would end here after 60 seconds. ASSERT, since
        // the exit code means nothing before the process has finished.
        ASSERT_TRUE(diag.waitForFinished(60000));
        EXPECT_EQ(diag.exitCode(), 1);
        EXPECT_TRUE(diag.readAllStandardError().contains("cannot read '/dev/zero': it holds more than 4 MiB"));
    }
}
