/*
 * Turns changes of the mount table and logind's sleep signal into calls on the application's
 * Events object. Mounts are found by polling: the raw text of the table is compared first, and
 * only a changed table leads to a new list of volumes and a comparison with the previous one.
 * Sleep and wake arrive over D-Bus, and a delay lock is held between sleeps and renewed after each
 * wake.
 */
#include "platform/linux/LinuxEvents.h"

#include "support/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

namespace tq::lnx {

namespace {
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

// A volume is known by path and device together, so another device mounted at the same path counts
// as new. The result keeps the order of now.
QList<Volume> newlyMounted(const QList<Volume> &before, const QList<Volume> &now)
{
    QSet<QString> known;
    for (const Volume &volume : before)
        known.insert(volume.path + u'\n' + volume.deviceName);
    QList<Volume> fresh;
    for (const Volume &volume : now)
        if (!known.contains(volume.path + u'\n' + volume.deviceName))
            fresh.append(volume);
    return fresh;
}

LinuxEvents::LinuxEvents(const LinuxStorage &storage, Events &events) : storage_(storage), events_(events) {}

LinuxEvents::~LinuxEvents() = default;

void LinuxEvents::start(double pollSeconds)
{
    // The first look comes before the timer so that volumes already mounted become the baseline
    // and are not announced.
    poll();
    timer_ = Timer(pollSeconds, pollSeconds, [this] { poll(); });
    watchSleep();
}

void LinuxEvents::poll()
{
    const auto table = storage_.root().readFile(QStringLiteral("/proc/self/mountinfo"));
    if (!table || (primed_ && *table == lastTable_))
        return;
    lastTable_ = *table;
    const auto volumes = storage_.mountedVolumes();
    if (!volumes)
        return;
    // Until one look has succeeded there is nothing to compare with, so that look only records.
    if (primed_)
        for (const Volume &volume : newlyMounted(known_, *volumes))
            events_.postVolumeMounted(VolumeMountEvent{volume.name, volume.path});
    // The list is replaced, not extended: an unmounted volume drops out and is announced again
    // when it returns.
    known_ = *volumes;
    primed_ = true;
}

void LinuxEvents::watchSleep()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        tq_log_level(kLogWarning, "No system D-Bus (%@): sleep and wake are not noticed.", bus.lastError().message());
        return;
    }
    if (!bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)))) {
        tq_log_level(kLogWarning, "Cannot watch systemd-logind for sleep and wake (%@).", bus.lastError().message());
        return;
    }
    // Taken only once the signal is connected, since the signal's handler is what releases the
    // lock. Otherwise each sleep would be held up until logind's own time limit.
    takeSleepLock();
}

void LinuxEvents::takeSleepLock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vigilon") << QStringLiteral("Notes the time before the computer sleeps")
         << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    // The lock is the file descriptor itself: logind regards it as held while a copy is open, so
    // keeping it in the member is enough.
    if (reply.isValid())
        sleepLock_ = reply.value();
    else
        tq_log_level(kLogInfo, "No sleep delay from systemd-logind (%@); sleep is noticed without one.", reply.error().message());
}

void LinuxEvents::prepareForSleep(bool goingToSleep)
{
    if (goingToSleep) {
        events_.postWillSleep();
        // Released after the handlers have run: that lets the machine go to sleep.
        dispatch_async_main([this] { sleepLock_ = QDBusUnixFileDescriptor(); });
    } else {
        events_.postDidWake();
        // Closing the descriptor used up the previous lock, so the next sleep needs a new one.
        takeSleepLock();
    }
}

} // namespace tq::lnx
