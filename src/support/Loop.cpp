/*
 * Runs work on the main thread, on a background pool and after delays, against a clock that can be
 * swapped. The dispatch functions and Timer reach the installed loop through mainLoop(), so one
 * setMainLoop call redirects time, timers and posted work together. The Qt-backed loop keeps a map
 * of timers under a lock and touches the QTimer objects only on the main thread; the scaled loop
 * converts times and forwards to it; the virtual loop fires timers itself while advance() runs.
 * Work is run outside the locks, since it may start, cancel or post again.
 */
#include "support/Loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

namespace tq {

namespace {

// Null stands for the Qt-backed loop. The release store and acquire load let a thread that sees
// the pointer also see the finished loop behind it.
std::atomic<MainLoop *> g_loop{nullptr};

MainLoop &qtLoop()
{
    static QtMainLoop loop;
    return loop;
}

// The background pool: a counter of work in flight lets tests and shut-down wait for it.
struct Background {
    QThreadPool pool;
    std::mutex lock;
    std::condition_variable idle;
    int inFlight = 0;

    Background() { pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount())); }
    // The wait has to happen here: pool is declared first and so destroyed last, when the lock and
    // counter that running work still uses would be gone.
    ~Background() { pool.waitForDone(); }

    void start(Work work)
    {
        {
            // Counted before it is queued, so inFlight covers waiting and running work, and a
            // waiter cannot see zero between this call and the start of the work.
            std::lock_guard guard(lock);
            ++inFlight;
        }
        pool.start([this, work = std::move(work)] {
            work();
            // Locked only after the work has run. Work that starts further work raises the count
            // before its own share is taken off, so the count does not touch zero between the two.
            std::lock_guard guard(lock);
            if (--inFlight == 0)
                idle.notify_all();
        });
    }
};

Background &background()
{
    static Background b;
    return b;
}

} // namespace

MainLoop &mainLoop()
{
    MainLoop *loop = g_loop.load(std::memory_order_acquire);
    return loop ? *loop : qtLoop();
}

void setMainLoop(MainLoop *loop) { g_loop.store(loop, std::memory_order_release); }

QDateTime tq_now() { return mainLoop().now(); }

// --- QtMainLoop -------------------------------------------------------------------------------

struct QtMainLoop::Impl {
    // A step of at least 1 ms keeps a long wait from being re-armed with zero over and over.
    explicit Impl(qint64 step) : longestStep(std::max<qint64>(1, step)) {}

    // Lives on the main thread; it is the parent of the timers and the receiver that brings queued
    // calls to that thread.
    QObject context;
    QElapsedTimer monotonic;
    const qint64 longestStep; // ms
    mutable std::mutex lock;
    struct Entry {
        QPointer<QTimer> timer;
        // Only reported by fireDate. Firing is decided by due, so a change of the wall clock does
        // not move a timer.
        qint64 nextFire = 0; // ms since the epoch
        qint64 due = 0;      // ms on the monotonic clock
        qint64 repeat = 0;   // ms; 0: once
    };
    std::map<TimerId, Entry> timers;
    std::atomic<TimerId> nextId{1};

    // Waits of this length or more are armed as whole seconds (Qt::VeryCoarseTimer), so that
    // the schedules of the checks, the report and the purge share their wake-ups instead of
    // each waking the process on its own millisecond. Half a second is added, so that the
    // rounding makes such a timer late by under a second, never early.
    static constexpr qint64 kCoarseFromMs = 30 * 1000;

    // Qt timers take an int of milliseconds: a longer wait is armed in steps of at most
    // longestStep, each re-armed for what is left until the due time.
    void arm(QTimer *timer, qint64 due)
    {
        // With the default step of 24 h, a wait of 60 h is armed as 24, 24 and then about 12 h. A
        // due time already past gives 0 and fires at the next turn of the event loop.
        const qint64 left = std::clamp<qint64>(due - monotonic.elapsed(), 0, longestStep);
        const bool coarse = left >= kCoarseFromMs;
        timer->setTimerType(coarse ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
        timer->start(std::chrono::milliseconds(coarse ? left + 500 : left));
    }

    static qint64 milliseconds(double seconds) { return qint64(std::max(0.0, seconds) * 1000); }

    // Must run on the main thread, because a QTimer has to be made in the thread of its parent,
    // the context. The entry is stored before the timer is armed, so the timeout handler finds it.
    void create(TimerId id, double delay, double repeat, Work work)
    {
        auto *timer = new QTimer(&context);
        // Single-shot even for repeating timers: the handler re-arms by hand, which lets long
        // intervals go through the same steps as long delays.
        timer->setSingleShot(true);
        const qint64 wait = milliseconds(delay);
        const qint64 due = monotonic.elapsed() + wait;
        {
            std::lock_guard guard(lock);
            Entry &e = timers[id];
            e.timer = timer;
            // An interval above 0 but under 1 ms is raised to 1, since 0 in the entry means once:
            // 0.0004 s truncates to 0 and becomes 1.
            e.repeat = repeat > 0 ? std::max<qint64>(1, milliseconds(repeat)) : 0;
            e.due = due;
            e.nextFire = QDateTime::currentMSecsSinceEpoch() + wait;
        }
        QObject::connect(timer, &QTimer::timeout, &context, [this, id, timer, work = std::move(work)] {
            bool repeating = false;
            {
                std::lock_guard guard(lock);
                auto it = timers.find(id);
                // The entry is gone when another thread cancelled the timer and the queued stop
                // has not run yet; the work must then not run.
                if (it == timers.end())
                    return;
                Entry &e = it->second;
                if (e.due > monotonic.elapsed()) {
                    arm(timer, e.due); // a step of a long wait
                    return;
                }
                repeating = e.repeat > 0;
                if (repeating) {
                    // The next due time counts from this firing, not from the previous due time,
                    // so lateness carries over: a 60 s timer that fires 0.5 s late is next due 60
                    // s after that. It is set before the work runs, so the work can already read
                    // the new fireDate or cancel the timer.
                    e.due = monotonic.elapsed() + e.repeat;
                    e.nextFire = QDateTime::currentMSecsSinceEpoch() + e.repeat;
                    arm(timer, e.due);
                } else {
                    timers.erase(it);
                }
            }
            // Deleted later, not at once, because this handler is still running inside the timer's
            // own signal.
            if (!repeating)
                timer->deleteLater();
            // Runs after the lock is released: the work may call startTimer or cancelTimer, which
            // take the same non-recursive mutex.
            work();
        });
        arm(timer, due);
    }
};

QtMainLoop::QtMainLoop(qint64 longestStepMs) : d(std::make_unique<Impl>(longestStepMs))
{
    d->monotonic.start();
    // Moves the context to the application's thread when the loop is first built on another one.
    // Without an application object, the constructing thread stays the main thread.
    if (QCoreApplication::instance())
        d->context.moveToThread(QCoreApplication::instance()->thread());
}

QtMainLoop::~QtMainLoop() = default;

QDateTime QtMainLoop::now() const { return QDateTime::currentDateTime(); }
qint64 QtMainLoop::nowMSecsSinceEpoch() const { return QDateTime::currentMSecsSinceEpoch(); }
double QtMainLoop::secondsSinceStart() const { return double(d->monotonic.nsecsElapsed()) / 1e9; }

TimerId QtMainLoop::startTimer(double delay, double repeatInterval, Work work)
{
    // The id is handed out at once, but from another thread the timer is made later by a queued
    // call, and its delay counts from then.
    const TimerId id = d->nextId++;
    if (isMainThread()) {
        d->create(id, delay, repeatInterval, std::move(work));
    } else {
        QMetaObject::invokeMethod(&d->context, [this, id, delay, repeatInterval, work = std::move(work)]() mutable {
            d->create(id, delay, repeatInterval, std::move(work));
        }, Qt::QueuedConnection);
    }
    return id;
}

// Removing the entry under the lock is what keeps a pending timeout from running the work. The
// QTimer itself may only be stopped on its own thread, so other threads queue that part, and the
// QPointer is tested again there in case the timer has gone meanwhile.
void QtMainLoop::cancelTimer(TimerId id)
{
    QPointer<QTimer> timer;
    {
        std::lock_guard guard(d->lock);
        auto it = d->timers.find(id);
        if (it == d->timers.end())
            return;
        timer = it->second.timer;
        d->timers.erase(it);
    }
    if (timer) {
        QMetaObject::invokeMethod(timer, [timer] {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        }, isMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }
}

QDateTime QtMainLoop::fireDate(TimerId id) const
{
    std::lock_guard guard(d->lock);
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return {};
    return QDateTime::fromMSecsSinceEpoch(it->second.nextFire);
}

void QtMainLoop::post(Work work)
{
    // Queued even when called on the main thread, so the work never runs inside post itself.
    QMetaObject::invokeMethod(&d->context, std::move(work), Qt::QueuedConnection);
}

bool QtMainLoop::isMainThread() const { return QThread::currentThread() == d->context.thread(); }

// --- ScaledMainLoop ---------------------------------------------------------------------------

ScaledMainLoop::ScaledMainLoop(double scale)
    : scale_(scale > 0 ? scale : 1), startMSecs_(QDateTime::currentMSecsSinceEpoch())
{
}

ScaledMainLoop::~ScaledMainLoop() = default;

qint64 ScaledMainLoop::scaled(qint64 realMSecs) const
{
    // At scale 60, a moment 1000 ms after the start maps to 60000 ms after it.
    return startMSecs_ + qint64(double(realMSecs - startMSecs_) * scale_);
}

QDateTime ScaledMainLoop::now() const { return QDateTime::fromMSecsSinceEpoch(nowMSecsSinceEpoch()); }
qint64 ScaledMainLoop::nowMSecsSinceEpoch() const { return scaled(QDateTime::currentMSecsSinceEpoch()); }
double ScaledMainLoop::secondsSinceStart() const { return real_.secondsSinceStart() * scale_; }

TimerId ScaledMainLoop::startTimer(double delay, double repeatInterval, Work work)
{
    // At scale 60, a delay of 3600 s waits 60 real seconds. An interval of 0 stays 0 and still
    // means once.
    return real_.startTimer(delay / scale_, repeatInterval / scale_, std::move(work));
}

void ScaledMainLoop::cancelTimer(TimerId id) { real_.cancelTimer(id); }

QDateTime ScaledMainLoop::fireDate(TimerId id) const
{
    const QDateTime real = real_.fireDate(id);
    return real.isValid() ? QDateTime::fromMSecsSinceEpoch(scaled(real.toMSecsSinceEpoch())) : QDateTime();
}

void ScaledMainLoop::post(Work work) { real_.post(std::move(work)); }
bool ScaledMainLoop::isMainThread() const { return real_.isMainThread(); }

// --- VirtualLoop ------------------------------------------------------------------------------

struct VirtualLoop::Impl {
    QDateTime start;
    double t = 0;
    // Shifts now() and fireDate() but neither t nor the due times, so a clock jump makes no timer
    // due.
    double wallOffset = 0;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    mutable std::mutex lock;
    std::condition_variable posted;
    struct Entry {
        double due;
        double repeat;
        // Orders timers that share a due time: the lower number fires first.
        quint64 seq;
        std::shared_ptr<Work> work;
    };
    std::map<TimerId, Entry> timers;
    TimerId nextId = 1;
    quint64 nextSeq = 1;
    std::deque<Work> queue;

    bool runOnePosted()
    {
        Work w;
        {
            std::lock_guard guard(lock);
            if (queue.empty())
                return false;
            w = std::move(queue.front());
            queue.pop_front();
        }
        w();
        return true;
    }
};

VirtualLoop::VirtualLoop(const QDateTime &start) : d(std::make_unique<Impl>()) { d->start = start; }
VirtualLoop::~VirtualLoop() = default;

QDateTime VirtualLoop::now() const
{
    std::lock_guard guard(d->lock);
    // Adding 0.5 rounds to the nearest millisecond: 1.9996 s gives 2000, where plain truncation
    // would give 1999.
    return d->start.addMSecs(qint64((d->t + d->wallOffset) * 1000.0 + 0.5));
}

double VirtualLoop::secondsSinceStart() const
{
    std::lock_guard guard(d->lock);
    return d->t;
}

TimerId VirtualLoop::startTimer(double delay, double repeatInterval, Work work)
{
    std::lock_guard guard(d->lock);
    const TimerId id = d->nextId++;
    // A negative delay counts as 0. Such a timer is due at once but still waits for advance(),
    // where advance(0) is enough.
    d->timers[id] = Impl::Entry{d->t + std::max(0.0, delay), repeatInterval, d->nextSeq++, std::make_shared<Work>(std::move(work))};
    return id;
}

void VirtualLoop::cancelTimer(TimerId id)
{
    std::lock_guard guard(d->lock);
    d->timers.erase(id);
}

QDateTime VirtualLoop::fireDate(TimerId id) const
{
    std::lock_guard guard(d->lock);
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return {};
    return d->start.addMSecs(qint64((it->second.due + d->wallOffset) * 1000.0 + 0.5));
}

void VirtualLoop::post(Work work)
{
    {
        std::lock_guard guard(d->lock);
        d->queue.push_back(std::move(work));
    }
    d->posted.notify_all();
}

bool VirtualLoop::isMainThread() const { return QThread::currentThreadId() == d->mainThread; }

void VirtualLoop::runPending()
{
    while (d->runOnePosted()) {
    }
}

// Fires what falls due up to a target fixed at the start, setting the clock to each due time on
// the way. From t = 0 with a timer every 10 s, advance(25) fires at 10 and 20, ends at 25 and
// leaves the next firing at 30. Posted work runs before each timer is chosen, so timers it starts
// or cancels are taken into account.
void VirtualLoop::advance(double seconds)
{
    double target;
    {
        std::lock_guard guard(d->lock);
        target = d->t + std::max(0.0, seconds);
    }
    for (;;) {
        runPending();
        std::shared_ptr<Work> work;
        {
            std::lock_guard guard(d->lock);
            auto best = d->timers.end();
            for (auto it = d->timers.begin(); it != d->timers.end(); ++it) {
                // The tolerance absorbs rounding in summed steps: ten advances of 0.1 add up to
                // slightly less than 1.0, yet a timer due at 1.0 must fire.
                if (it->second.due > target + 1e-9)
                    continue;
                if (best == d->timers.end() || it->second.due < best->second.due ||
                    (it->second.due == best->second.due && it->second.seq < best->second.seq))
                    best = it;
            }
            if (best == d->timers.end())
                break;
            d->t = std::max(d->t, best->second.due);
            // Sharing ownership keeps the work alive after its entry is erased here, or by the
            // work cancelling its own timer.
            work = best->second.work;
            if (best->second.repeat > 0) {
                // Counted from the old due time, so the schedule does not drift. The new sequence
                // number puts it behind timers already waiting for the same moment.
                best->second.due += best->second.repeat;
                best->second.seq = d->nextSeq++;
            } else {
                d->timers.erase(best);
            }
        }
        (*work)();
    }
    {
        std::lock_guard guard(d->lock);
        d->t = std::max(d->t, target);
    }
    runPending();
}

bool VirtualLoop::settle(double timeoutSeconds)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        runPending();
        // Idleness is taken before the queue is looked at: background work posts its results
        // before it leaves the count, so idle followed by an empty queue means no result is
        // outstanding.
        const bool idle = waitForBackgroundWork(0.01);
        {
            std::unique_lock guard(d->lock);
            if (idle && d->queue.empty())
                return true;
            d->posted.wait_for(guard, std::chrono::milliseconds(5), [&] { return !d->queue.empty(); });
        }
        if (clock.elapsed() > qint64(timeoutSeconds * 1000)) {
            runPending();
            return false;
        }
    }
}

void VirtualLoop::jumpWallClock(double seconds)
{
    std::lock_guard guard(d->lock);
    d->wallOffset += seconds;
}

int VirtualLoop::pendingTimers() const
{
    std::lock_guard guard(d->lock);
    return int(d->timers.size());
}

ScopedVirtualLoop::ScopedVirtualLoop(const QDateTime &start) : loop(start) { setMainLoop(&loop); }
ScopedVirtualLoop::~ScopedVirtualLoop()
{
    // Settles while this loop is still installed, so that late background results are posted here
    // and run. The loop is uninstalled before the member is destroyed.
    loop.settle(5);
    setMainLoop(nullptr);
}

// --- Timer ------------------------------------------------------------------------------------

Timer::Timer(double delay, double repeatInterval, Work work)
    : id_(mainLoop().startTimer(delay, repeatInterval, std::move(work))), interval_(repeatInterval)
{
}

Timer::~Timer() { invalidate(); }

// The source is left with id 0, so its destructor cancels nothing.
Timer::Timer(Timer &&other) noexcept : id_(std::exchange(other.id_, 0)), interval_(other.interval_) {}

Timer &Timer::operator=(Timer &&other) noexcept
{
    if (this != &other) {
        invalidate();
        id_ = std::exchange(other.id_, 0);
        interval_ = other.interval_;
    }
    return *this;
}

void Timer::invalidate()
{
    if (id_) {
        // The id goes to the loop installed now, and ids are counted per loop, so a Timer should
        // be ended before the loop it was started on is replaced.
        mainLoop().cancelTimer(id_);
        id_ = 0;
    }
}

QDateTime Timer::fireDate() const { return id_ ? mainLoop().fireDate(id_) : QDateTime(); }

bool waitForBackgroundWork(double timeoutSeconds)
{
    Background &b = background();
    std::unique_lock guard(b.lock);
    // Called from background work, this cannot succeed, as the caller itself is counted in
    // inFlight; it waits out the timeout and returns false.
    return b.idle.wait_for(guard, std::chrono::microseconds(qint64(timeoutSeconds * 1e6)), [&] { return b.inFlight == 0; });
}

} // namespace tq

using tq::Work;

void dispatch_async_main(Work work) { tq::mainLoop().post(std::move(work)); }

void dispatch_sync_main(Work work)
{
    tq::MainLoop &loop = tq::mainLoop();
    // Posting and then waiting on the main thread would block the very thread that has to run the
    // work.
    if (loop.isMainThread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    loop.post([work = std::move(work), done] {
        work();
        done->set_value();
    });
    future.wait();
}

void dispatch_after_main(Work work, float delay)
{
    // Delays are whole nanoseconds, truncated.
    const double seconds = double(qint64(double(delay) * 1e9)) / 1e9;
    tq::mainLoop().startTimer(seconds, 0, std::move(work));
}

void dispatch_async_back(Work work) { tq::background().start(std::move(work)); }

// Called from the pool, this holds one thread while needing another, so it must not be nested to
// the point where every pool thread waits.
void dispatch_sync_back(Work work)
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    tq::background().start([work = std::move(work), done] {
        work();
        done->set_value();
    });
    future.wait();
}

void dispatch_after_back(Work work, float delay)
{
    // The delay is spent on the main loop, so it follows virtual or scaled time; only then does
    // the work move to the pool.
    dispatch_after_main([work = std::move(work)]() mutable { dispatch_async_back(std::move(work)); }, delay);
}

bool dispatch_sync_back_timeout(Work work, float limit)
{
    // Shared with the work because, after a timeout, this function returns while the work still
    // has to set the promise.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    tq::background().start([work = std::move(work), done] {
        work();
        done->set_value();
    });
    const auto ns = std::chrono::nanoseconds(qint64(double(limit) * 1e9));
    return future.wait_for(ns) == std::future_status::timeout;
}

namespace {
struct Bridge {
    std::mutex lock;
    std::condition_variable cv;
    bool active = false;
    bool delivered = false;
    QVariant result;
};
Bridge &bridge()
{
    static Bridge b;
    return b;
}
} // namespace

QVariant dispatch_async_to_sync(Work start)
{
    Bridge &b = bridge();
    {
        std::lock_guard guard(b.lock);
        // The state is reset before start() runs, and the lock is free during it, so a result
        // delivered from inside start() is kept and the wait below ends at once. There is no time
        // limit: the caller blocks until the result handler is called, which must not depend on
        // the blocked thread.
        b.active = true;
        b.delivered = false;
        b.result = {};
    }
    start();
    std::unique_lock guard(b.lock);
    b.cv.wait(guard, [&] { return b.delivered; });
    QVariant result = std::move(b.result);
    b.result = {};
    b.active = false;
    b.delivered = false;
    return result;
}

void dispatch_async_to_sync_resulthandler(const QVariant &result)
{
    Bridge &b = bridge();
    {
        std::lock_guard guard(b.lock);
        // Result and flag change under one lock, so the woken waiter cannot see the flag without
        // its result.
        b.result = result;
        b.delivered = true;
    }
    b.cv.notify_all();
}
