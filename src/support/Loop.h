// The main loop and the clock. Every timer, delay and reading of "now" goes through MainLoop,
// so that tests can run hours of schedules in virtual time (VirtualLoop::advance).
#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace tq {

using Work = std::function<void()>;
using TimerId = quint64;

class MainLoop {
public:
    virtual ~MainLoop() = default;

    virtual QDateTime now() const = 0;            // wall-clock time
    virtual double secondsSinceStart() const = 0; // monotonic
    virtual qint64 nowMSecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // Runs work on the main thread once after delay seconds, and then every repeatInterval
    // seconds when it is above 0. Callable from any thread. The id is never 0.
    virtual TimerId startTimer(double delay, double repeatInterval, Work work) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    // When a timer fires next; invalid when it no longer exists.
    virtual QDateTime fireDate(TimerId id) const = 0;

    // Runs work on the main thread as soon as possible. Callable from any thread.
    virtual void post(Work work) = 0;
    virtual bool isMainThread() const = 0;
};

// The loop in use (the Qt-backed one unless a test installed another).
MainLoop &mainLoop();
void setMainLoop(MainLoop *loop); // not owned; nullptr restores the Qt-backed loop
QDateTime tq_now();

// Production: Qt's event loop of the application's main thread. Qt's timers count in an int of
// milliseconds (about 24.8 days); longer delays and intervals are waited for in steps of at
// most longestStepMs.
class QtMainLoop final : public MainLoop {
public:
    static constexpr qint64 kLongestStepMs = 24 * 3600 * 1000;
    explicit QtMainLoop(qint64 longestStepMs = kLongestStepMs);
    ~QtMainLoop() override;
    QDateTime now() const override;
    double secondsSinceStart() const override;
    qint64 nowMSecsSinceEpoch() const override;
    TimerId startTimer(double delay, double repeatInterval, Work work) override;
    void cancelTimer(TimerId id) override;
    QDateTime fireDate(TimerId id) const override;
    void post(Work work) override;
    bool isMainThread() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// `vigilon --simulate FILE --time-scale N`: Qt's event loop with a clock that runs N times as
// fast as the real one, from the real time of its creation on. Delays and intervals are
// divided by N on their way to the real loop.
class ScaledMainLoop final : public MainLoop {
public:
    explicit ScaledMainLoop(double scale);
    ~ScaledMainLoop() override;
    double scale() const { return scale_; }
    QDateTime now() const override;
    double secondsSinceStart() const override;
    qint64 nowMSecsSinceEpoch() const override;
    TimerId startTimer(double delay, double repeatInterval, Work work) override;
    void cancelTimer(TimerId id) override;
    QDateTime fireDate(TimerId id) const override;
    void post(Work work) override;
    bool isMainThread() const override;

private:
    // A real moment (ms since the epoch) on the scaled clock.
    qint64 scaled(qint64 realMSecs) const;

    const double scale_;
    const qint64 startMSecs_; // real and scaled clock agree here
    QtMainLoop real_;
};

// Tests: time stands still until advance() moves it; due timers fire in order at their due
// time, and posted work runs at every step. The thread that creates it is the main thread.
class VirtualLoop final : public MainLoop {
public:
    explicit VirtualLoop(const QDateTime &start = QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    ~VirtualLoop() override;
    QDateTime now() const override;
    double secondsSinceStart() const override;
    TimerId startTimer(double delay, double repeatInterval, Work work) override;
    void cancelTimer(TimerId id) override;
    QDateTime fireDate(TimerId id) const override;
    void post(Work work) override;
    bool isMainThread() const override;

    void advance(double seconds);
    // Runs posted work until none is left (work posted while running included).
    void runPending();
    // Waits (really) until background work has finished and its results were posted and run;
    // false when it did not settle within timeoutSeconds of real time.
    bool settle(double timeoutSeconds = 30);
    // Moves the wall clock without firing anything (a sleeping computer, a clock change).
    void jumpWallClock(double seconds);
    int pendingTimers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Installs a VirtualLoop as the main loop for a scope.
class ScopedVirtualLoop {
public:
    explicit ScopedVirtualLoop(const QDateTime &start = QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    ~ScopedVirtualLoop();
    VirtualLoop *operator->() { return &loop; }
    VirtualLoop &operator*() { return loop; }
    VirtualLoop loop;
};

// A timer handle that cancels its timer when it goes away.
class Timer {
public:
    Timer() = default;
    Timer(double delay, double repeatInterval, Work work);
    ~Timer();
    Timer(Timer &&other) noexcept;
    Timer &operator=(Timer &&other) noexcept;
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void invalidate();
    bool isValid() const { return id_ != 0; }
    QDateTime fireDate() const;
    double interval() const { return interval_; }

private:
    TimerId id_ = 0;
    double interval_ = 0;
};

} // namespace tq

// The queues: the main thread and one shared background pool.
void dispatch_async_main(tq::Work work);
void dispatch_sync_main(tq::Work work);
void dispatch_after_main(tq::Work work, float delay);
void dispatch_async_back(tq::Work work);
void dispatch_sync_back(tq::Work work);
void dispatch_after_back(tq::Work work, float delay);
// True when the limit passed before the work finished (the work runs on).
bool dispatch_sync_back_timeout(tq::Work work, float limit);
// Bridge from an asynchronous operation to a blocking call; one bridged call at a time.
QVariant dispatch_async_to_sync(tq::Work start);
void dispatch_async_to_sync_resulthandler(const QVariant &result);

namespace tq {
// Waits until the background pool is idle (tests, shut-down). False on timeout.
bool waitForBackgroundWork(double timeoutSeconds);
} // namespace tq
