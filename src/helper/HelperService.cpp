/*
 * Serves two D-Bus calls, a S.M.A.R.T. status query and a run of the drive tool, on threads of the
 * global pool. handleMessage accepts a call, marks the service busy and queues serve, which builds
 * the reply, sends it and clears the mark; idleFor reads that state. Both calls take the same
 * path: signature, fresh device scan, verdict, polkit, and only then the opening of the node. From
 * there on the work goes through the opened descriptor, which is compared with the verdict first.
 */
#include "helper/HelperService.h"

#include "helper/BoundedRun.h"
#include "helper/HelperRules.h"
#include "helper/Polkit.h"
#include "platform/linux/LinuxSmart.h"
#include "platform/linux/LinuxStorage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::helper {

namespace {

// The order and types of the "out" arguments must match the lists given to createReply in
// smartStatus and runDriveTool; changing one side alone breaks callers.
const char *const kIntrospection = R"(  <interface name="com.quorvex.Vigilon.Helper1">
    <method name="SmartStatus">
      <arg name="device" type="s" direction="in"/>
      <arg name="code" type="i" direction="out"/>
      <arg name="kind" type="s" direction="out"/>
      <arg name="thresholdExceeded" type="b" direction="out"/>
      <arg name="healthLog" type="ay" direction="out"/>
    </method>
    <method name="RunDriveTool">
      <arg name="device" type="s" direction="in"/>
      <arg name="arguments" type="as" direction="in"/>
      <arg name="launched" type="b" direction="out"/>
      <arg name="timedOut" type="b" direction="out"/>
      <arg name="truncated" type="b" direction="out"/>
      <arg name="exitStatus" type="i" direction="out"/>
      <arg name="output" type="ay" direction="out"/>
    </method>
  </interface>
)";

// The node of a verdict, opened once: not through a symbolic link, and only when it is the
// judged device. Everything after this uses the descriptor, never the path again.
int openJudged(const Verdict &verdict, QString *error)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. O_CLOEXEC
    // keeps the descriptor out of other programs; runBounded lifts it in its own child only.
    const int fd = ::open(QFile::encodeName(verdict.devicePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(verdict.devicePath, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat facts {};
    // fstat asks about the descriptor, so a later change of the path cannot alter the answer.
    if (::fstat(fd, &facts) < 0 || !isJudgedDevice(verdict, facts.st_mode, facts.st_rdev)) {
        ::close(fd);
        *error = QStringLiteral("%1 is no longer the device %2").arg(verdict.devicePath, verdict.deviceNumber);
        return -1;
    }
    return fd;
}

// The system's smartctl and drive database, as the application finds them.
QString toolExecutable()
{
    // Absolute paths in order of preference, the first executable one wins; PATH is not consulted.
    // An empty result makes runDriveTool answer that nothing was launched.
    for (const char *candidate : {"/usr/sbin/smartctl", "/usr/local/sbin/smartctl", "/sbin/smartctl", "/usr/bin/smartctl"})
        if (QFileInfo(QLatin1String(candidate)).isExecutable())
            return QLatin1String(candidate);
    return {};
}

QString toolDatabase()
{
    for (const char *candidate : {"/var/lib/smartmontools/drivedb/drivedb.h", "/usr/share/smartmontools/drivedb.h",
                                  "/usr/local/share/smartmontools/drivedb.h"})
        if (QFileInfo::exists(QLatin1String(candidate)))
            return QLatin1String(candidate);
    // Unlike toolExecutable this never returns an empty string: if no candidate exists, the usual
    // path is named all the same.
    return QStringLiteral("/usr/share/smartmontools/drivedb.h");
}

// The summary query as the application makes it: S.M.A.R.T. operations and autosave switched on
// for SMART RETURN STATUS and put back as found; the NVMe health log.
struct StatusAnswer {
    qint32 code = kSmartNotFound;
    QString kind;
    bool thresholdExceeded = false;
    QByteArray healthLog;
};

// Tries ATA first, then NVMe, and reports a disk with neither as a success with an empty kind. The
// health log is filled for NVMe only, thresholdExceeded for ATA only.
StatusAnswer queryDevice(SmartDevice &device)
{
    StatusAnswer answer;
    if (device.property(QStringLiteral("SMART Capable")).toBool()) {
        answer.kind = QStringLiteral("ata");
        qint32 code = 0;
        if (!device.openAtaInterface(&code)) {
            // A failed open that left the code at 0 must not look like a success, so it becomes
            // kSmartNotFound.
            answer.code = code != 0 ? code : kSmartNotFound;
            return answer;
        }
        // Read before anything is switched on; afterwards the drive's own settings could no longer
        // be told.
        const AtaSmartSettings asFound = device.ataSettingsAsFound();
        code = device.ataEnableDisableOperations(true);
        if (code == 0) {
            code = device.ataEnableDisableAutosave(true);
            if (code == 0) {
                code = device.ataReturnStatus(&answer.thresholdExceeded);
                // Only a setting found off is switched off again. Autosave goes before operations,
                // because an ATA drive rejects S.M.A.R.T. commands once operations are disabled.
                // The results of putting back are not kept: code stays that of the query.
                if (asFound.autosaveEnabled == false)
                    device.ataEnableDisableAutosave(false);
            }
            if (asFound.operationsEnabled == false)
                device.ataEnableDisableOperations(false);
        }
        answer.code = code;
        return answer;
    }
    if (device.property(QStringLiteral("NVMe SMART Capable")).toBool()) {
        answer.kind = QStringLiteral("nvme");
        qint32 code = 0;
        if (!device.openNvmeInterface(&code)) {
            answer.code = code != 0 ? code : kSmartNotFound;
            return answer;
        }
        NvmeHealthLog log{};
        answer.code = device.nvmeReadHealthLog(&log);
        // The log is copied only after a successful read; otherwise healthLog stays empty.
        if (answer.code == 0)
            answer.healthLog = QByteArray(reinterpret_cast<const char *>(log.data()), int(log.size()));
        return answer;
    }
    answer.code = kSmartSuccess; // a disk without S.M.A.R.T.: nothing was sent to it
    return answer;
}

} // namespace

HelperService::HelperService(QDBusConnection bus, QObject *parent) : QDBusVirtualObject(parent), bus_(std::move(bus))
{
    // Started here so that a service that never receives a call also counts as idle after a while.
    sinceLast_.start();
}

QString HelperService::introspect(const QString &) const
{
    return QString::fromLatin1(kIntrospection);
}

bool HelperService::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    // Returning false leaves the message to Qt D-Bus. A call that names no interface is not taken
    // either.
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != QLatin1String(kInterface))
        return false;
    if (message.member() != QLatin1String("SmartStatus") && message.member() != QLatin1String("RunDriveTool"))
        return false;
    // Tells Qt D-Bus not to answer by itself when this method returns; serve sends the reply
    // later.
    message.setDelayedReply(true);
    // Raised before the work is queued, so that idleFor cannot report idle while the call waits
    // for a thread.
    ++busy_;
    {
        QMutexLocker guard(&lock_);
        sinceLast_.restart();
    }
    // The message is captured by value, as the reference ends with this method. The service is
    // captured as a pointer and must outlive the queued work.
    QThreadPool::globalInstance()->start([this, message] { serve(message); });
    return true;
}

bool HelperService::idleFor(qint64 milliseconds) const
{
    QMutexLocker guard(&lock_);
    // Both are needed: a long run is not idle however old the last call is, and a finished one
    // counts only after the given time.
    return busy_.load() == 0 && sinceLast_.elapsed() >= milliseconds;
}

void HelperService::serve(const QDBusMessage &message)
{
    // handleMessage let only two member names through, so anything but SmartStatus is
    // RunDriveTool.
    const QDBusMessage reply = message.member() == QLatin1String("SmartStatus") ? smartStatus(message) : runDriveTool(message);
    bus_.send(reply);
    {
        QMutexLocker guard(&lock_);
        // Restarted before busy_ falls. Otherwise a run of 20 seconds would, under an idle limit
        // of 10, look idle the moment it ended, since the time would still count from the call's
        // arrival.
        sinceLast_.restart();
    }
    // Last of all, after the reply was handed to the bus, so that the service does not look idle
    // with an answer still unsent.
    --busy_;
}

// Returns an empty message for yes and a finished error reply for everything else; callers tell
// the two apart by the type ErrorMessage. The caller is identified by the bus name the message
// came from.
QDBusMessage HelperService::authorise(const QDBusMessage &message, const QString &action)
{
    const PolkitDecision decision = checkAuthorization(bus_, message.service(), action);
    switch (decision.answer) {
    case PolkitAnswer::Yes:
        return {};
    case PolkitAnswer::No:
        qInfo("refused %s for %s: %s", qPrintable(action), qPrintable(message.service()), qPrintable(decision.detail));
        return message.createErrorReply(QString::fromLatin1(kErrorNotAuthorized),
                                        QStringLiteral("not authorised for %1: %2").arg(action, decision.detail));
    case PolkitAnswer::Unavailable:
        // Leaves the switch for the refusal below, where any answer other than yes or no ends up.
        break;
    }
    qWarning("refused %s for %s: polkit cannot be asked (%s)", qPrintable(action), qPrintable(message.service()),
             qPrintable(decision.detail));
    return message.createErrorReply(QString::fromLatin1(kErrorNoPolkit),
                                    QStringLiteral("polkit cannot be asked, so nothing is allowed: %1").arg(decision.detail));
}

QDBusMessage HelperService::smartStatus(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // Checked before args.at(0) is touched: "s" guarantees exactly one argument, a string.
    if (message.signature() != QLatin1String("s"))
        return message.createErrorReply(QString::fromLatin1(kErrorRefused), QStringLiteral("SmartStatus takes one device"));
    const QString device = args.at(0).toString();
    lnx::LinuxStorage storage{lnx::SysRoot()};
    // Scanned anew for each call, so the verdict rests on the disks present now.
    const lnx::BlockScan blocks = lnx::scanBlockDevices(storage.root());
    const Verdict verdict = judgeStatusQuery(device, blocks);
    if (!verdict.allowed)
        return message.createErrorReply(QString::fromLatin1(kErrorRefused), verdict.reason);
    // Asked only after the verdict, so polkit is not troubled with a request that would be refused
    // anyway.
    if (const QDBusMessage refusal = authorise(message, verdict.action); refusal.type() == QDBusMessage::ErrorMessage)
        return refusal;

    QString error;
    // Opened after the authorisation, which may take a while; openJudged notices if the node
    // became another device meanwhile.
    const int fd = openJudged(verdict, &error);
    if (fd < 0)
        return message.createErrorReply(QString::fromLatin1(kErrorFailed), error);
    // The pass-through gets this descriptor for the judged path and nothing else.
    lnx::ChannelOpener opener = [fd, path = verdict.devicePath](const QString &asked, int *errnoValue) -> std::unique_ptr<lnx::DeviceChannel> {
        if (asked != path) {
            *errnoValue = ENOENT;
            return nullptr;
        }
        // The channel gets a duplicate, and fd itself stays with this method, which closes it at
        // the end. The 3 is the lowest number allowed, which keeps the copy off the standard
        // streams.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) {
            *errnoValue = errno;
            return nullptr;
        }
        return lnx::channelOnDescriptor(copy);
    };
    lnx::LinuxSmartPassThrough passThrough(storage, opener);
    StatusAnswer answer;
    qint32 code = kSmartNotFound;
    // find is dereferenced without a test because the verdict was allowed on this same scan, so
    // the name is in it.
    if (const auto smartDevice = passThrough.openDisk(*blocks.find(verdict.kernelName), verdict.kernelName, &code))
        answer = queryDevice(*smartDevice);
    else
        answer.code = code != 0 ? code : kSmartNotFound;
    ::close(fd);
    return message.createReply({answer.code, answer.kind, answer.thresholdExceeded, answer.healthLog});
}

QDBusMessage HelperService::runDriveTool(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // One string followed by an array of strings: "s" and "as" together read "sas".
    if (message.signature() != QLatin1String("sas"))
        return message.createErrorReply(QString::fromLatin1(kErrorRefused), QStringLiteral("RunDriveTool takes a device and arguments"));
    const QString device = args.at(0).toString();
    const QStringList useArguments = args.at(1).toStringList();
    const lnx::BlockScan blocks = lnx::scanBlockDevices(lnx::SysRoot());
    const Verdict verdict = judgeDriveTool(device, useArguments, blocks);
    if (!verdict.allowed)
        return message.createErrorReply(QString::fromLatin1(kErrorRefused), verdict.reason);
    if (const QDBusMessage refusal = authorise(message, verdict.action); refusal.type() == QDBusMessage::ErrorMessage)
        return refusal;
    const QString executable = toolExecutable();
    // A missing tool is an ordinary reply with launched false, not a D-Bus error.
    if (executable.isEmpty())
        return message.createReply({false, false, false, -1, QByteArray()});

    QString error;
    const int fd = openJudged(verdict, &error);
    if (fd < 0)
        return message.createErrorReply(QString::fromLatin1(kErrorFailed), error);
    const QString database = toolDatabase();
    // The descriptor number is written into the command and also handed to runBounded, which keeps
    // it open under that number; the two must be the same.
    const QStringList command = driveToolCommand(verdict, executable, database, fd);
    qInfo("%s for %s", qPrintable(command.join(u' ')), qPrintable(message.service()));
    // Blocks this pool thread for up to the time limit of 30 seconds. At most 4194304 bytes of
    // output (4 shifted left by 20) are kept.
    const BoundedResult run = runBounded(command, fd, kToolTimeLimit, kToolOutputLimit, QFileInfo(database).absolutePath());
    ::close(fd);
    if (!run.launched)
        qWarning("%s could not be started: %s", qPrintable(executable), qPrintable(run.error));
    // -1 stands for no exit status, as after a kill by a signal; real ones lie between 0 and 255,
    // so the two cannot be confused.
    return message.createReply({run.launched, run.timedOut, run.truncated, run.exitStatus.value_or(-1), run.output});
}

} // namespace tq::helper
