#include "platform/linux/LinuxEvents.h"

#include "support/Log.h"

#include <QFile>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tq::lnx {

namespace {
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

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

bool isBlockDeviceEvent(const QByteArray &message)
{
    for (const QByteArray &field : message.split('\0'))
        if (field == "SUBSYSTEM=block")
            return true;
    return false;
}

LinuxEvents::LinuxEvents(const LinuxStorage &storage, Events &events) : storage_(storage), events_(events) {}

LinuxEvents::~LinuxEvents()
{
    storage_.setChangesSignalled(false);
}

void LinuxEvents::start(double pollSeconds)
{
    poll();
    mountsSignalled_ = watchMounts();
    devicesSignalled_ = watchBlockDevices();
    if (!mountsSignalled_)
        timer_ = Timer(pollSeconds, pollSeconds, [this] { poll(); });
    storage_.setChangesSignalled(mountsSignalled_ && devicesSignalled_);
    watchSleep();
}

void LinuxEvents::watch(int fd, DescriptorWatch::Readiness readiness, std::function<void()> handler)
{
    sources_.push_back(std::make_unique<DescriptorWatch>(fd, readiness, std::move(handler)));
}

bool LinuxEvents::watchMounts()
{
    if (!storage_.root().root().isEmpty())
        return false; // a fake tree: its mount table is a plain file, which never signals
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        tq_log_level(kLogWarning, "Cannot watch the mount table /proc/self/mountinfo (%@): it is looked at every few seconds.",
                     QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The kernel marks the descriptor with POLLPRI (and POLLERR) after every change of the
    // table; the poll that reports it also clears it.
    watch(fd, DescriptorWatch::Readiness::Priority, [this] {
        storage_.invalidate();
        poll();
    });
    return true;
}

bool LinuxEvents::watchBlockDevices()
{
    if (!storage_.root().root().isEmpty())
        return false; // a fake tree has no kernel behind it
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1; // the kernel's own uevents
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        tq_log_level(kLogInfo, "No kernel device events (%@): the disk list is read again at every check.",
                     QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    watch(fd, DescriptorWatch::Readiness::Read, [this, fd] { readUevents(fd); });
    return true;
}

void LinuxEvents::readUevents(int fd)
{
    bool blocks = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            // ENOBUFS: events were lost; any of them may have been a disk.
            blocks = blocks || errno == ENOBUFS;
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break;
        }
        blocks = blocks || isBlockDeviceEvent(QByteArray::fromRawData(buffer, n));
    }
    if (blocks)
        storage_.invalidate();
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
    if (primed_)
        for (const Volume &volume : newlyMounted(known_, *volumes))
            events_.postVolumeMounted(VolumeMountEvent{volume.name, volume.path});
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
    takeSleepLock();
}

void LinuxEvents::takeSleepLock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vigilon") << QStringLiteral("Notes the time before the computer sleeps")
         << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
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
        takeSleepLock();
    }
}

} // namespace tq::lnx
