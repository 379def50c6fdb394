// A self-test started by hand from the disk tools: the start, the poll every 10 s (short) or
// 360 s (long) with the self-test log and the capabilities, the progress line, the end (done,
// aborted), and the history value of the outcome. One test is followed at a time; choosing a
// test for a second disk while one is followed starts no tool and follows the second disk.
// What the answers mean is the checks' own self-test parser's (checks/parsers/SelfTest.h), the
// one the scheduled test follows its tests with: ATA drives tell a running test in the
// capabilities, NVMe (smartctl 7.4 and later) and SCSI drives in the log.
//
// The drive tool runs off the main thread (it has no time limit here: a long test's answers can
// take a while on a busy disk); the window shows the busy state meanwhile.
#pragma once

#include "disks/DriveToolRun.h"
#include "support/Loop.h"

#include <QObject>
#include <QString>

#include <functional>

class SelfTestFollower : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // One run of the drive tool for a disk.
        std::function<DriveToolResult(int disk, DriveToolUse use)> run;
        // Work off the main thread with its result handed back on it (tests run it at once).
        std::function<void(std::function<QString()> work, std::function<void(QString)> done)> background;
        // The scheduled self-test of the S.M.A.R.T. check is running.
        std::function<bool()> scheduledTestRunning;
        // A history value of the self-test kind.
        std::function<void(const QString &name, float value)> record;
    };
    explicit SelfTestFollower(Hooks hooks, QObject *parent = nullptr);

    enum class Start { Refused, Started };
    // Refused when the scheduled self-test runs (the caller shows the alert).
    Start start(int disk, bool longTest);
    // One poll; the timer calls it, tests may too.
    void poll();

    bool isSelftestRunning() const { return running_; }
    bool isSelftestLong() const { return long_; }
    bool isFollowing() const { return timer_.isValid(); }
    // A drive tool run of the start or of a poll has not come back yet.
    bool isBusy() const { return busy_; }
    int followedDisk() const { return disk_; }
    double pollInterval() const { return long_ ? 360 : 10; }
    QString output() const { return output_; }
    QString progress() const { return progress_; }

signals:
    void changed();

private:
    void started(const QString &startOutput);
    void polled(const QString &log, const QString &capabilities);
    // The drive tool is missing or the system refused to start it: the following ends.
    void notStarted(const QString &refusal); // the helper's refusal, or empty when the tool itself could not start

    Hooks hooks_;
    tq::Timer timer_;
    int disk_ = -1;
    bool long_ = false;
    bool running_ = false;
    bool busy_ = false;
    QString output_, progress_;
};
