#include "platform/linux/LinuxEvents.h"

#include "platform/linux/MountInfo.h"
#include "platform/linux/UdevMessages.h"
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
#include <sys/uio.h>
#include <unistd.h>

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

bool isBlockDeviceEvent(const QByteArray &message)
{
    for (const QByteArray &field : message.split('\0'))
        if (field == "SUBSYSTEM=block")
            return true;
    return false;
}

namespace {

// Block devices that are drives, not the kernel's own (loop, ram, device mapper, md, network
// block devices, optical and floppy drives).
bool isDriveName(const QString &name)
{
    for (const char *virtualPrefix : {"loop", "ram", "zram", "dm-", "md", "nbd", "sr", "fd"})
        if (name.startsWith(QLatin1String(virtualPrefix)))
            return false;
    return !name.isEmpty() && !name.contains(u'/');
}

} // namespace

std::optional<DiskUevent> diskUevent(const QByteArray &message)
{
    QByteArray action, name, type, subsystem;
    for (const QByteArray &field : message.split('\0')) {
        if (field.startsWith("ACTION="))
            action = field.mid(7);
        else if (field.startsWith("DEVNAME="))
            name = field.mid(8);
        else if (field.startsWith("DEVTYPE="))
            type = field.mid(8);
        else if (field.startsWith("SUBSYSTEM="))
            subsystem = field.mid(10);
    }
    if (subsystem != "block" || type != "disk" || (action != "add" && action != "remove"))
        return std::nullopt;
    if (name.startsWith("/dev/"))
        name = name.mid(5);
    if (!isDriveName(QString::fromUtf8(name)))
        return std::nullopt;
    return DiskUevent{action == "add", QString::fromUtf8(name)};
}

QHash<QString, DiskFacts> readDiskFacts(const SysRoot &root, const QByteArray &mountTable)
{
    QSet<QString> mountedNumbers, mountedSources;
    for (const MountEntry &entry : parseMountInfo(mountTable)) {
        if (entry.major != 0)
            mountedNumbers.insert(QStringLiteral("%1:%2").arg(entry.major).arg(entry.minor));
        if (entry.source.startsWith(QLatin1String("/dev/")))
            mountedSources.insert(entry.source.mid(5));
    }
    const auto mounted = [&](const QString &device) {
        const QString number = root.readValue(QStringLiteral("/sys/class/block/") + device + QStringLiteral("/dev")).value_or(QString());
        return mountedSources.contains(device) || (!number.isEmpty() && mountedNumbers.contains(number));
    };
    QHash<QString, DiskFacts> disks;
    for (const QString &name : root.list(QStringLiteral("/sys/block"))) {
        if (!isDriveName(name))
            continue;
        const QString base = QStringLiteral("/sys/block/") + name;
        DiskFacts facts;
        facts.model = root.readValue(base + QStringLiteral("/device/model")).value_or(QString()).trimmed();
        QStringList devices{name};
        for (const QString &entry : root.list(base))
            if (entry.startsWith(name) && root.exists(base + u'/' + entry + QStringLiteral("/partition")))
                devices.append(entry);
        for (const QString &device : std::as_const(devices)) {
            facts.inUse = facts.inUse || mounted(device);
            for (const QString &holder : root.list(QStringLiteral("/sys/class/block/") + device + QStringLiteral("/holders"))) {
                if (holder.startsWith(QLatin1String("md")) && facts.raidSet.isEmpty())
                    facts.raidSet = holder;
                facts.inUse = facts.inUse || mounted(holder);
            }
        }
        disks.insert(name, facts);
    }
    return disks;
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
    watch(fd, DescriptorWatch::Readiness::Priority, [this] { poll(); });
    return true;
}

namespace {

// A kobject-uevent netlink socket bound to one multicast group: 1 is the kernel's own uevents,
// 2 udevd's messages to its monitors. -1 and errno when it cannot be had.
int ueventSocket(unsigned group, const std::vector<sock_filter> &filter)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    const int on = 1;
    sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter *>(filter.data())};
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = group;
    // The sender's credentials come with every message (SCM_CREDENTIALS), to tell udevd's from others.
    if ((!filter.empty() && (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0
                             || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0))
        || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool LinuxEvents::watchBlockDevices()
{
    if (!storage_.root().root().isEmpty())
        return false; // a fake tree has no kernel behind it
    // Where udevd runs, its own messages: sent once its rules have run (the serials of a new
    // disk are in its database then), and filtered to block devices in the kernel, so that the
    // events of other subsystems (power supply, network, input, USB) never wake the application.
    if (udevRunning()) {
        const int fd = ueventSocket(2, udevSubsystemFilter("block"));
        if (fd >= 0) {
            watch(fd, DescriptorWatch::Readiness::Read, [this, fd] { readUevents(fd, true); });
            return true;
        }
        tq_log_level(kLogInfo, "Cannot listen to udev's device events (%@): the kernel's are followed instead.",
                     QString::fromLocal8Bit(strerror(errno)));
    }
    // Without udevd (a container, an initramfs), the kernel's uevents of every subsystem.
    const int fd = ueventSocket(1, {});
    if (fd < 0) {
        tq_log_level(kLogInfo, "No kernel device events (%@): the disk list is read again at every check.",
                     QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    watch(fd, DescriptorWatch::Readiness::Read, [this, fd] { readUevents(fd, false); });
    return true;
}

void LinuxEvents::readUevents(int fd, bool fromUdev)
{
    bool blocks = false;
    bool overrun = false;
    bool unreadable = false;
    QList<DiskUevent> changes;
    char buffer[16384];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec part{buffer, sizeof buffer};
        sockaddr_nl sender {};
        msghdr header {};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &header, 0);
        if (n < 0) {
            // ENOBUFS: events were lost; any of them may have been a disk.
            overrun = overrun || errno == ENOBUFS;
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break;
        }
        if (!fromUdev) {
            const QByteArray message = QByteArray::fromRawData(buffer, n);
            blocks = blocks || isBlockDeviceEvent(message);
            if (const auto change = diskUevent(message))
                changes.append(*change);
            continue;
        }
        // Only udevd's own (root's, from a process: the kernel's port is 0) are believed, as
        // libudev does; the filter already dropped other subsystems.
        const cmsghdr *credentials = CMSG_FIRSTHDR(&header);
        if (!credentials || credentials->cmsg_level != SOL_SOCKET || credentials->cmsg_type != SCM_CREDENTIALS || sender.nl_pid == 0)
            continue;
        ucred from;
        std::memcpy(&from, CMSG_DATA(credentials), sizeof from);
        if (from.uid != 0)
            continue;
        // A block event too long to read whole, or one that does not parse: which disk it was is
        // not known, so the disks are listed again, as after lost events.
        const auto properties = (header.msg_flags & MSG_TRUNC) ? std::nullopt : udevMessageProperties(QByteArrayView(buffer, n));
        if (!properties) {
            unreadable = true;
            continue;
        }
        blocks = true;
        if (const auto change = diskUevent(*properties))
            changes.append(*change);
    }
    if (blocks || overrun || unreadable)
        storage_.invalidate();
    // Removed disks are told with what they held before; then the facts are read anew.
    for (const DiskUevent &change : std::as_const(changes)) {
        if (change.added)
            continue;
        const DiskFacts facts = disks_.value(change.kernelName);
        events_.postDiskChanged(DiskChange{DiskChange::Removed, change.kernelName, facts.model, facts.inUse, facts.raidSet});
    }
    if (blocks || overrun || unreadable)
        refreshDiskFacts();
    for (const DiskUevent &change : std::as_const(changes))
        if (change.added)
            events_.postDiskChanged(DiskChange{DiskChange::Added, change.kernelName, disks_.value(change.kernelName).model, false, {}});
    if (overrun && !overrunLogged_) {
        tq_log_level(kLogWarning, "Kernel device events were lost (too many at once): the disks are listed again.");
        overrunLogged_ = true;
    }
    if (unreadable && !unreadableLogged_) {
        tq_log_level(kLogWarning, "A device event from udev could not be read: the disks are listed again.");
        unreadableLogged_ = true;
    }
    // However many there were, one look at every disk.
    if (overrun || unreadable)
        events_.postDiskChanged(DiskChange{DiskChange::Rescan, {}, {}, false, {}});
}

void LinuxEvents::refreshDiskFacts()
{
    const auto table = storage_.root().readFile(QStringLiteral("/proc/self/mountinfo"));
    disks_ = readDiskFacts(storage_.root(), table.value_or(QByteArray()));
}

QByteArray deviceMounts(QByteArrayView mountTable)
{
    QByteArray key;
    for (const MountEntry &m : parseMountInfo(mountTable)) {
        // What can name a device: its number, a /dev path (also fuseblk and btrfs, which have
        // major 0), a ZFS dataset of a pool.
        if (m.major == 0 && !m.source.startsWith(QLatin1String("/dev/")) && m.fileSystemType != QLatin1String("zfs"))
            continue;
        key += QStringLiteral("%1 %2 %3:%4 ").arg(m.id).arg(m.parentId).arg(m.major).arg(m.minor).toUtf8();
        for (const QString *field : {&m.root, &m.mountPoint, &m.fileSystemType, &m.source, &m.superOptions})
            key += field->toUtf8() + '\0';
        key += '\n';
    }
    return key;
}

void LinuxEvents::poll()
{
    const auto table = storage_.root().readFile(QStringLiteral("/proc/self/mountinfo"));
    if (!table)
        return;
    // Containers, sandboxes and desktop sessions mount and unmount tmpfs, proc, overlays and
    // FUSE file systems all the time; none of them is a disk's volume, so only the mounts of
    // devices make the disk list and the volumes be read again.
    QByteArray mounts = deviceMounts(*table);
    if (primed_ && mounts == lastMounts_)
        return;
    lastMounts_ = std::move(mounts);
    storage_.invalidate();
    disks_ = readDiskFacts(storage_.root(), *table);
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
