// What happens to the machine while the application runs: a volume was mounted, the computer
// is about to sleep, it woke up. Backends post; the logic subscribes. Handlers run on the main
// thread.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <mutex>

namespace tq {

struct VolumeMountEvent {
    QString name; // the volume's name
    QString path; // its mount path
};

// A disk (not a partition) came or went. What it held is as it was just before it went: the
// kernel's device tree has nothing left of it by then.
struct DiskChange {
    enum Kind { Added, Removed, Rescan };
    Kind kind = Added;
    QString kernelName;  // "sda", "nvme0n1"; empty for Rescan
    QString model;       // the drive's model where it was known
    bool inUse = false;  // Removed: a volume of it (or of a volume built on it) was mounted
    QString raidSet;     // Removed: the md set it was a member of, empty when none
};

class Events {
public:
    using Token = quint64;

    Events();
    ~Events();
    Events(const Events &) = delete;
    Events &operator=(const Events &) = delete;
    // Whether these events still exist: a subscriber that may outlive the machine it
    // subscribed on (a test that changes machines) unsubscribes only while they do. Tokens are
    // unique across all instances, so a stale one never removes another's handler.
    static bool alive(const Events *events);

    Token onVolumeMounted(std::function<void(const VolumeMountEvent &)> handler);
    Token onWillSleep(std::function<void()> handler);
    Token onDidWake(std::function<void()> handler);
    // Rescan: events were lost; the list of disks is to be compared with the last one.
    Token onDiskChanged(std::function<void(const DiskChange &)> handler);
    void unsubscribe(Token token);

    // Backends, from any thread: every handler subscribed at delivery time runs on the main
    // thread, in the order of subscription.
    void postVolumeMounted(const VolumeMountEvent &event);
    void postWillSleep();
    void postDidWake();
    void postDiskChanged(const DiskChange &change);

private:
    enum class Kind { Mount, Sleep, Wake, Disk };
    struct Handler {
        Kind kind;
        std::function<void(const VolumeMountEvent &)> mount;
        std::function<void()> plain;
        std::function<void(const DiskChange &)> disk = {};
    };
    void deliver(Kind kind, const VolumeMountEvent &event);

    std::mutex lock_;
    std::map<Token, Handler> handlers_;
};

} // namespace tq
