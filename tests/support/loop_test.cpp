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
    auto record = [&](const char *name) { return [&, name] { fired.emplace_back(QString::fromLatin1(name), loop->secondsSinceStart()); }; };
    tq::Timer repeating(0.1, 600, record("repeat"));
    dispatch_after_main(record("after"), 5);
    tq::Timer later(600, 0, record("same-time-later"));
    loop->advance(1200.1);
    const std::vector<std::pair<QString, double>> expected = {
        {"repeat", 0.1}, {"after", 5}, {"same-time-later", 600}, {"repeat", 600.1}, {"repeat", 1200.1}};
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(fired[k].first, expected[k].first);
        EXPECT_NEAR(fired[k].second, expected[k].second, 1e-6);
    }
    EXPECT_EQ(repeating.fireDate(), loop->now().addMSecs(600000));
    repeating.invalidate();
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
    EXPECT_TRUE(dispatch_sync_back_timeout([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
    }, 0.05f));
    EXPECT_FALSE(finished);
    ASSERT_TRUE(tq::waitForBackgroundWork(10));
    EXPECT_TRUE(finished); // the work was not cancelled
    EXPECT_FALSE(dispatch_sync_back_timeout([] {}, 10));
}

TEST(Dispatch, AsyncToSyncBridgeReturnsTheDeliveredValue)
{
    const QVariant result = dispatch_async_to_sync([] {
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
    std::thread([&] { loop.post([&] { posted = true; }); }).join();
    while (ticks < 3 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(posted);
    timer.invalidate();
    tq::setMainLoop(nullptr);
}

} // namespace
