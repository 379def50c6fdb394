/*
 * Sends two requests over the system bus, a whole status query and a tool run, and turns the
 * replies into a SmartDevice or a DriveToolDelegatedRun. Both go through callHelper, which blocks
 * the calling thread, repeats calls answered as busy, and logs failures by way of helperAdvice and
 * logOnce. openDevice packs its reply into a HelperSmartDevice, whose methods then answer from
 * memory. runDriveToolThroughHelper copies its reply field by field and maps an error name with
 * refusalOf. The set of reasons already logged is shared by all threads.
 */
#include "platform/linux/HelperClient.h"

#include "helper/HelperRules.h"
#include "platform/linux/LinuxStorage.h"
#include "support/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tq::lnx {

namespace {

// A status query is a few ATA commands of up to 15 s each; a tool run is up to 30 s; polkit is
// asked first.
constexpr int kStatusCallTimeoutMs = 120000;
constexpr int kToolCallTimeoutMs = 90000;

const char *const kGrantAccess =
    "Reading the drives' status is allowed to the user of the active local session; for other users add a polkit rule such as "
    "/etc/polkit-1/rules.d/50-vigilon.rules: polkit.addRule(function(action, subject) { if "
    "(action.id.indexOf(\"com.quorvex.Vigilon.\") == 0 && subject.isInGroup(\"disk\")) return polkit.Result.YES; });";

// Remembers the reason, not the line, so a later line with other details under the same reason
// stays out of the log. The set lives as long as the process.
void logOnce(const QString &reason, const QString &line)
{
    static QMutex lock;
    static QSet<QString> logged;
    {
        // The lock covers only the look-up and the insertion; the line is written after it is
        // released, so other threads do not wait for the log.
        QMutexLocker guard(&lock);
        if (logged.contains(reason))
            return;
        logged.insert(reason);
    }
    tq_log_level(kLogError, "%@", line);
}

// One call to the helper; an error reply is logged (once per reason) and returned.
QDBusMessage callHelper(const QString &method, const QList<QVariant> &arguments, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logOnce(QStringLiteral("no-bus"),
                QStringLiteral("S.M.A.R.T.: the D-Bus system bus cannot be reached (%1), so Vigilon cannot ask its helper for access to "
                               "the drives and their status is unknown. Start the system bus (the dbus package), or run Vigilon as root.")
                    .arg(bus.lastError().message()));
        // A made-up error reply lets callers treat a missing bus like any failed call; refusalOf
        // turns this name into Unreachable.
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"), QStringLiteral("no system bus"));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(helper::kServiceName), QString::fromLatin1(helper::kObjectPath),
                                                       QString::fromLatin1(helper::kInterface), method);
    call.setArguments(arguments);
    // The helper refuses a caller's calls beyond a few at once (so that one user cannot crowd out
    // another); a monitor reading many disks on many threads can meet that limit itself, so a
    // busy answer is tried again after a pause, within the call's own time.
    QElapsedTimer waited;
    // Started before the first call, so that the time this call takes also counts against
    // timeoutMs.
    waited.start();
    QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    for (int attempt = 1; reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(helper::kErrorBusy);
         ++attempt) {
        // The pause grows by 100 ms per attempt and stays at 1000 ms from the tenth on. With
        // timeoutMs 90000 and a first busy answer after 50 ms, the pause is 100 and left is 90000
        // - 50 - 100 = 89850, which becomes the timeout of the second call.
        const int pauseMs = std::min(100 * attempt, 1000);
        const qint64 left = timeoutMs - waited.elapsed() - pauseMs;
        // Out of time: the busy error stays in reply and is logged and returned like any other.
        if (left <= 0)
            break;
        QThread::msleep(pauseMs);
        reply = bus.call(call, QDBus::Block, int(left));
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString advice = helperAdvice(reply.errorName(), reply.errorMessage());
        if (!advice.isEmpty()) {
            // A refusal is told apart by its message too, so each differently worded refusal is
            // logged once; other errors are logged once per name, whatever their message.
            const QString reason = reply.errorName() == QLatin1String(helper::kErrorRefused) ? reply.errorName() + reply.errorMessage()
                                                                                             : reply.errorName();
            logOnce(reason, advice);
        }
    }
    return reply;
}

// The answer of the helper's whole query, given back step by step.
class HelperSmartDevice final : public SmartDevice {
public:
    HelperSmartDevice(qint32 code, QString kind, bool thresholdExceeded, const QByteArray &healthLog)
        : code_(code), kind_(std::move(kind)), thresholdExceeded_(thresholdExceeded)
    {
        // Copies no more than both sides hold. A short log leaves the rest of log_ zero and a long
        // one is cut, but in both cases logValid_ stays false and nvmeReadHealthLog gives no data.
        std::memcpy(log_.data(), healthLog.constData(), std::min<std::size_t>(log_.size(), std::size_t(healthLog.size())));
        logValid_ = healthLog.size() == qsizetype(log_.size());
    }

    QVariant property(const QString &key) const override
    {
        if (kind_ == QLatin1String("ata") && key == QLatin1String("SMART Capable"))
            return true;
        if (kind_ == QLatin1String("ata") && key == QLatin1String("IOUserClientClass"))
            return QStringLiteral("ATASMARTUserClient");
        if (kind_ == QLatin1String("nvme") && key == QLatin1String("NVMe SMART Capable"))
            return true;
        // An invalid QVariant for other keys, and for keys that belong to the other kind of drive.
        return {};
    }

    bool openAtaInterface(qint32 *status) override
    {
        *status = kind_ == QLatin1String("ata") ? code_ : kSmartNotFound;
        // A device of another kind answers kSmartNotFound; for an ATA drive the helper's own code
        // decides, so a query that failed there shows up here although openDevice succeeded.
        return *status == kSmartSuccess;
    }
    // The helper put the drive's settings back as it found them.
    AtaSmartSettings ataSettingsAsFound() const override { return {true, true}; }
    // Nothing is sent to the drive by this call or the next; they report success so that a
    // caller's usual sequence goes on to ataReturnStatus.
    qint32 ataEnableDisableOperations(bool) override { return kSmartSuccess; }
    qint32 ataEnableDisableAutosave(bool) override { return kSmartSuccess; }
    qint32 ataReturnStatus(bool *thresholdExceeded) override
    {
        // On failure the caller's flag is left untouched, so it may be read only after
        // kSmartSuccess.
        if (code_ != kSmartSuccess)
            return code_;
        *thresholdExceeded = thresholdExceeded_;
        return kSmartSuccess;
    }

    bool openNvmeInterface(qint32 *status) override
    {
        *status = kind_ == QLatin1String("nvme") ? code_ : kSmartNotFound;
        return *status == kSmartSuccess;
    }
    qint32 nvmeReadHealthLog(NvmeHealthLog *log) override
    {
        if (code_ != kSmartSuccess)
            return code_;
        // The query may have succeeded and still have brought a log of the wrong size; that is an
        // error, not a log padded with zeros.
        if (!logValid_)
            return kSmartError;
        *log = log_;
        return kSmartSuccess;
    }

private:
    qint32 code_;
    QString kind_;
    bool thresholdExceeded_;
    NvmeHealthLog log_{};
    bool logValid_ = false;
};

} // namespace

bool hasDirectDriveAccess()
{
    // Only these two exact values override; unset or anything else falls through to the capability
    // check.
    const QByteArray forced = qgetenv("VIGILON_DRIVE_ACCESS");
    if (forced == "helper")
        return false;
    if (forced == "direct")
        return true;
    // Version 3 of the interface spreads the capabilities over several 32-bit words, hence the
    // array. The pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // If the capabilities cannot be read, being root stands in for them.
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    // CAP_SYS_RAWIO is number 17, so CAP_TO_INDEX picks word 0 and CAP_TO_MASK gives 1 << 17. The
    // effective set is tested because that is what the kernel checks; a capability merely
    // permitted does not count.
    return (data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
}

QString helperAdvice(const QString &errorName, const QString &errorMessage)
{
    // Both values go into one arg call, so a "%2" inside the error message is not taken for a
    // placeholder.
    if (errorName == QLatin1String(helper::kErrorNotAuthorized))
        return QStringLiteral("S.M.A.R.T.: polkit does not allow this user access to the drives through Vigilon's helper (%1), so their "
                              "status is unknown. %2")
            .arg(errorMessage, QLatin1String(kGrantAccess));
    if (errorName == QLatin1String(helper::kErrorNoPolkit))
        return QStringLiteral("S.M.A.R.T.: Vigilon's helper cannot ask polkit whether this user may read the drives (%1), so it allows "
                              "nothing and their status is unknown. Install and start polkit (the polkitd package), or run Vigilon as "
                              "root.")
            .arg(errorMessage);
    // These names all mean that the bus found no such service or could not start it, so they share
    // one piece of advice.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceNotFound") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed"))
        return QStringLiteral("S.M.A.R.T.: Vigilon's helper for access to the drives (the system service %1) is not installed or cannot "
                              "start (%2), so the drives' status is unknown. Install Vigilon's package, which brings vigilon-helper with "
                              "its D-Bus and polkit files; or run Vigilon as root.")
            .arg(QLatin1String(helper::kServiceName), errorMessage);
    if (errorName == QLatin1String(helper::kErrorRefused))
        return QStringLiteral("S.M.A.R.T.: Vigilon's helper does not serve this request: %1.").arg(errorMessage);
    if (errorName == QLatin1String(helper::kErrorFailed))
        return QStringLiteral("S.M.A.R.T.: Vigilon's helper could not reach the drive: %1.").arg(errorMessage);
    if (errorName == QLatin1String(helper::kErrorBusy))
        return QStringLiteral("S.M.A.R.T.: Vigilon's helper stayed busy with this user's other calls until the call's time was up (%1).")
            .arg(errorMessage);
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
        return {}; // logged where the bus was missing
    // Whatever has no branch above ends here, such as a call that timed out, with the raw error
    // name kept in the line.
    return QStringLiteral("S.M.A.R.T.: Vigilon's helper for access to the drives did not answer (%1: %2), so the status is unknown.")
        .arg(errorName, errorMessage);
}

// Keeps a reference, so the storage must outlive this object.
HelperSmartPassThrough::HelperSmartPassThrough(const LinuxStorage &storage) : storage_(storage) {}

std::unique_ptr<SmartDevice> HelperSmartPassThrough::openDevice(const QString &deviceName, qint32 *status)
{
    // Held in a local because disk points into its device list until the request is built.
    const auto snapshot = storage_.snapshot();
    const QString key = snapshot->keyOfAppName(deviceName);
    // The helper is asked about the whole disk: a key "sda2" leads to "sda" and the request names
    // "/dev/sda". An unknown name gives an empty key, finds no disk and ends in kSmartNotFound
    // without a call.
    const QString diskName = key.isEmpty() ? QString() : snapshot->blocks.diskOf(key);
    const BlockDevice *disk = snapshot->blocks.find(diskName);
    if (!disk) {
        *status = kSmartNotFound;
        return nullptr;
    }
    const QDBusMessage reply = callHelper(QStringLiteral("SmartStatus"), {QStringLiteral("/dev/") + disk->name}, kStatusCallTimeoutMs);
    const QList<QVariant> out = reply.arguments();
    // The signature (int, string, bool, byte array) is checked before any element is read, since
    // at() requires the index to exist.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("isbay")) {
        *status = kSmartNotPermitted;
        return nullptr;
    }
    *status = kSmartSuccess;
    // The success above covers only the exchange with the helper; the code for the drive itself
    // travels inside the device.
    return std::make_unique<HelperSmartDevice>(out.at(0).toInt(), out.at(1).toString(), out.at(2).toBool(), out.at(3).toByteArray());
}

DriveToolRefusal refusalOf(const QString &errorName)
{
    if (errorName == QLatin1String(helper::kErrorNotAuthorized))
        return DriveToolRefusal::NotAuthorized;
    if (errorName == QLatin1String(helper::kErrorNoPolkit))
        return DriveToolRefusal::NoPolkit;
    if (errorName == QLatin1String(helper::kErrorRefused))
        return DriveToolRefusal::NotServed;
    if (errorName == QLatin1String(helper::kErrorFailed))
        return DriveToolRefusal::DeviceFailed;
    // Also the result for a helper that stayed busy, a timeout and a missing bus.
    return DriveToolRefusal::Unreachable;
}

DriveToolDelegatedRun runDriveToolThroughHelper(const QString &device, DriveToolUse use)
{
    DriveToolDelegatedRun run;
    const QDBusMessage reply = callHelper(QStringLiteral("RunDriveTool"), {device, driveToolArguments(use)}, kToolCallTimeoutMs);
    const QList<QVariant> out = reply.arguments();
    // The D-Bus error message is kept as detail beside the mapped refusal.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        run.refusal = refusalOf(reply.errorName());
        run.refusalDetail = reply.errorMessage();
        return run;
    }
    // Guards the at() calls below: three flags, the exit status and the output, in this order.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("bbbiay")) {
        run.refusal = DriveToolRefusal::Unreachable;
        run.refusalDetail = QStringLiteral("an answer of the signature '%1'").arg(reply.signature());
        return run;
    }
    run.launched = out.at(0).toBool();
    run.timedOut = out.at(1).toBool();
    run.truncated = out.at(2).toBool();
    // A negative number means there is no exit status; the field then keeps its initial value.
    if (const int exitStatus = out.at(3).toInt(); exitStatus >= 0)
        run.exitStatus = exitStatus;
    run.output = out.at(4).toByteArray();
    return run;
}

} // namespace tq::lnx
