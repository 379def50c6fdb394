// The user's side of the privileged helper: what a Vigilon without drive privileges logs and
// answers when the helper cannot be asked or refuses.
#include "FakeSystem.h"

#include "disks/DriveToolRun.h"
#include "helper/HelperRules.h"
#include "platform/linux/HelperClient.h"
#include "platform/linux/LinuxStorage.h"
#include "support/log_capture.h"

#include <cstdlib>

using namespace tq::lnx;

TEST(HelperClient, NoSystemBusIsUnknownWithOneLogLine)
{
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vigilon-test-bus", 1);
    FakeSystem sys;
    sys.addBlock("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "8:0",
                 {{"device/vendor", "ATA     \n"}, {"device/type", "0\n"}});
    sys.mounts("27 1 8:0 / / rw - ext4 /dev/sda rw\n");
    LinuxStorage storage{SysRoot(sys.root())};
    HelperSmartPassThrough smart(storage);
    LogCapture log;
    for (int call = 0; call < 2; ++call) {
        qint32 status = 0;
        EXPECT_EQ(smart.openDevice(QStringLiteral("disk0"), &status), nullptr);
        EXPECT_EQ(status, tq::kSmartNotPermitted);
        const tq::DriveToolDelegatedRun run = runDriveToolThroughHelper(QStringLiteral("/dev/sda"), DriveToolUse::WatchReading);
        EXPECT_FALSE(run.launched);
        EXPECT_EQ(run.refusal, tq::DriveToolRefusal::Unreachable);
    }
    ASSERT_EQ(log.errors().size(), 1) << log.errors().join('\n').toStdString();
    EXPECT_TRUE(log.errors().first().contains("system bus cannot be reached"));
    EXPECT_TRUE(log.errors().first().contains("run Vigilon as root"));
}

// Every refusal says what to do about it, in the log and where the run's answer shows (the disk
// tools, the status): a refusal, never a tool that did not finish.
TEST(HelperClient, EachRefusalSaysHowToGrantAccess)
{
    using tq::DriveToolRefusal;
    const struct {
        const char *error;
        const char *advice;
        DriveToolRefusal refusal;
        const char *shown;
    } cases[] = {
        {tq::helper::kErrorNotAuthorized, "/etc/polkit-1/rules.d/", DriveToolRefusal::NotAuthorized, "/etc/polkit-1/rules.d/"},
        {tq::helper::kErrorNoPolkit, "polkitd", DriveToolRefusal::NoPolkit, "polkitd"},
        {tq::helper::kErrorRefused, "does not serve", DriveToolRefusal::NotServed, "does not serve"},
        {tq::helper::kErrorFailed, "could not reach the drive", DriveToolRefusal::DeviceFailed, "could not open the drive"},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "Install Vigilon's package", DriveToolRefusal::Unreachable, "Install Vigilon's package"},
        {"org.freedesktop.DBus.Error.Spawn.ExecFailed", "Install Vigilon's package", DriveToolRefusal::Unreachable, "Install Vigilon's package"},
        {"org.freedesktop.DBus.Error.NoReply", "did not answer", DriveToolRefusal::Unreachable, "cannot be reached"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(helperAdvice(QLatin1String(c.error), QStringLiteral("detail")).contains(QLatin1String(c.advice))) << c.error;
        EXPECT_EQ(refusalOf(QLatin1String(c.error)), c.refusal) << c.error;
        DriveToolResult run;
        run.refusal = c.refusal;
        run.refusalDetail = QStringLiteral("detail");
        const QString shown = driveToolRefusalText(run);
        EXPECT_TRUE(shown.contains(QLatin1String(c.shown)) && shown.contains(QLatin1String("detail"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("did not finish"))) << shown.toStdString();
    }
}
