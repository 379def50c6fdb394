// The failure-risk band: the rule on its own, over real drive-tool outputs of the corpus, and on
// the simulated machines Vigilon ships, where the S.M.A.R.T. check publishes each disk's band.
#include "CheckFixture.h"
#include "CorpusSupport.h"

#include "checks/Risk.h"
#include "checks/SMARTCheck.h"
#include "checks/parsers/SelfTest.h"
#include "core/Readings.h"

using risk::Band;
using namespace parsers::counter;

namespace {

// The starting point for the rule tests. Setting driveFailing to false is what counts as data:
// with default inputs the band is Unknown, with this it is Low.
risk::Inputs passed(QMap<QString, qint64> counters = {})
{
    risk::Inputs in;
    in.driveFailing = false;
    in.counters = std::move(counters);
    return in;
}

} // namespace

// Each line of the rule on its own, from a drive that passed its own check.
TEST(RiskRule, EachSignAlone)
{
    // Each case changes one thing. A null reason means that no reason may be given at all, which
    // goes with Low in this table.
    const struct {
        const char *name;
        // Flags are tested bit by bit. Exit status 0x08 and 0x10 give High, 0x80 gives Elevated
        // and 0x40 alone stays Low; critical warning 0x04 gives High, while 0x02, which is
        // temperature only, stays Low.
        std::function<void(risk::Inputs &)> change;
        // Growth weighs more than the count: 8 reallocated sectors are Elevated, but 9 that are
        // also marked as grown since the baseline are High.
        Band band;
        // A part of the expected wording, so the rest of the sentence can change without breaking
        // the test.
        const char *reason;
    } cases[] = {
        {"nothing", [](risk::Inputs &) {}, Band::Low, nullptr},
        {"the drive fails", [](risk::Inputs &in) { in.driveFailing = true; }, Band::High, "reports itself as failing"},
        {"exit bit 3", [](risk::Inputs &in) { in.exitStatus = 0x08; }, Band::High, "reports itself as failing"},
        {"exit bit 4", [](risk::Inputs &in) { in.exitStatus = 0x10; }, Band::High, "reports itself as failing"},
        {"self-test failed", [](risk::Inputs &in) { in.selftestVerdict = int(parsers::SelfTestVerdict::Failed); }, Band::High,
         "self-test failed"},
        {"self-test aborted", [](risk::Inputs &in) { in.selftestVerdict = int(parsers::SelfTestVerdict::Other); }, Band::Low, nullptr},
        {"reliability degraded", [](risk::Inputs &in) { in.counters[kCriticalWarning] = 0x04; }, Band::High, "critical warning"},
        {"too hot only", [](risk::Inputs &in) { in.counters[kCriticalWarning] = 0x02; }, Band::Low, nullptr},
        {"spare below threshold", [](risk::Inputs &in) { in.counters[kSpareLow] = 1; }, Band::High, "available spare"},
        {"reallocated grew", [](risk::Inputs &in) { in.counters[kReallocated] = 9; in.grown.insert(kReallocated); }, Band::High,
         "grew since the baseline"},
        {"reallocated above zero", [](risk::Inputs &in) { in.counters[kReallocated] = 8; }, Band::Elevated, "ATA 5"},
        {"reported uncorrectable", [](risk::Inputs &in) { in.counters[kReportedUncorrectable] = 1; }, Band::Elevated, "ATA 187"},
        {"command timeout", [](risk::Inputs &in) { in.counters[kCommandTimeout] = 2; }, Band::Elevated, "ATA 188"},
        {"pending", [](risk::Inputs &in) { in.counters[kCurrentPending] = 1; }, Band::Elevated, "ATA 197"},
        {"offline uncorrectable", [](risk::Inputs &in) { in.counters[kOfflineUncorrectable] = 1; }, Band::Elevated, "ATA 198"},
        {"media errors", [](risk::Inputs &in) { in.counters[kMediaErrors] = 3; }, Band::Elevated, "media and data integrity"},
        {"kernel I/O errors", [](risk::Inputs &in) { in.ioErrors = 4; }, Band::Elevated, "4 kernel I/O errors"},
        {"errors of its RAID member", [](risk::Inputs &in) { in.raidErrors = 5; }, Band::Elevated, "5 errors counted by its RAID set"},
        {"old self-test failure", [](risk::Inputs &in) { in.exitStatus = 0x80; }, Band::Elevated, "earlier failed test"},
        {"error log only", [](risk::Inputs &in) { in.exitStatus = 0x40; }, Band::Low, nullptr},
        {"worn out", [](risk::Inputs &in) { in.counters[kWearLevel] = 2; }, Band::Elevated, "100 % or more"},
        {"worn 80 %", [](risk::Inputs &in) { in.counters[kWearLevel] = 1; }, Band::Low, nullptr},
        {"a zero counter that grew from a reset", [](risk::Inputs &in) { in.counters[kReallocated] = 0; }, Band::Low, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh inputs for each case, so that no sign carries over into the next one.
        risk::Inputs in = passed();
        c.change(in);
        const risk::Assessment a = risk::assess(in);
        EXPECT_EQ(a.band, c.band);
        if (c.reason)
            EXPECT_TRUE(a.reasons.join(u'|').contains(QString::fromUtf8(c.reason))) << a.reasons.join(u'|').toStdString();
        else
            EXPECT_TRUE(a.reasons.isEmpty()) << a.reasons.join(u'|').toStdString();
    }
}

// Nothing read: no band is claimed, and the words say so; I/O errors alone still count.
TEST(RiskRule, NoDataClaimsNothing)
{
    // Default inputs hold neither a verdict nor a counter. Low would be a claim about a drive
    // nobody has read.
    const risk::Assessment none = risk::assess(risk::Inputs());
    EXPECT_EQ(none.band, Band::Unknown);
    EXPECT_EQ(risk::bandKey(none.band), QStringLiteral("unknown"));
    // The explanations must keep the figures that back them, so a rewording that drops one fails
    // here.
    EXPECT_TRUE(risk::bandExplanation(Band::Low).contains(QStringLiteral("about a third")));
    EXPECT_TRUE(risk::bandExplanation(Band::Elevated).contains(QStringLiteral("76.7 per cent")));

    // Starts from default inputs and not from passed(): a single kernel I/O error is enough for a
    // band even when the drive itself gave nothing.
    risk::Inputs errorsOnly;
    errorsOnly.ioErrors = 1;
    EXPECT_EQ(risk::assess(errorsOnly).band, Band::Elevated);
}

// Real outputs, read as a scheduled run reads them (no pass-through verdict, no exit status).
TEST(RiskRule, CorpusOutputs)
{
    // The drive's own verdict is not the last word: the PM983 passed its check but is High for its
    // spare, and a passed drive with reallocated sectors is Elevated. The last three outputs hold
    // no drive data and must stay Unknown.
    const struct {
        const char *file;
        Band band;
    } cases[] = {
        {"ata_a/lhw_hgst_hus726040ale614_healthy_7.5.txt", Band::Elevated}, // "Device Error Count: 1"
        {"ata_a/pysmart_seagate_st2000nm000a_hdd_sat_smartctl6.4.txt", Band::Low},
        {"ata_a/lhw_toshiba_mg06aca10te_PASSED_raw_read_error_rate_Past_7.1.txt", Band::Elevated}, // 8 reallocated
        {"ata_a/smwww_hitachi_dk23ba_PASSED_in_the_past_old_selftest_header_5.0-25.txt", Band::Elevated},
        {"ata_a/lhw_seagate_lenovo_st10000nm0086_model_with_spaces_FAILED_multizone_NOW_7.1.txt", Band::High},
        {"ata_a/lhw_maxtor_stm3500320as_FAILED_realloc1943_7.1.txt", Band::High},
        {"ata_a/lhw_hitachi_hds721050cla362_FAILED_pending24847_readfailure_7.1.txt", Band::High},
        {"ata_a/lhw_wdc_wd10ealx_FAILED_realloc730_selftest_unknown_failure_7.1.txt", Band::High},
        {"nvme_a/lhw_samsung_pm9a3_healthy_with_selftest_log_7.5.txt", Band::Low},
        {"nvme_a/pysmart_wd_sn850_wds200t1x0e_smartctl7.4.txt", Band::Low},
        {"nvme_a/lhw_dell_pm1725_FAILED_cw0x04_media_errors_2137_7.1.txt", Band::High},
        {"nvme_a/lhw_intel_optane_900p_FAILED_cw0x08_media9_7.1.txt", Band::High},
        {"nvme_a/lhw_samsung_pm983_PASSED_but_used255pct_spare0pct_cw0x00_7.4.txt", Band::High}, // spare 0 % below its threshold
        {"nvme_a/lhw_toshiba_kxg50_FAILED_cw0x01_spare1pct_used255_7.1.txt", Band::High},
        {"exitstatus/smartctl7.3_open_failed_no_such_device.txt", Band::Unknown},
        {"nosmart/usb_unknown_bridge_8564_7000_smartctl6.6.txt", Band::Unknown},
        {"nosmart/pysmart_intel_rs3dc080_megaraid_virtual_disk_unavailable.txt", Band::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray output = corpusBytes(QString::fromLatin1(c.file));
        // An empty output could pass for a drive without data, and the cases that expect Unknown
        // would then succeed without testing anything.
        ASSERT_FALSE(output.isEmpty());
        const parsers::DriveReading drive = parsers::parseDriveReading(QString::fromUtf8(output));
        // Nothing is added to the reading here, so the band rests on the text of the output.
        const risk::Assessment a = risk::assess(risk::inputsFrom(drive, 0, std::nullopt));
        EXPECT_EQ(a.band, c.band) << a.reasons.join(u'|').toStdString();
    }
}

// The shipped simulated machines: after the first status run every disk on the board has the
// band its outputs call for, and the tooltip names the disks above low.
class RiskOnSimulatedMachines : public CheckFixture {};

// Runs the real check on each machine and compares three places that must agree: risk::latest, the
// readings board and the tooltip.
TEST_F(RiskOnSimulatedMachines, EachDiskHasItsBand)
{
    const struct {
        const char *machine;
        QMap<QString, Band> bands; // by device
    } cases[] = {
        {"failing-boot.json", {{"/dev/disk0", Band::High}, {"/dev/disk1", Band::Low}}},
        {"healthy-apfs.json", {{"/dev/disk0", Band::Low}, {"/dev/disk2", Band::Low}}},
        // Linux device names; the scratch drive's critical warning is temperature only: its summary
        // status and the drive tool's exit bit 3 fail it, its band stays low.
        {"nvme.json", {{"/dev/nvme0n1", Band::Low}, {"/dev/nvme1n1", Band::Low}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.machine);
        // The board is shared by the whole process; without this, disks of the machine before
        // would still be on it.
        readings::reset();
        QFile file(QStringLiteral(VIGILON_TESTS_DIR "/../resources/sim/") + QString::fromLatin1(c.machine));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        auto machine = tq::sim::SimulatedMachine::fromJson(file.readAll(), QFileInfo(file).absolutePath(), &error);
        // The machine is dereferenced next, so a file that does not load has to end the test here,
        // with the parser's message.
        ASSERT_TRUE(machine) << error.toStdString();
        // Declared after the machine it refers to, so it is destroyed before it at the end of each
        // round.
        tq::ScopedPlatform platform(*machine);
        // Has to follow the switch of platform, or the boot disk found on the machine before would
        // still be used.
        ZuHostInformation::resetBootDiskCache();
        // The settings are in place before the check is made. Self-tests and attribute checks are
        // off, which leaves the status run as the source of the bands.
        setDefaultInt(QStringLiteral("smart_enabled"), 1);
        setDefaultInt(QStringLiteral("smart_selftest_enabled"), 0);
        setDefaultInt(QStringLiteral("smart_attribute_enabled"), 0);
        auto check = makeCheck<SMARTCheck>();
        // Simulated time is moved to the first status run and then one step beyond it, so the run
        // is over before the results are read.
        advance(SMARTCheck::kFirstStatusRunDelay);
        advance(1);
        const readings::Board board = readings::snapshot();
        QMap<QString, Band> found;
        for (const readings::DiskFacts &disk : board.disks)
            found.insert(disk.device, Band(disk.riskBand));
        for (auto it = c.bands.begin(); it != c.bands.end(); ++it) {
            // An ASSERT, because the result is dereferenced on the next line.
            ASSERT_TRUE(risk::latest(it.key())) << it.key().toStdString();
            EXPECT_EQ(risk::latest(it.key())->band, it.value());
        }
        // A device that was never assessed gives no result at all, rather than one with a default
        // band.
        EXPECT_FALSE(risk::latest(QStringLiteral("/dev/nothing")));
        // The board must show the same bands. A disk that is not on it falls back to Unknown,
        // which no machine here expects, so it fails too.
        for (auto it = c.bands.begin(); it != c.bands.end(); ++it)
            EXPECT_EQ(found.value(it.key(), Band::Unknown), it.value()) << it.key().toStdString() << " of " << found.keys().join(u' ').toStdString();
        // Relies on the order of the Band values, where Elevated and High come after Low. Only
        // failing-boot.json has a disk above it, so for the other two machines the tooltip must
        // not mention a risk.
        const bool anyAboveLow = std::any_of(c.bands.begin(), c.bands.end(), [](Band b) { return b > Band::Low; });
        EXPECT_EQ(check->tooltipText().contains(QStringLiteral("Failure risk:")), anyAboveLow) << check->tooltipText().toStdString();
        // Ended by hand, so that the event loop can settle while the simulated platform is still
        // in place.
        check.reset();
        loop->settle(10);
    }
    // Leaves an empty board for the tests that run after this one.
    readings::reset();
}
