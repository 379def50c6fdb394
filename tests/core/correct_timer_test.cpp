/*
 * Runs a one-shot timer set for noon through simulated sleeps on a virtual clock and checks
 * whether it fires, drops or rearms. The fixture counts the two callbacks, and its sleep helper
 * wraps a wall-clock jump in the sleep and wake events. The tests read those counts along with the
 * timer's own numbered counters, so a renumbering there has to be followed here.
 */
#include "core/ZuCorrectTimer.h"

#include "platform/Events.h"

#include <gtest/gtest.h>

namespace {

class CorrectTimerTest : public ::testing::Test {
protected:
    // The loop starts at 10:00; the timer is set for 12:00.
    tq::ScopedVirtualLoop loop{QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
    tq::Events events;
    int fired = 0;
    int dropped = 0;
    QDateTime noon = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

    std::unique_ptr<ZuCorrectTimer> make()
    {
        return std::make_unique<ZuCorrectTimer>(noon, [this] { ++fired; }, [this] { ++dropped; }, &events);
    }
    // Sleep from now for the given seconds: the wall clock jumps, nothing fires meanwhile.
    void sleep(double seconds)
    {
        events.postWillSleep();
        // The loop runs before the jump so that the sleep event is handled while the clock still
        // shows the moment of falling asleep.
        loop->runPending();
        loop->jumpWallClock(seconds);
        events.postDidWake();
        loop->runPending();
    }
};

TEST_F(CorrectTimerTest, ShortSleepBeforeTheDateRearmsAndFiresOnTime)
{
    auto timer = make();
    EXPECT_TRUE(timer->info().startsWith(QStringLiteral("1 1 0 0 0 0 0 0 0 0 - ")));
    loop->advance(3600); // 11:00
    sleep(1800);         // wakes at 11:30
    EXPECT_EQ(timer->counter(10), 1);
    EXPECT_TRUE(timer->isArmed());
    // 11:30 plus 1799 seconds is 11:59:59, one second short of noon.
    loop->advance(1799);
    EXPECT_EQ(fired, 0);
    loop->advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(dropped, 0);
    const int invalidations = timer->counter(3);
    timer->invalidate();
    EXPECT_EQ(timer->counter(3), invalidations + 1);
    loop->advance(86400);
    EXPECT_EQ(fired, 1);
}

TEST_F(CorrectTimerTest, SleepingThroughTheDateDropsInsteadOfFiring)
{
    auto timer = make();
    loop->advance(3600);
    sleep(7200); // 11:00 to 13:00
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(timer->counter(8), 1);
    EXPECT_EQ(timer->counter(9), 1);
    loop->advance(86400);
    sleep(10);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(dropped, 1);
}

TEST_F(CorrectTimerTest, WakingWithinAHundredthOfASecondAfterTheDateStillFires)
{
    auto timer = make();
    loop->advance(3600);
    // 11:00 plus 3600.005 seconds is 5 ms past noon, inside the hundredth that still counts as on
    // time.
    sleep(3600.005);
    EXPECT_EQ(dropped, 0);
    loop->advance(0);
    EXPECT_EQ(fired, 1);
}

TEST_F(CorrectTimerTest, WakeWithoutSleepIsLoggedAndHandledLikeAWake)
{
    auto timer = make();
    events.postDidWake();
    loop->runPending();
    EXPECT_EQ(timer->counter(6), 1);
    EXPECT_EQ(timer->counter(10), 1);
    EXPECT_TRUE(timer->isArmed());
    loop->advance(7200);
    EXPECT_EQ(fired, 1);
}

} // namespace
