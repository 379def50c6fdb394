/*
 * Answers two D-Bus methods that read a drive's health or run smartctl on it, and replies to each
 * call later instead of from the message handler. A call goes from handleMessage to admit, then
 * through polkit's asynchronous answer to authorised, and from there to a worker running
 * smartStatus or runDriveTool. Once admit has counted a call, each path has to end in one finish,
 * which sends the reply and gives the slot back. The per-user counts and the idle clock are shared
 * between the bus thread and the workers, so lock_ guards them.
 */
#include "helper/HelperService.h"

#include "helper/BoundedRun.h"
#include "helper/HelperRules.h"
#include "helper/Polkit.h"
#include "platform/SmartStatusQuery.h"
#include "platform/linux/DriveDatabase.h"
#include "platform/linux/LinuxSmart.h"
#include "platform/linux/LinuxStorage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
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

// The out arguments must keep the order and types of the createReply lists in smartStatus and
// runDriveTool, since callers unpack replies by this description.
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
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps the open from waiting on a device that is not ready.
    const int fd = ::open(QFile::encodeName(verdict.devicePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(verdict.devicePath, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat facts {};
    // The facts come from the descriptor, not the path, so a node replaced after the open cannot
    // change what is compared with the verdict.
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
    // The first executable candidate wins, and PATH is not consulted. With none, the empty result
    // makes runDriveTool answer launched = false.
    for (const char *candidate : {"/usr/sbin/smartctl", "/usr/local/sbin/smartctl", "/sbin/smartctl", "/usr/bin/smartctl"})
        if (QFileInfo(QLatin1String(candidate)).isExecutable())
            return QLatin1String(candidate);
    return {};
}

// An error reply that repeats at most a short prefix of what the caller sent.
QDBusMessage errorReply(const QDBusMessage &message, const char *name, QString text)
{
    // Cutting comes before the mark, so a 500-character text leaves as 300 characters plus the
    // ellipsis.
    if (text.size() > kMaxErrorText) {
        text.truncate(kMaxErrorText);
        text += QStringLiteral("…");
    }
    return message.createErrorReply(QString::fromLatin1(name), text);
}

// Why a call is too large to be one of Vigilon's, before anything of it is copied or joined.
QString sizeProblem(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.isEmpty() || args.size() > 2)
        return {};
    // The limit itself still passes: 256 characters are accepted and 257 refused.
    if (const qsizetype n = args.at(0).toString().size(); n > kMaxDeviceLength)
        return QStringLiteral("the device name is too long (%1 characters; at most %2)").arg(n).arg(kMaxDeviceLength);
    // The type check is what makes the cast below valid; the list is then read in place inside the
    // variant, without a copy.
    if (args.size() == 2 && args.at(1).metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList &list = *static_cast<const QStringList *>(args.at(1).constData());
        if (list.size() > kMaxArguments)
            return QStringLiteral("too many arguments (%1; at most %2)").arg(list.size()).arg(kMaxArguments);
        for (const QString &argument : list)
            if (argument.size() > kMaxArgumentLength)
                return QStringLiteral("an argument is too long (%1 characters; at most %2)").arg(argument.size()).arg(kMaxArgumentLength);
    }
    return {};
}

} // namespace

// The state of one counted call, shared by the polkit callback and the worker so that it lives
// until finish is done. The uid is kept because finish must lower the same counter that admit
// raised, and the block scan because smartStatus looks the disk up in the scan its verdict was
// made from.
struct PendingCall {
    QDBusMessage message;
    uint uid = 0;
    bool status = false; // SmartStatus, else RunDriveTool
    Verdict verdict;
    lnx::BlockScan blocks;
};

HelperService::HelperService(QDBusConnection bus, QObject *parent)
    : QDBusVirtualObject(parent), bus_(std::move(bus)), workers_(new QThreadPool(this))
{
    // Calls that wait for a drive, not for the processor: more of them than there are cores.
    workers_->setMaxThreadCount(32);
    // Started here so that idleFor has a valid clock before the first call; a helper that is never
    // called also becomes idle.
    sinceLast_.start();
}

QString HelperService::introspect(const QString &) const
{
    return QString::fromLatin1(kIntrospection);
}

bool HelperService::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    // Returning false tells Qt that the message was not handled here, and Qt then answers the
    // caller with an error itself.
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != QLatin1String(kInterface))
        return false;
    if (message.member() != QLatin1String("SmartStatus") && message.member() != QLatin1String("RunDriveTool"))
        return false;
    // Qt sends no automatic reply after this, so each way out of admit has to send one or pass the
    // call on.
    message.setDelayedReply(true);
    {
        // The clock restarts before admit, because busy_ does not yet count this call while its
        // early checks run.
        QMutexLocker guard(&lock_);
        sinceLast_.restart();
    }
    admit(message);
    return true;
}

bool HelperService::idleFor(qint64 milliseconds) const
{
    QMutexLocker guard(&lock_);
    // Both conditions are read under the lock that finish holds while it restarts the clock and
    // lowers busy_, so a call that has just ended cannot be seen as finished with an old time.
    return busy_.load() == 0 && sinceLast_.elapsed() >= milliseconds;
}

std::optional<uint> HelperService::callerUid(const QString &busName)
{
    // Unique names are never given out twice while the bus runs.
    if (const auto known = uidOfName_.constFind(busName); known != uidOfName_.cend())
        return *known;
    // This waits for the bus daemon's answer, which is why the result is remembered. A failed
    // lookup is not stored, so the caller's next call asks again.
    const QDBusReply<uint> uid = bus_.interface()->serviceUid(busName);
    if (!uid.isValid())
        return std::nullopt;
    // Bounds the memory used by connections long gone. Dropping the whole table costs only a new
    // lookup for each name still in use.
    if (uidOfName_.size() >= 4096)
        uidOfName_.clear();
    uidOfName_.insert(busName, uid.value());
    return uid.value();
}

void HelperService::admit(const QDBusMessage &message)
{
    const bool status = message.member() == QLatin1String("SmartStatus");
    // Later code relies on this check: with "s" there is one argument, with "sas" two, so
    // args.at(0) and args.at(1) exist where they are read.
    if (message.signature() != QLatin1String(status ? "s" : "sas")) {
        bus_.send(errorReply(message, kErrorRefused, status ? QStringLiteral("SmartStatus takes one device")
                                                            : QStringLiteral("RunDriveTool takes a device and arguments")));
        return;
    }
    if (const QString tooLarge = sizeProblem(message); !tooLarge.isEmpty()) {
        // The refusals up to the counter use bus_.send directly. Going through finish would lower
        // counts that were never raised.
        bus_.send(errorReply(message, kErrorRefused, tooLarge));
        return;
    }
    const std::optional<uint> uid = callerUid(message.service());
    if (!uid) {
        bus_.send(errorReply(message, kErrorRefused, QStringLiteral("the caller's user cannot be told")));
        return;
    }
    {
        QMutexLocker guard(&lock_);
        // A user without calls gets a new entry of 0 here. With a limit of 8, the eighth call
        // finds 7 and is admitted, while the ninth finds 8 and is refused.
        int &underWay = underWay_[*uid];
        if (underWay >= kCallsPerCaller) {
            // Unlocked first so that workers in finish do not wait for the lock while this reply
            // is sent.
            guard.unlock();
            bus_.send(errorReply(message, kErrorBusy,
                                 QStringLiteral("%1 calls of this user are under way; try again once they are answered").arg(kCallsPerCaller)));
            return;
        }
        // From here on the call holds a slot, and only finish releases it; a path that skipped
        // finish would also keep idleFor false for good.
        ++underWay;
        ++busy_;
    }
    auto call = std::make_shared<PendingCall>();
    call->message = message;
    call->uid = *uid;
    call->status = status;
    const QList<QVariant> args = message.arguments();
    const QString device = args.at(0).toString();
    call->blocks = lnx::scanBlockDevices(lnx::SysRoot());
    call->verdict = status ? judgeStatusQuery(device, call->blocks) : judgeDriveTool(device, args.at(1).toStringList(), call->blocks);
    if (!call->verdict.allowed) {
        finish(call, errorReply(message, kErrorRefused, call->verdict.reason));
        return;
    }
    // polkit's answer comes back on this thread; no worker waits for it.
    const bool interactive = message.isInteractiveAuthorizationAllowed();
    const QDBusPendingCall asked = bus_.asyncCall(authorizationCall(message.service(), call->verdict.action, interactive),
                                                  interactive ? kPolkitInteractiveTimeoutMs : kPolkitTimeoutMs);
    // With this object as the connection's context, the callback runs on the service's thread, and
    // the captured pointer keeps the call alive until then.
    auto *watcher = new QDBusPendingCallWatcher(asked, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, call](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        authorised(call, done->reply());
    });
}

void HelperService::authorised(const std::shared_ptr<PendingCall> &call, const QDBusMessage &polkitReply)
{
    const QDBusMessage &message = call->message;
    const QString &action = call->verdict.action;
    // Only Yes reaches a worker. No and Unavailable both refuse, but with different error names,
    // so a caller can tell a denial from a polkit that did not answer.
    const PolkitDecision decision = decisionOf(polkitReply);
    switch (decision.answer) {
    case PolkitAnswer::Yes:
        // finish runs on the worker thread here, unlike in the refusals. Beyond 32 running calls
        // the pool queues further ones, and those still count against their user.
        workers_->start([this, call] { finish(call, call->status ? smartStatus(*call) : runDriveTool(*call)); });
        return;
    case PolkitAnswer::No:
        qInfo("refused %s for %s: %s", qPrintable(action), qPrintable(message.service()), qPrintable(decision.detail));
        finish(call, errorReply(message, kErrorNotAuthorized, QStringLiteral("not authorised for %1: %2").arg(action, decision.detail)));
        return;
    case PolkitAnswer::Unavailable:
        break;
    }
    qWarning("refused %s for %s: polkit cannot be asked (%s)", qPrintable(action), qPrintable(message.service()),
             qPrintable(decision.detail));
    finish(call, errorReply(message, kErrorNoPolkit, QStringLiteral("polkit cannot be asked, so nothing is allowed: %1").arg(decision.detail)));
}

void HelperService::finish(const std::shared_ptr<PendingCall> &call, const QDBusMessage &reply)
{
    // The reply goes out before the counts fall, so the helper cannot look idle while an answer is
    // still unsent.
    bus_.send(reply);
    QMutexLocker guard(&lock_);
    // Removing the entry at zero keeps the table to users with calls under way.
    if (--underWay_[call->uid] <= 0)
        underWay_.remove(call->uid);
    sinceLast_.restart();
    --busy_;
}

QDBusMessage HelperService::smartStatus(const PendingCall &call)
{
    const QDBusMessage &message = call.message;
    const Verdict &verdict = call.verdict;
    const lnx::BlockScan &blocks = call.blocks;
    lnx::LinuxStorage storage{lnx::SysRoot()};

    QString error;
    const int fd = openJudged(verdict, &error);
    if (fd < 0)
        return errorReply(message, kErrorFailed, error);
    // The pass-through gets this descriptor for the judged path and nothing else.
    lnx::ChannelOpener opener = [fd, path = verdict.devicePath](const QString &asked, int *errnoValue) -> std::unique_ptr<lnx::DeviceChannel> {
        // Any other path is answered as if it did not exist, so the query cannot reach a second
        // device.
        if (asked != path) {
            *errnoValue = ENOENT;
            return nullptr;
        }
        // The channel gets a duplicate, so closing fd at the end of this method does not close the
        // channel's descriptor. The minimum of 3 keeps it clear of the standard streams.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) {
            *errnoValue = errno;
            return nullptr;
        }
        return lnx::channelOnDescriptor(copy);
    };
    lnx::LinuxSmartPassThrough passThrough(storage, opener);
    // The sequence the monitor runs itself (platform/SmartStatusQuery.h); a disk without
    // S.M.A.R.T. answers success with no kind: nothing was sent to it.
    qint32 code = kSmartNotFound;
    qint32 replyCode = kSmartNotFound;
    QString kind;
    bool thresholdExceeded = false;
    QByteArray healthLog;
    if (const auto smartDevice = passThrough.openDisk(*blocks.find(verdict.kernelName), verdict.kernelName, &code)) {
        const SmartStatusAnswer answer = querySmartStatus(*smartDevice);
        // A device that could not be opened but left code 0 is reported as not found, since 0
        // would read as success. Otherwise the query's own code is passed on.
        replyCode = answer.kind == SmartStatusAnswer::None ? kSmartSuccess
                    : !answer.opened && answer.code == 0   ? kSmartNotFound
                                                           : answer.code;
        if (answer.kind == SmartStatusAnswer::Ata) {
            kind = QStringLiteral("ata");
            thresholdExceeded = answer.thresholdExceeded;
        } else if (answer.kind == SmartStatusAnswer::Nvme) {
            kind = QStringLiteral("nvme");
            if (answer.opened && answer.code == 0)
                healthLog = QByteArray(reinterpret_cast<const char *>(answer.healthLog.data()), int(answer.healthLog.size()));
        }
    } else {
        // The same rule when openDisk gives no device: a code of 0 must not reach the caller as
        // success.
        replyCode = code != 0 ? code : kSmartNotFound;
    }
    ::close(fd);
    return message.createReply({replyCode, kind, thresholdExceeded, healthLog});
}

QDBusMessage HelperService::runDriveTool(const PendingCall &call)
{
    const QDBusMessage &message = call.message;
    const Verdict &verdict = call.verdict;
    // A missing smartctl is an ordinary reply with launched = false and exit status -1, not a
    // D-Bus error; a device that cannot be opened is an error.
    const QString executable = toolExecutable();
    if (executable.isEmpty())
        return message.createReply({false, false, false, -1, QByteArray()});

    QString error;
    const int fd = openJudged(verdict, &error);
    if (fd < 0)
        return errorReply(message, kErrorFailed, error);
    const QString database = systemDriveDatabase();
    const QStringList command = driveToolCommand(verdict, executable, database, localDriveDatabases(), fd);
    qInfo("%s for %s", qPrintable(command.join(u' ')), qPrintable(message.service()));
    // Blocks this worker until the tool ends or a limit is met. The descriptor stays open
    // throughout, because the command was built around it.
    const BoundedResult run = runBounded(command, fd, kToolTimeLimit, kToolOutputLimit, QFileInfo(database).absolutePath());
    ::close(fd);
    if (!run.launched)
        qWarning("%s could not be started: %s", qPrintable(executable), qPrintable(run.error));
    // Without an exit status the caller gets -1, so launched and timedOut have to be read along
    // with it.
    return message.createReply({run.launched, run.timedOut, run.truncated, run.exitStatus.value_or(-1), run.output});
}

} // namespace tq::helper
