// A descriptor the main loop waits on: the kernel wakes the application when there is something
// to read (a netlink socket, inotify) or when it signals a change with POLLPRI (the mount table),
// and the handler runs on the main thread. Nothing is looked at while nothing happens.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tq::lnx {

class DescriptorWatch {
public:
    enum class Readiness {
        Read,     // POLLIN: data to read; the handler must read it, or it is called again
        Priority, // POLLPRI: /proc/self/mountinfo and the like
    };
    // Takes the descriptor over (closes it). On the main thread, with a Qt event loop.
    DescriptorWatch(int fd, Readiness readiness, std::function<void()> handler);
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch &) = delete;
    DescriptorWatch &operator=(const DescriptorWatch &) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tq::lnx
