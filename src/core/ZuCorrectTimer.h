// A one-shot timer bound to a wall-clock date that behaves sensibly across sleep: it is
// disarmed when the computer goes to sleep; on wake-up it is armed again for the same date if
// that is still ahead, and otherwise it does not fire but calls its drop action instead.
#pragma once

#include "support/Loop.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace tq {
class Events;
}

class ZuCorrectTimer {
public:
    using Action = std::function<void()>;

    // events: the source of sleep and wake notices; nullptr takes the platform's when there is
    // one. Without notices this is an ordinary one-shot timer.
    ZuCorrectTimer(const QDateTime &date, Action timerBlock, Action dropBlock, tq::Events *events = nullptr);
    ~ZuCorrectTimer();
    ZuCorrectTimer(const ZuCorrectTimer &) = delete;
    ZuCorrectTimer &operator=(const ZuCorrectTimer &) = delete;

    void invalidate();
    QString info() const;

    QDateTime date() const { return date_; }
    bool isArmed() const { return timer_ != 0; }
    // The diagnostic counters i1 … i10.
    int counter(int n) const { return (n >= 1 && n <= 10) ? counters_[n - 1] : 0; }

    void receiveSleepNote();
    void receiveWakeNote();

private:
    void scheduleTimer();
    void fired();
    void stopObserving();

    QDateTime date_;
    Action timerBlock_;
    Action dropBlock_;
    tq::TimerId timer_ = 0;
    tq::Events *events_ = nullptr;
    quint64 sleepToken_ = 0;
    quint64 wakeToken_ = 0;
    int counters_[10] = {};
    // Cleared when the timer is destroyed, so that an action that destroys its own timer (an
    // owner that re-plans from the fire action) is safe.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
