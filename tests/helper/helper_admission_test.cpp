// The helper on a private bus, with a stand-in for polkit that is slow to say no: a user without
// rights keeping two thousand calls in flight over twenty connections does not delay an allowed
// caller's call, which is answered while the flood goes on; the flood's calls above the per-user
// limit are refused at once. A call with a huge device name or argument list is refused with a
// short error that does not repeat it. Needs root (the flood runs as nobody) and dbus-daemon.
#include "helper/HelperRules.h"
#include "helper/HelperService.h"
#include "helper/Polkit.h"
#include "platform/linux/BlockDevices.h"
#include "platform/linux/SysRoot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBuild = QStringLiteral(VIGILON_BUILD_DIR);

struct Processes {
    std::vector<std::unique_ptr<QProcess>> all;
    QProcess &add()
    {
        all.push_back(std::make_unique<QProcess>());
        return *all.back();
    }
    ~Processes()
    {
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            (*it)->kill();
            (*it)->waitForFinished(5000);
        }
    }
};

bool waitForName(QDBusConnection &bus, const QString &name)
{
    for (int k = 0; k < 200; ++k) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        QThread::msleep(50);
    }
    return false;
}

QDBusMessage helperCall(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(tq::helper::kServiceName), QString::fromLatin1(tq::helper::kObjectPath),
                                                       QString::fromLatin1(tq::helper::kInterface), method);
    call.setArguments(arguments);
    return call;
}

} // namespace

TEST(HelperAdmission, FloodOfOneUserDoesNotDelayAnotherAndHugeCallsGetShortRefusals)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the flood runs as another user";
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const tq::lnx::BlockScan blocks = tq::lnx::scanBlockDevices(tq::lnx::SysRoot());
    QString disk;
    for (const tq::lnx::BlockDevice &device : blocks.devices)
        if (disk.isEmpty() && tq::helper::judgeStatusQuery(device.name, blocks).allowed)
            disk = device.name;
    if (disk.isEmpty())
        GTEST_SKIP() << "no whole disk here for the helper to serve";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                  "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                       .arg(dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
    }
    Processes processes;
    QProcess &bus = processes.add();
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << bus.readAllStandardError().constData();
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("legit"));
    ASSERT_TRUE(caller.isConnected()) << caller.lastError().message().toStdString();

    const QString peer = kBuild + QStringLiteral("/tests/helpers/bus_peer");
    QProcess &polkit = processes.add();
    polkit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    polkit.start(peer, {QStringLiteral("polkit"), address});
    ASSERT_TRUE(waitForName(caller, QStringLiteral("org.freedesktop.PolicyKit1")));

    QProcess &helper = processes.add();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    helper.setProcessEnvironment(env);
    helper.setStandardErrorFile(QProcess::nullDevice()); // a line per refusal
    helper.start(kBuild + QStringLiteral("/src/helper/vigilon-helper"), {QStringLiteral("--idle-seconds"), QStringLiteral("120")});
    ASSERT_TRUE(waitForName(caller, QString::fromLatin1(tq::helper::kServiceName)));

    // The flood: nobody, 20 connections with 100 calls each in flight, for 4 seconds.
    QProcess &flood = processes.add();
    flood.setProcessChannelMode(QProcess::SeparateChannels);
    flood.setChildProcessModifier([] {
        ::setgroups(0, nullptr);
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(99);
    });
    flood.start(peer, {QStringLiteral("flood"), address, disk, QStringLiteral("20"), QStringLiteral("100"), QStringLiteral("4")});
    ASSERT_TRUE(flood.waitForReadyRead(30000)) << flood.readAllStandardError().constData();
    ASSERT_TRUE(flood.readLine().startsWith("sent 2000"));
    QThread::msleep(200); // the helper has the flood in hand

    // The allowed caller is answered (whatever the disk says) while the flood goes on.
    const QDBusMessage answer = caller.call(helperCall(QStringLiteral("SmartStatus"), {disk}), QDBus::Block, 5000);
    EXPECT_TRUE(answer.type() == QDBusMessage::ReplyMessage || answer.errorName() == QLatin1String(tq::helper::kErrorFailed))
        << answer.errorName().toStdString() << ": " << answer.errorMessage().toStdString();
    EXPECT_EQ(flood.state(), QProcess::Running) << "the flood was over too soon to show anything";

    // Huge calls: refused, and the refusal does not repeat them.
    const QDBusMessage longDevice = caller.call(helperCall(QStringLiteral("SmartStatus"), {QString(1 << 20, u'a')}), QDBus::Block, 5000);
    EXPECT_EQ(longDevice.errorName(), QLatin1String(tq::helper::kErrorRefused));
    EXPECT_LT(longDevice.errorMessage().size(), 1000);
    const QDBusMessage longList = caller.call(
        helperCall(QStringLiteral("RunDriveTool"), {disk, QStringList(100000, QStringLiteral("-a"))}), QDBus::Block, 5000);
    EXPECT_EQ(longList.errorName(), QLatin1String(tq::helper::kErrorRefused));
    EXPECT_LT(longList.errorMessage().size(), 1000);
    const QDBusMessage longArgument = caller.call(
        helperCall(QStringLiteral("RunDriveTool"), {disk, QStringList{QString(1 << 20, u'-')}}), QDBus::Block, 5000);
    EXPECT_EQ(longArgument.errorName(), QLatin1String(tq::helper::kErrorRefused));
    EXPECT_LT(longArgument.errorMessage().size(), 1000);

    // The flood's calls beyond the limit were refused at once.
    ASSERT_TRUE(flood.waitForFinished(30000));
    const QByteArray counts = flood.readAllStandardOutput();
    EXPECT_TRUE(counts.contains(QByteArray(tq::helper::kErrorBusy) + ' ')) << counts.constData();
    EXPECT_TRUE(counts.contains(QByteArray(tq::helper::kErrorNotAuthorized) + ' ')) << counts.constData();
}

// polkit may ask for a password (auth_admin for the self-test start) only where the caller said
// it can answer one: its call's interactive-authorization flag becomes polkit's
// AllowUserInteraction.
TEST(HelperAdmission, PolkitIsAskedWithInteractionOnlyWhereTheCallerAllowsIt)
{
    for (const bool interactive : {false, true}) {
        const QDBusMessage call = tq::helper::authorizationCall(QStringLiteral(":1.42"), QString::fromLatin1(tq::helper::kActionSelfTest), interactive);
        ASSERT_EQ(call.arguments().size(), 5);
        EXPECT_EQ(call.arguments().at(1).toString(), QString::fromLatin1(tq::helper::kActionSelfTest));
        EXPECT_EQ(call.arguments().at(3).toUInt(), interactive ? 1u : 0u);
        EXPECT_EQ(call.isInteractiveAuthorizationAllowed(), interactive);
    }
}
