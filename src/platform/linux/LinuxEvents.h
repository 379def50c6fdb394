// Machine events on Linux: volumes mounted, noticed by polling the mount table for changes;
// sleep and wake, from systemd-logind's PrepareForSleep signal on the system bus. While it
// watches, a "delay" inhibitor lock gives the application a moment before the machine sleeps.
#pragma once

#include "platform/Events.h"
#include "platform/linux/LinuxStorage.h"
#include "support/Loop.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSet>

namespace tq::lnx {

// The mount paths among now that were not among before: what was mounted in between.
QList<Volume> newlyMounted(const QList<Volume> &before, const QList<Volume> &now);

class LinuxEvents final : public QObject {
    Q_OBJECT
public:
    LinuxEvents(const LinuxStorage &storage, Events &events);
    ~LinuxEvents() override;

    // Starts the polling (every pollSeconds on the main loop) and the D-Bus watch.
    void start(double pollSeconds = 2.0);
    // One look at the mount table (the timer's work).
    void poll();

private slots:
    void prepareForSleep(bool goingToSleep);

private:
    void watchSleep();
    void takeSleepLock();

    const LinuxStorage &storage_;
    Events &events_;
    Timer timer_;
    bool primed_ = false;
    QByteArray lastTable_;
    QList<Volume> known_;
    QDBusUnixFileDescriptor sleepLock_;
};

} // namespace tq::lnx
