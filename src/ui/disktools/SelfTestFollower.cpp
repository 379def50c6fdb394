/*
 * Starts a self-test through the drive tool and follows it by timed polls until the parser says it
 * has ended. start() and poll() hand blocking work to the background hook and set busy_; started()
 * and polled() take the answer back, clear busy_ and emit changed(). A valid timer_ is what marks
 * a test as followed, so each way out of the following invalidates it.
 */
#include "ui/disktools/SelfTestFollower.h"

#include "checks/parsers/SelfTest.h"
#include "support/Format.h"

using namespace tq;

namespace {
constexpr QChar kSeparator = u'\x1f'; // between the two answers of a poll
constexpr QChar kNotStarted = u'\x1e'; // the drive tool could not be started: first in an answer, then the helper's refusal

// Both outcomes travel as one string because the background hook carries only a QString; the
// leading marker tells a refusal from real tool output.
QString outputOf(const DriveToolResult &result)
{
    return result.launched ? result.output : kNotStarted + driveToolRefusalText(result);
}
} // namespace

SelfTestFollower::SelfTestFollower(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {}

SelfTestFollower::Start SelfTestFollower::start(int disk, bool longTest)
{
    // Checked before any member changes, so a refused start leaves a test already followed as it
    // was.
    if (hooks_.scheduledTestRunning && hooks_.scheduledTestRunning())
        return Start::Refused;
    // Set before started() runs, which takes the poll interval from it.
    long_ = longTest;
    const bool following = timer_.isValid();
    disk_ = disk;
    busy_ = true;
    output_ = translated("Please wait…");
    progress_ = translated("Please wait…");
    emit changed();
    if (following) {
        // A test is followed already: no tool runs, the new disk is followed from now on.
        started(QString());
        return Start::Started;
    }
    const DriveToolUse use = longTest ? DriveToolUse::StartLongSelfTest : DriveToolUse::StartShortSelfTest;
    // The work gets copies of the hook and the disk, so it touches no member off the main thread.
    auto run = hooks_.run;
    hooks_.background([run, disk, use] { return outputOf(run(disk, use)); },
                      [this](const QString &out) { started(out); });
    return Start::Started;
}

void SelfTestFollower::started(const QString &startOutput)
{
    // When a test was followed already, the old timer goes too, since its interval may not fit: 10
    // s for a short test, 360 s for a long one.
    timer_.invalidate();
    busy_ = false;
    if (startOutput.startsWith(kNotStarted)) {
        notStarted(startOutput.mid(1));
        return;
    }
    if (startOutput.contains(QStringLiteral("Operation not supported by device"))) {
        output_ = translated("This disk does not support S.M.A.R.T.");
        progress_.clear();
        running_ = false;
        emit changed();
        return;
    }
    output_ = translated("Please wait…");
    progress_ = translated("Please wait…");
    running_ = true;
    timer_ = tq::Timer(1, pollInterval(), [this] { poll(); });
    emit changed();
}

void SelfTestFollower::poll()
{
    if (busy_ || disk_ < 0)
        return; // the previous poll's answers are still coming
    busy_ = true;
    auto run = hooks_.run;
    const int disk = disk_;
    hooks_.background(
        [run, disk] {
            return outputOf(run(disk, DriveToolUse::SelfTestLog)) + kSeparator + outputOf(run(disk, DriveToolUse::Capabilities));
        },
        [this](const QString &both) {
            // Cut at the last separator, so one inside the log would stay with the log.
            const qsizetype cut = both.lastIndexOf(kSeparator);
            polled(both.left(cut), both.mid(cut + 1));
        });
}

void SelfTestFollower::notStarted(const QString &refusal)
{
    timer_.invalidate();
    running_ = false;
    output_ = !refusal.isEmpty()
                  ? refusal
                  : translated("The drive tool (smartctl) could not be started. Is smartmontools installed? Vigilon's log says more.");
    progress_.clear();
    emit changed();
}

void SelfTestFollower::polled(const QString &log, const QString &capabilities)
{
    busy_ = false;
    // One failed run of the two ends the following; the log's refusal is shown first, without its
    // marker.
    if (log.startsWith(kNotStarted) || capabilities.startsWith(kNotStarted)) {
        notStarted(log.startsWith(kNotStarted) ? log.mid(1) : capabilities.mid(1));
        return;
    }
    output_ = log;
    const parsers::SelfTestState state = parsers::selfTestState(log, capabilities);
    progress_ = state.progressText();
    // The timer stays valid here, so the next poll follows.
    if (state.inProgress) {
        emit changed();
        return;
    }
    timer_.invalidate();
    running_ = false;
    // Reached once per followed test, as the timer is already invalid; an outcome without a
    // history value records nothing.
    if (const auto value = state.log.pollHistoryValue(); value && hooks_.record)
        hooks_.record(long_ ? QStringLiteral("Long self-test") : QStringLiteral("Short self-test"), *value);
    if (state.log.logNotSupported)
        output_ += capabilities;
    emit changed();
}
