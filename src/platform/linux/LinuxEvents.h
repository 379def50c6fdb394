// Machine events on Linux, all waited for on descriptors of the main loop: volumes mounted and
// unmounted, which the kernel signals as POLLPRI on /proc/self/mountinfo; block devices added,
// removed or changed, from udevd's messages to its monitors (only those of block devices pass
// the socket's filter), or from the kernel's own uevents where udevd does not run; sleep and
// wake, from systemd-logind's PrepareForSleep signal on the system bus. While it watches, a
// "delay" inhibitor lock gives the application a moment before the machine sleeps.
//
// The disk list (LinuxStorage's snapshot) is kept between these events: once both the mount
// table and the block devices are watched, a status run reads no sysfs at all. A mount table
// that cannot signal (a fake tree in tests is a plain file) is looked at every pollSeconds.
//
// Another source is one more descriptor: watch(fd, readiness, handler) from start().
#pragma once

#include "platform/Events.h"
#include "platform/linux/DescriptorWatch.h"
#include "platform/linux/LinuxStorage.h"
#include "support/Loop.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QHash>
#include <QSet>

#include <optional>

#include <memory>
#include <vector>

namespace tq::lnx {

// The mount paths among now that were not among before: what was mounted in between.
QList<Volume> newlyMounted(const QList<Volume> &before, const QList<Volume> &now);

// The lines of a mount table that concern devices (by number, /dev path or ZFS pool), as one
// comparable text: mounts of tmpfs, proc, overlays or network file systems leave it unchanged.
QByteArray deviceMounts(QByteArrayView mountTable);

// Whether a kernel uevent (NUL-separated "ACTION@DEVPATH", then KEY=VALUE lines) concerns a
// block device.
bool isBlockDeviceEvent(const QByteArray &message);

// A whole disk added or removed, from one uevent; none for partitions, other actions, other
// subsystems and the block devices that are not drives (loop, ram, zram, dm, md, nbd, optical).
struct DiskUevent {
    bool added = false;
    QString kernelName;
};
std::optional<DiskUevent> diskUevent(const QByteArray &message);

// What a disk holds while it is there: its model, whether it, a partition of it or a volume
// built on them (device mapper, md) is mounted, and the md set it is a member of.
struct DiskFacts {
    QString model;
    bool inUse = false;
    QString raidSet;
};
QHash<QString, DiskFacts> readDiskFacts(const SysRoot &root, const QByteArray &mountTable);

class LinuxEvents final : public QObject {
    Q_OBJECT
public:
    LinuxEvents(const LinuxStorage &storage, Events &events);
    ~LinuxEvents() override;

    // Starts the watches on the main thread (and the fallback poll, every pollSeconds, where
    // the mount table cannot signal).
    void start(double pollSeconds = 2.0);
    // One look at the mount table: when the mounts of devices changed, the disk list is read
    // again and the volumes mounted since the last look are posted.
    void poll();

    bool mountsSignalled() const { return mountsSignalled_; }
    bool devicesSignalled() const { return devicesSignalled_; }

private slots:
    void prepareForSleep(bool goingToSleep);

private:
    // Adds a descriptor to wait on; the watch owns it from now on.
    void watch(int fd, DescriptorWatch::Readiness readiness, std::function<void()> handler);
    bool watchMounts();
    bool watchBlockDevices();
    void readUevents(int fd, bool fromUdev);
    void refreshDiskFacts();
    void watchSleep();
    void takeSleepLock();

    const LinuxStorage &storage_;
    Events &events_;
    std::vector<std::unique_ptr<DescriptorWatch>> sources_;
    Timer timer_;
    bool primed_ = false;
    bool mountsSignalled_ = false;
    bool devicesSignalled_ = false;
    QByteArray lastMounts_; // the mounts of devices at the last look (deviceMounts)
    QList<Volume> known_;
    QHash<QString, DiskFacts> disks_; // by kernel name, as of the last device or mount change
    bool overrunLogged_ = false;
    bool unreadableLogged_ = false;
    QDBusUnixFileDescriptor sleepLock_;
};

} // namespace tq::lnx
