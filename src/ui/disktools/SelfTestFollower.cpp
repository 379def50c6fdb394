#include "ui/disktools/SelfTestFollower.h"

#include "support/Format.h"

#include <QRegularExpression>

using namespace tq;

namespace {
constexpr QChar kSeparator = u'\x1f'; // between the two answers of a poll
constexpr QChar kNotStarted = u'\x1e'; // the drive tool could not be started: first in an answer, then the helper's refusal

QString outputOf(const DriveToolResult &result)
{
    return result.launched ? result.output : kNotStarted + driveToolRefusalText(result);
}
} // namespace

SelfTestFollower::SelfTestFollower(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {}

std::optional<QString> SelfTestFollower::progressOf(const QString &capabilities)
{
    if (!capabilities.contains(QStringLiteral("Self-test routine in progress")))
        return std::nullopt;
    int remaining = 0;
    for (const QString &line : capabilities.split(u'\n'))
        if (line.contains(QStringLiteral("% of test remaining."))) {
            QString t = line.trimmed();
            t.remove(QStringLiteral("% of test remaining."));
            // The number is the last word left ("  90% of test remaining." or "... (249)\t90").
            const QStringList words = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            remaining = words.isEmpty() ? 0 : words.last().toInt();
            break;
        }
    return makeString("%@ %i %@", translated("Progress:"), 100 - remaining, QStringLiteral("%"));
}

std::optional<float> SelfTestFollower::outcomeOf(const QString &selftestLog)
{
    for (const QString &line : selftestLog.split(u'\n'))
        if (line.startsWith(QStringLiteral("# 1"))) {
            if (line.contains(QStringLiteral("Completed without error")))
                return 1.0f;
            if (line.contains(QStringLiteral("Fatal")) || line.contains(QStringLiteral("Completed:")))
                return 0.0f;
            return -1.0f;
        }
    return std::nullopt;
}

SelfTestFollower::Start SelfTestFollower::start(int disk, bool longTest)
{
    if (hooks_.scheduledTestRunning && hooks_.scheduledTestRunning())
        return Start::Refused;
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
    auto run = hooks_.run;
    hooks_.background([run, disk, use] { return outputOf(run(disk, use)); },
                      [this](const QString &out) { started(out); });
    return Start::Started;
}

void SelfTestFollower::started(const QString &startOutput)
{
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
    if (log.startsWith(kNotStarted) || capabilities.startsWith(kNotStarted)) {
        notStarted(log.startsWith(kNotStarted) ? log.mid(1) : capabilities.mid(1));
        return;
    }
    output_ = log;
    if (const auto progress = progressOf(capabilities)) {
        progress_ = *progress;
        emit changed();
        return;
    }
    timer_.invalidate();
    running_ = false;
    progress_ = capabilities.contains(QStringLiteral("The self-test routine was aborted by")) ? translated("The test has been aborted")
                                                                                            : translated("No test in progress");
    if (const auto value = outcomeOf(log); value && hooks_.record)
        hooks_.record(long_ ? QStringLiteral("Long self-test") : QStringLiteral("Short self-test"), *value);
    if (output_.contains(QStringLiteral("Log not supported")))
        output_ += capabilities;
    emit changed();
}
