// The monitor as a desktop user runs it, without drive privileges: every drive-tool run goes to
// the helper, which judges it by its own rules. Each run the checks make (status runs with the
// watch, attributes, a scheduled self-test and its polls) is one the helper serves; and when the
// helper refuses, the disk tools' verdict and the status say so, with how to grant it.
#include "checks/CheckFixture.h"

#include "checks/SMARTCheck.h"
#include "helper/HelperRules.h"
#include "history/CheckKinds.h"

#include <QMutex>

namespace {

// The simulated machine, but with its drive tool behind a helper.
class HelperTool final : public tq::DriveTool {
public:
    // Keeps a reference only, so the inner tool has to outlive this object.
    explicit HelperTool(tq::DriveTool &inner) : inner_(inner) {}
    tq::DriveToolLocation location() const override { return inner_.location(); }
    bool delegated() const override { return true; }
    // Plays the helper's part: the use becomes arguments, the real rules judge them, and the run
    // ends as not served, not authorised or completed with canned output. The device path passed
    // in is ignored; each request is judged for the one disk in disks(), so only the arguments can
    // cause a refusal.
    tq::DriveToolDelegatedRun runDelegated(const QString &, DriveToolUse use) override
    {
        const QStringList arguments = driveToolArguments(use);
        const tq::helper::Verdict verdict = tq::helper::judgeDriveTool(QStringLiteral("/dev/sda"), arguments, disks());
        {
            // The lock covers just the two lists and is released before the answer is built.
            QMutexLocker guard(&lock);
            asked.append(arguments.join(u' '));
            if (!verdict.allowed)
                refused.append(arguments.join(u' ') + QStringLiteral(": ") + verdict.reason);
        }
        tq::DriveToolDelegatedRun run;
        // The rules come before polkit, so a request outside them is reported as NotServed even
        // while polkitSays is set.
        if (!verdict.allowed) {
            run.refusal = tq::DriveToolRefusal::NotServed;
            run.refusalDetail = verdict.reason;
        } else if (polkitSays) {
            run.refusal = tq::DriveToolRefusal::NotAuthorized;
            run.refusalDetail = QStringLiteral("not authorised for ") + verdict.action;
        } else {
            // A finished run with status 0, which sets it apart from the two refusals above.
            run.launched = true;
            run.exitStatus = 0;
            run.output = answer(arguments).toLatin1();
        }
        return run;
    }

    QMutex lock;
    // asked records each request, refused ones included, with its arguments joined by spaces;
    // refused adds the reason. The tests read both after runEverything() has returned.
    QStringList asked, refused;
    bool polkitSays = false; // polkit's "no"

private:
    static const tq::lnx::BlockScan &disks()
    {
        // Built once, on first use. Initialisation of a local static is thread-safe, and the scan
        // is const afterwards, so reading it needs no lock.
        static const tq::lnx::BlockScan scan = [] {
            tq::lnx::BlockScan s;
            tq::lnx::BlockDevice sda;
            sda.name = QStringLiteral("sda");
            sda.deviceNumber = QStringLiteral("8:0");
            sda.kind = tq::lnx::BlockDevice::Kind::Disk;
            sda.ata = true;
            s.devices = {sda};
            s.byName.insert(sda.name, 0);
            return s;
        }();
        return scan;
    }
    // Canned output of a healthy disk, chosen by the arguments. It is called only for requests the
    // rules accepted; they refuse an empty list, so first() has an element to return.
    static QString answer(const QStringList &arguments)
    {
        // Searched for anywhere in the list, because "-n standby -a" starts with "-n" and needs
        // the same attribute output as a plain "-a".
        if (arguments.contains(QStringLiteral("-a")))
            return QStringLiteral("smartctl 7.3\n\nSerial Number:    S1\nSMART overall-health self-assessment test result: PASSED\n\n"
                                  "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
                                  "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       0\n");
        if (arguments.first() == QLatin1String("-t"))
            return QStringLiteral("Testing has begun.\n");
        if (arguments.first() == QLatin1String("-l"))
            return QStringLiteral("# 1  Short offline       Completed without error       00%       100         -\n");
        // What is left is "-c": a status of 0, meaning that no self-test is running any more.
        return QStringLiteral("Self-test execution status:      (   0)\tThe previous self-test routine completed\n");
    }
    tq::DriveTool &inner_;
};

// Passes each service through to the wrapped platform except the drive tool, which is replaced by
// HelperTool. The checks thus see the simulated machine unchanged apart from how its drive tool is
// run.
class ThroughHelper final : public tq::Platform {
public:
    explicit ThroughHelper(tq::Platform &inner) : inner_(inner), tool(inner.driveTool()) {}
    tq::Volumes &volumes() override { return inner_.volumes(); }
    tq::DeviceTree &deviceTree() override { return inner_.deviceTree(); }
    tq::SmartPassThrough &smart() override { return inner_.smart(); }
    tq::PowerSources &power() override { return inner_.power(); }
    tq::NetworkInterfaces &network() override { return inner_.network(); }
    tq::HostFacts &host() override { return inner_.host(); }
    tq::DiskNames &diskNames() override { return inner_.diskNames(); }
    tq::SystemLog &systemLog() override { return inner_.systemLog(); }
    tq::RaidListing &raid() override { return inner_.raid(); }
    tq::DriveTool &driveTool() override { return tool; }
    tq::Events &events() override { return inner_.events(); }

private:
    tq::Platform &inner_;

public:
    // Public so that a test can set polkitSays and read the recorded requests.
    HelperTool tool;
};

class MonitorThroughHelper : public CheckFixture {
protected:
    // The order matters: the settings are in place before any check exists, the machine is there
    // before it is wrapped, and the wrapper is installed as the current platform last.
    void SetUp() override
    {
        CheckFixture::SetUp();
        for (const char *name : {"smart_enabled", "smart_selftest_enabled", "smart_attribute_enabled"})
            setDefaultInt(QLatin1String(name), 1);
        ASSERT_TRUE(useMachine(disksMachine({{"Macintosh HD", "{}"}}, R"("power_sources": [])")));
        helper = std::make_unique<ThroughHelper>(machine());
        scope = std::make_unique<tq::ScopedPlatform>(*helper);
    }
    // Undoes SetUp from the inside out. The check goes first because it uses the platform, the
    // loop then settles what is still pending, and the scope ends before the wrapper it refers to
    // is destroyed. If SetUp stopped early, the resets of empty pointers do nothing.
    void TearDown() override
    {
        check.reset();
        loop->settle(10);
        scope.reset();
        helper.reset();
        CheckFixture::TearDown();
    }
    // Starts the check and steps through its first status run, attribute run, self-test and poll.
    // The steps add up, so the self-test step begins after both earlier delays. Set polkitSays
    // before calling this, since the runs happen in here.
    void runEverything()
    {
        check = makeCheck<SMARTCheck>();
        advance(SMARTCheck::kFirstStatusRunDelay);
        advance(SMARTCheck::kFirstAttributeRunDelay);
        advance(SMARTCheck::kFirstSelftestRunDelay);
        advance(SMARTCheck::kSelftestPollInterval);
    }
    // Asks the current platform, so the path is the one the check itself gets for disk 0.
    QString device() { return tq::platform().diskNames().devicePathForDisk(0); }

    std::unique_ptr<ThroughHelper> helper;
    std::unique_ptr<tq::ScopedPlatform> scope;
    std::unique_ptr<SMARTCheck> check;
};

} // namespace

TEST_F(MonitorThroughHelper, EveryRunOfTheChecksIsServed)
{
    runEverything();
    QStringList asked = helper->tool.asked;
    // Status runs and polls repeat and their order is not the point, so the list is reduced to its
    // distinct requests and sorted before the comparison.
    asked.removeDuplicates();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"-a", "-c", "-l selftest", "-n standby -a", "-t short"}));
    EXPECT_TRUE(helper->tool.refused.isEmpty()) << helper->tool.refused.join(u'\n').toStdString();
    // The watch read the disk: its serial and a baseline.
    const SMARTCheck::DriveToolVerdict verdict = check->driveToolVerdict(device());
    EXPECT_EQ(verdict.summary, QStringLiteral("No problems")) << verdict.details.toStdString();
    // Exactly one entry: the self-test was started once, and its good result was recorded as 1.
    EXPECT_EQ(historyValues(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest")), std::vector<float>{1});
}

// The rules accept the same requests as before, and only the authorisation fails. Both the verdict
// for the disk and the check's status text have to point to the polkit rules folder.
TEST_F(MonitorThroughHelper, PolkitsNoIsToldAsARefusalWithHowToGrantIt)
{
    helper->tool.polkitSays = true;
    runEverything();
    const SMARTCheck::DriveToolVerdict verdict = check->driveToolVerdict(device());
    EXPECT_EQ(verdict.summary, QStringLiteral("Refused"));
    EXPECT_TRUE(verdict.details.contains(QStringLiteral("/etc/polkit-1/rules.d/"))) << verdict.details.toStdString();
    // A refused run never started, so it must not be described as one that was cut short.
    EXPECT_FALSE(verdict.details.contains(QStringLiteral("did not finish")));
    EXPECT_TRUE(check->detailText().contains(QStringLiteral("/etc/polkit-1/rules.d/"))) << check->detailText().toStdString();
}
