/*
 * Tests the main loops and the dispatch helpers that queue work on them. The virtual loop has a
 * clock that a test moves with advance(), so due times can be compared closely; the Qt and scaled
 * loops run on real time, so their tests pump events until a condition holds or a limit in
 * milliseconds has passed. ScopedVirtualLoop lives for one test, while the other loops are local
 * objects installed with setMainLoop and taken out with nullptr before they go out of scope.
 */
#include "support/Loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(VirtualLoop, TimersFireInOrderAtTheirDueTimes)
{
    tq::ScopedVirtualLoop loop;
    std::vector<std::pair<QString, double>> fired;
    // The inner closure copies name because it runs long after record() has returned, while fired
    // and loop outlive the timers.
    auto record = [&](const char *name) { return [&, name] { fired.emplace_back(QString::fromLatin1(name), loop->secondsSinceStart()); }; };
    tq::Timer repeating(0.1, 600, record("repeat"));
    dispatch_after_main(record("after"), 5);
    tq::Timer later(600, 0, record("same-time-later"));
    // The end of the span counts: the repeating timer is due at 0.1, 600.1 and 1200.1, and the
    // last one must still fire in this call.
    loop->advance(1200.1);
    const std::vector<std::pair<QString, double>> expected = {
        {"repeat", 0.1}, {"after", 5}, {"same-time-later", 600}, {"repeat", 600.1}, {"repeat", 1200.1}};
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(fired[k].first, expected[k].first);
        EXPECT_NEAR(fired[k].second, expected[k].second, 1e-6);
    }
    // The clock now stands at 1200.1 s, so the next firing is due at 1800.1 s.
    EXPECT_EQ(repeating.fireDate(), loop->now().addMSecs(600000));
    repeating.invalidate();
    // Without the invalidation, this span would bring 16 more firings.
    loop->advance(10000);
    EXPECT_EQ(fired.size(), expected.size());
}

TEST(VirtualLoop, WorkFromBackgroundComesBackToTheMainThread)
{
    tq::ScopedVirtualLoop loop;
    std::atomic<bool> ranInBackground = false;
    bool backOnMain = false;
    dispatch_async_back([&] {
        ranInBackground = !loop->isMainThread();
        dispatch_async_main([&] { backOnMain = loop->isMainThread(); });
    });
    // settle() has to cover both the background block and the block it sends to the main thread,
    // since the flags are read right after it.
    ASSERT_TRUE(loop->settle());
    EXPECT_TRUE(ranInBackground);
    EXPECT_TRUE(backOnMain);
}

TEST(Dispatch, SyncMainOnTheMainThreadRunsAtOnce)
{
    tq::ScopedVirtualLoop loop;
    bool ran = false;
    dispatch_sync_main([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, SyncBackTimeoutTellsWhetherTheLimitPassed)
{
    std::atomic<bool> finished = false;
    // True means that the limit passed: the work needs 300 ms and the limit is 50 ms.
    EXPECT_TRUE(dispatch_sync_back_timeout([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
    }, 0.05f));
    EXPECT_FALSE(finished);
    // The late block still writes to the local flag, so the test must wait for it before
    // returning.
    ASSERT_TRUE(tq::waitForBackgroundWork(10));
    EXPECT_TRUE(finished); // the work was not cancelled
    EXPECT_FALSE(dispatch_sync_back_timeout([] {}, 10));
}

TEST(Dispatch, AsyncToSyncBridgeReturnsTheDeliveredValue)
{
    const QVariant result = dispatch_async_to_sync([] {
        // The outer block returns at once; the value comes 20 ms later from another thread, and
        // the caller has to stay blocked until then.
        dispatch_async_back([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            dispatch_async_to_sync_resulthandler(42);
        });
    });
    EXPECT_EQ(result.toInt(), 42);
}

TEST(QtMainLoop, RealTimersAndPostedWorkRunOnTheEventLoop)
{
    tq::QtMainLoop loop;
    tq::setMainLoop(&loop);
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    bool posted = false;
    tq::Timer timer(0.01, 0.01, [&] { ++ticks; });
    // The thread is joined before any event is processed, so the posted work is already waiting
    // when the loop first turns.
    std::thread([&] { loop.post([&] { posted = true; }); }).join();
    while (ticks < 3 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(posted);
    timer.invalidate();
    tq::setMainLoop(nullptr);
}

// Qt's timers count in an int of milliseconds; a monthly self-test or an e-mail test every 30
// days waits longer than that.
TEST(QtMainLoop, DelaysBeyondQtsTimerRangeAreArmed)
{
    // Static because a Qt message handler is a plain function pointer and its lambda can capture
    // nothing; cleared because it would keep its lines when the test is repeated in one process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        warnings.append(text);
    });
    tq::QtMainLoop loop;
    tq::setMainLoop(&loop);
    // An int of milliseconds ends at 2147483647, about 24.86 days, so even 24.9 is past it; the
    // last value is 60 days.
    for (const double days : {24.9, 30.0, 720.0 / 24 * 2}) {
        SCOPED_TRACE(days);
        const QDateTime before = QDateTime::currentDateTime();
        tq::Timer once(days * 86400, 0, [] {});
        tq::Timer repeating(60, days * 86400, [] {});
        QCoreApplication::processEvents();
        EXPECT_GT(once.fireDate(), before.addSecs(qint64(days * 86400) - 60));
        EXPECT_TRUE(repeating.fireDate().isValid());
    }
    tq::setMainLoop(nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());
}

// A wait longer than one step of the loop is made of several steps and fires once, at its end.
TEST(QtMainLoop, LongWaitsAreReArmedInSteps)
{
    tq::QtMainLoop loop(5);
    tq::setMainLoop(&loop);
    int once = 0;
    int repeated = 0;
    tq::Timer single(0.03, 0, [&] { ++once; });
    tq::Timer repeating(0.02, 0.02, [&] { ++repeated; });
    QElapsedTimer clock;
    clock.start();
    // Three repeats take about 60 ms and the single timer is due at 30 ms, so a wrong second
    // firing has time to show up.
    while ((once == 0 || repeated < 3) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(once, 1);
    EXPECT_GE(repeated, 3);
    EXPECT_FALSE(single.fireDate().isValid());
    EXPECT_TRUE(repeating.fireDate().isValid());
    repeating.invalidate();
    tq::setMainLoop(nullptr);
}

// The simulated machine's clock at --time-scale: hours of schedules in moments of real time.
TEST(ScaledMainLoop, TimersAndTheClockRunScaleTimesAsFast)
{
    tq::ScaledMainLoop loop(36000); // ten simulated hours per real second
    tq::setMainLoop(&loop);
    const QDateTime start = tq::tq_now();
    QDateTime firedAt;
    int ticks = 0;
    // At this scale 7200 simulated seconds pass in 0.2 s, and three hourly ticks in 0.3 s.
    tq::Timer once(7200, 0, [&] { firedAt = tq::tq_now(); });
    tq::Timer hourly(3600, 3600, [&] { ++ticks; });
    // The slack of 60 simulated seconds is less than 2 ms of real time.
    EXPECT_GE(start.secsTo(once.fireDate()), 7200 - 60);
    QElapsedTimer clock;
    clock.start();
    while ((!firedAt.isValid() || ticks < 3) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(firedAt.isValid());
    EXPECT_GE(start.secsTo(firedAt), 7200 - 60);
    EXPECT_GE(ticks, 3);
    hourly.invalidate();
    tq::setMainLoop(nullptr);
}

} // namespace
