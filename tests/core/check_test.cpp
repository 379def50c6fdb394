/*
 * Checks the scheduling, status texts and problem hand-over that a check gets from its base class,
 * on a virtual clock, so hours pass without waiting. A small check records when and how it was run
 * and can be given a body to act during the run. The fixture registers a counting delegate, a
 * notification observer and a log sink before a test creates its check. Tests then write settings,
 * advance the loop and compare the recorded runs with the counters.
 */
#include "core/Check.h"

#include "support/Log.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The name passed to the base yields the settings prefix "ioerror" and the printable name
// "I/O-Error", so the keys the fixture clears must match it.
class CountingCheck : public Check {
public:
    explicit CountingCheck(std::function<void(CountingCheck &)> body = {})
        : Check(QStringLiteral("IOErrorCheck")), body_(std::move(body)) {}
    void check(const CheckTrigger &trigger) override
    {
        // Recorded before the body is called, so a body can read runs.size() as the one-based
        // number of the current run.
        runs.push_back({tq::mainLoop().secondsSinceStart(), trigger.value(QStringLiteral("timer")).toBool()});
        if (body_)
            body_(*this);
    }
    struct Run {
        double at;
        bool byTimer;
    };
    std::vector<Run> runs;

private:
    std::function<void(CountingCheck &)> body_;
};

struct RecordingDelegate : CheckDelegate {
    int tooltips = 0;
    int saves = 0;
    // Holds copies, so the records can still be inspected after the check's next run has cleared
    // its own list.
    std::vector<ProblemRecord> dispatched;
    void updateTooltip() override { ++tooltips; }
    void saveHistory() override { ++saves; }
    void dispatchProblem(Check &, const ProblemRecord &p) override { dispatched.push_back(p); }
};

class CheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings outlive a single test; a leftover status or interval would change what the next
        // check starts with.
        for (const char *k : {"ioerror_enabled", "ioerror_interval", "ioerror_laststatus"})
            removeDefault(QString::fromLatin1(k));
        token = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { ++performedPosts; });
        tq::setSystemLogSink([this](tq::SystemLogType, const QString &m) {
            std::lock_guard guard(logLock);
            log.push_back(m);
        });
        setCheckDelegate(&delegate);
    }
    // The observer and the sink capture the fixture, so both must go before it is destroyed. The
    // check is a local of the test body and is already gone here.
    void TearDown() override
    {
        tq::NotificationCenter::defaultCenter().removeObserver(token);
        tq::setSystemLogSink(nullptr);
        setCheckDelegate(nullptr);
    }

    tq::ScopedVirtualLoop loop;
    RecordingDelegate delegate;
    quint64 token = 0;
    int performedPosts = 0;
    std::mutex logLock;
    std::vector<QString> log;
};

// The interval is in minutes: 10 gives 600 s. It counts from the check's start, not from the first
// run, so the second run comes at 600 s, not 600.1 s.
TEST_F(CheckTest, EnabledCheckRunsAfterATenthOfASecondThenEveryInterval)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    setDefaultInt(QStringLiteral("ioerror_interval"), 10);
    auto check = makeCheck<CountingCheck>();
    EXPECT_EQ(check->checkDefaultsName(), QStringLiteral("ioerror"));
    EXPECT_EQ(check->checkPrintableName(), QStringLiteral("I/O-Error"));
    loop->advance(0.05);
    EXPECT_TRUE(check->runs.empty());
    loop->advance(0.05);
    ASSERT_EQ(check->runs.size(), 1u);
    EXPECT_NEAR(check->runs[0].at, 0.1, 1e-6);
    EXPECT_FALSE(check->runs[0].byTimer);
    // The clock now reads 599.9 s, just short of the second run.
    loop->advance(599.8);
    EXPECT_EQ(check->runs.size(), 1u);
    loop->advance(0.1);
    ASSERT_EQ(check->runs.size(), 2u);
    EXPECT_NEAR(check->runs[1].at, 600, 1e-6);
    EXPECT_TRUE(check->runs[1].byTimer);
    EXPECT_EQ(performedPosts, 2);
    EXPECT_EQ(delegate.tooltips, 2);
    EXPECT_EQ(delegate.saves, 2);
}

TEST_F(CheckTest, IntervalChangeRestartsTheSchedule)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    setDefaultInt(QStringLiteral("ioerror_interval"), 10);
    auto check = makeCheck<CountingCheck>();
    loop->advance(300);
    setDefaultInt(QStringLiteral("ioerror_interval"), 2);
    check->checkIntervalChanged();
    loop->advance(0.1);
    ASSERT_EQ(check->runs.size(), 2u);
    EXPECT_NEAR(check->runs[1].at, 300.1, 1e-6);
    loop->advance(500);
    // 300 + 120k only; the old 600 s schedule is gone.
    std::vector<double> times;
    for (const auto &r : check->runs)
        times.push_back(r.at);
    // The runs are at 0.1, 300.1, 420, 540, 660 and 780 s, with the clock at 800.1 s. A surviving
    // old schedule would add a seventh at 600 s.
    EXPECT_EQ(times.size(), 6u);
    EXPECT_NEAR(times.back(), 780, 1e-6);
}

TEST_F(CheckTest, DisabledCheckShowsDisabledAndPostsOnce)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 0);
    // A nonzero start value, so the 0 read back below shows that disabling overwrites the stored
    // status.
    setDefaultInt(QStringLiteral("ioerror_laststatus"), 1);
    auto check = makeCheck<CountingCheck>();
    loop->advance(3600);
    EXPECT_TRUE(check->runs.empty());
    EXPECT_FALSE(check->hasTimer());
    EXPECT_EQ(check->status(), 0);
    EXPECT_EQ(defaultInt(QStringLiteral("ioerror_laststatus")), 0);
    EXPECT_TRUE(check->statusImagePath().endsWith(QStringLiteral("/images/info.png")));
    EXPECT_EQ(check->statusText(), QStringLiteral("Status: Check disabled"));
    EXPECT_EQ(check->tooltipText(), QStringLiteral("I/O-Error check disabled"));
    // The notification is posted although no run took place.
    EXPECT_EQ(performedPosts, 1);
    EXPECT_EQ(loop->pendingTimers(), 0);

    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    check->checkEnabledChanged();
    loop->advance(0.1);
    EXPECT_EQ(check->runs.size(), 1u);
}

TEST_F(CheckTest, LastStatusColoursBeforeTheFirstRunWhileTextsSayNotYetPerformed)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    setDefaultInt(QStringLiteral("ioerror_laststatus"), 1);
    auto check = makeCheck<CountingCheck>([](CountingCheck &c) { c.setStatusWithImage(kStatusOK); });
    EXPECT_EQ(check->status(), 1);
    EXPECT_EQ(check->statusText(), QStringLiteral("Status: Check not yet performed"));
    EXPECT_EQ(check->lastcheckText(), QStringLiteral("Check was not yet performed during this session."));
    EXPECT_EQ(check->resultText(), QStringLiteral("N/A"));
    EXPECT_EQ(check->tooltipText(), QStringLiteral("I/O-Error check not yet performed"));
    loop->advance(0.1);
    EXPECT_EQ(check->status(), 3);
    // After the run, lastStatus() still gives the status from before it, while the setting already
    // holds the new one.
    EXPECT_EQ(check->lastStatus(), 1);
    EXPECT_EQ(defaultInt(QStringLiteral("ioerror_laststatus")), 3);
}

TEST_F(CheckTest, FiringWhileRunningOnlyLogsTheSkip)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    setDefaultInt(QStringLiteral("ioerror_interval"), 10);
    auto check = makeCheck<CountingCheck>([](CountingCheck &c) {
        // Limited to the first run, so if the nested call did get through, the test would count
        // two runs instead of recursing endlessly.
        if (c.runs.size() == 1)
            c.performCheck(CheckTrigger{{QStringLiteral("timer"), true}}); // a firing during the run
    });
    loop->advance(0.1);
    EXPECT_EQ(check->runs.size(), 1u);
    // The skipped firing posts no notification of its own, and the running flag is still cleared
    // when the outer run ends.
    EXPECT_EQ(performedPosts, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), QStringLiteral("Error: last test I/O-Error still running, skipping")), 1);
    EXPECT_FALSE(check->testRunning());
}

TEST_F(CheckTest, ProblemsOfARunAreDispatchedInOrderAndClearedByTheNext)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    auto check = makeCheck<CountingCheck>([](CountingCheck &c) {
        if (c.runs.size() > 1)
            return;
        c.setStatusWithImage(kStatusError);
        c.addProblem({{QStringLiteral("%D"), QStringLiteral("disk0")}, {QStringLiteral("%C"), QStringLiteral("I/O-Error")}});
        c.addProblem({{QStringLiteral("%D"), QStringLiteral("disk1")}});
    });
    loop->advance(0.1);
    ASSERT_EQ(delegate.dispatched.size(), 2u);
    EXPECT_EQ(delegate.dispatched[0].value(QStringLiteral("%D")).toString(), QStringLiteral("disk0"));
    EXPECT_EQ(delegate.dispatched[1].value(QStringLiteral("%D")).toString(), QStringLiteral("disk1"));
    // Runs at once, without advancing the loop. The body adds nothing this time, so the list ends
    // up empty and the two earlier records are not dispatched again.
    check->performCheck({});
    EXPECT_TRUE(check->problems().isEmpty());
    EXPECT_EQ(delegate.dispatched.size(), 2u);
}

} // namespace
