/*
 * Keeps one main-loop timer aimed at a wall-clock date. The constructor arms it and subscribes to
 * sleep and wake notices; sleep cancels the loop timer but keeps the actions, and wake either arms
 * it again or calls the drop action. Firing ends the subscriptions, as does a completed drop
 * action, so a later wake does not revive a finished timer. Either action may destroy the object,
 * hence the checks of alive_.
 */
#include "core/ZuCorrectTimer.h"

#include "platform/Platform.h"
#include "support/Log.h"

ZuCorrectTimer::ZuCorrectTimer(const QDateTime &date, Action timerBlock, Action dropBlock, tq::Events *events)
    : date_(date), timerBlock_(std::move(timerBlock)), dropBlock_(std::move(dropBlock))
{
    ++counters_[0];
    scheduleTimer();
    events_ = events ? events : (tq::hasPlatform() ? &tq::platform().events() : nullptr);
    if (events_) {
        sleepToken_ = events_->onWillSleep([this] { receiveSleepNote(); });
        wakeToken_ = events_->onDidWake([this] { receiveWakeNote(); });
    }
}

ZuCorrectTimer::~ZuCorrectTimer()
{
    *alive_ = false;
    ++counters_[6];
    if (timer_)
        tq::mainLoop().cancelTimer(timer_);
    stopObserving();
}

void ZuCorrectTimer::scheduleTimer()
{
    ++counters_[1];
    // Milliseconds become seconds: a date 1500 ms ahead gives 1.5, and a date already past gives 0
    // instead of a negative delay.
    const double delay = std::max<qint64>(0, tq::tq_now().msecsTo(date_)) / 1000.0;
    timer_ = tq::mainLoop().startTimer(delay, 0, [this] { fired(); });
}

void ZuCorrectTimer::fired()
{
    ++counters_[3];
    timer_ = 0; // a one-shot timer is gone once it fired
    // The local copies stay valid when the action calls invalidate() or destroys this object;
    // members may be touched afterwards only if the flag is still true.
    Action action = timerBlock_;
    const std::shared_ptr<bool> alive = alive_;
    if (action)
        action();
    if (*alive)
        invalidate();
}

void ZuCorrectTimer::stopObserving()
{
    if (events_) {
        events_->unsubscribe(sleepToken_);
        events_->unsubscribe(wakeToken_);
        sleepToken_ = wakeToken_ = 0;
    }
}

void ZuCorrectTimer::invalidate()
{
    ++counters_[2];
    if (timer_) {
        tq::mainLoop().cancelTimer(timer_);
        timer_ = 0;
    }
    timerBlock_ = nullptr;
    dropBlock_ = nullptr;
    stopObserving();
}

void ZuCorrectTimer::receiveSleepNote()
{
    ++counters_[4];
    if (timer_) {
        tq::mainLoop().cancelTimer(timer_);
        timer_ = 0;
    }
}

void ZuCorrectTimer::receiveWakeNote()
{
    ++counters_[5];
    if (timer_) {
        tq_log_level(kLogNotice, "Error: ZuCorrectTimer: receiveWakeNote but timer");
        tq::mainLoop().cancelTimer(timer_);
        timer_ = 0;
    }
    // Negative while the date is ahead: waking 10 s early gives -10 and arms the timer again,
    // waking 5 s late gives 5 and drops. Up to 10 ms late still counts as on time and fires with
    // delay 0.
    const double late = double(date_.msecsTo(tq::tq_now())) / 1000.0;
    if (late <= 0.01) {
        scheduleTimer();
        ++counters_[9];
        return;
    }
    ++counters_[7];
    if (!dropBlock_)
        return;
    Action drop = dropBlock_;
    const std::shared_ptr<bool> alive = alive_;
    drop();
    if (!*alive)
        return;
    timerBlock_ = nullptr;
    dropBlock_ = nullptr;
    stopObserving();
    ++counters_[8];
}

QString ZuCorrectTimer::info() const
{
    const void *timerIdentity = timer_ ? reinterpret_cast<const void *>(uintptr_t(timer_)) : nullptr;
    const void *fireIdentity = timerBlock_ ? static_cast<const void *>(&timerBlock_) : nullptr;
    const void *dropIdentity = dropBlock_ ? static_cast<const void *>(&dropBlock_) : nullptr;
    return makeString("%i %i %i %i %i %i %i %i %i %i - %p %p %p", counters_[0], counters_[1], counters_[2], counters_[3],
                      counters_[4], counters_[5], counters_[6], counters_[7], counters_[8], counters_[9], timerIdentity,
                      fireIdentity, dropIdentity);
}
