// The scheduled short self-test: started on every disk through the drive tool, each disk
// polled every 30 seconds until its test has ended, the set judged when the last one ends.
// The tool runs happen in background work, one disk's poll at a time; everything the check
// keeps is changed on the main thread.
#include "checks/SMARTCheck.h"

#include "checks/CheckSupport.h"
#include "checks/parsers/SelfTest.h"
#include "disks/DriveToolRun.h"
#include "history/CheckKinds.h"
#include "platform/Platform.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QPointer>

void SMARTCheck::startSelftests(const DiskList &disks)
{
    checks::incrementCounter(QStringLiteral("smartselftest_count"));
    if (manualSelftestRunning()) {
        tq_log_level(kLogNotice, "S.M.A.R.T. self-test skipped because an manual self-test is currently running");
        return;
    }
    // Polls of an earlier set are not stopped: each stops itself when its test ends.
    earlierSelftestPolls_.splice(earlierSelftestPolls_.end(), selftestTimers_);
    selftestFailingDisks_.clear();

    QPointer<SMARTCheck> self(this);
    dispatch_async_back([self, disks] {
        QList<DiskRecord> started;
        for (const DiskRecord &disk : disks) {
            const QString name = disk.value(kDiskNameKey).toString();
            if (checks::isExcluded(QStringLiteral("smart"), name)) {
                tq_log_level(kLogNotice, "S.M.A.R.T. self-test check skipped disk because it is on the exclude list: %@", name);
                continue;
            }
            const DriveToolResult run = runDriveTool(disk.value(kDiskNumberKey).toInt(), DriveToolUse::StartShortSelfTest);
            if (!run.launched)
                continue; // the alert was given
            if (run.timedOut) {
                tq_log_level(kLogError, "SELFTEST failed to complete in 30 seconds and had to be terminated %@ %@", run.output, disk);
                continue;
            }
            switch (parsers::parseSelfTestStart(run.output)) {
            case parsers::SelfTestStart::Started:
                started.append(disk);
                break;
            case parsers::SelfTestStart::NotSupported:
                break;
            case parsers::SelfTestStart::CannotTest:
                tq_log_level(kLogNotice, "S.M.A.R.T. self-test: disk '%@' (%@) cannot run a self-test: %@", name,
                             checks::diskPathText(disk.value(kDiskNumberKey).toInt()), parsers::selfTestCannotTestReason(run.output));
                break;
            case parsers::SelfTestStart::Unexpected:
                tq_log_level(kLogError, "SELFTEST has unexpected output %@ %@", run.output, disk);
                break;
            }
        }
        dispatch_async_main([self, started] {
            if (self)
                self->selftestsStarted(started);
        });
    });
}

void SMARTCheck::selftestsStarted(const QList<DiskRecord> &started)
{
    for (const DiskRecord &disk : started) {
        auto poll = std::make_shared<SelftestPoll>();
        poll->disk = disk;
        std::weak_ptr<SelftestPoll> weak = poll;
        poll->timer = tq::Timer(kSelftestPollInterval, kSelftestPollInterval, [this, weak] {
            if (auto alive = weak.lock())
                updateTestResult(alive);
        });
        selftestTimers_.push_back(poll);
    }
    selftestCount_ = int(selftestTimers_.size());
}

void SMARTCheck::updateTestResult(const std::shared_ptr<SelftestPoll> &poll)
{
    // A poll whose tool runs take longer than the interval is not started twice.
    if (poll->inFlight)
        return;
    poll->inFlight = true;
    const DiskRecord disk = poll->disk;
    QPointer<SMARTCheck> self(this);
    std::weak_ptr<SelftestPoll> weak = poll;
    dispatch_async_back([self, weak, disk] {
        const int number = disk.value(kDiskNumberKey).toInt();
        const DriveToolResult log = runDriveTool(number, DriveToolUse::SelfTestLog);
        if (log.timedOut)
            tq_log_level(kLogError, "updateTestResult -l failed to complete in 30 seconds and had to be terminated %@", disk);
        const DriveToolResult capabilities = runDriveTool(number, DriveToolUse::Capabilities);
        if (capabilities.timedOut)
            tq_log_level(kLogError, "updateTestResult -c failed to complete in 30 seconds and had to be terminated %@ %@", log.output,
                         tq::platform().diskNames().driveToolDevice(number));
        dispatch_async_main([self, weak, selftestLog = log.output, output = capabilities.output] {
            const auto poll = weak.lock();
            if (self && poll)
                self->selftestPolled(poll, selftestLog, output);
        });
    });
}

void SMARTCheck::selftestPolled(const std::shared_ptr<SelftestPoll> &poll, const QString &selftestLog, const QString &capabilities)
{
    poll->inFlight = false;
    // ATA drives tell a running test in the capabilities, NVMe and SCSI drives in the log.
    const parsers::SelfTestState state = parsers::selfTestState(selftestLog, capabilities);
    const parsers::SelfTestLog &log = state.log;
    if (state.inProgress)
        return; // asked again in 30 seconds
    poll->timer.invalidate();
    selftestTimers_.remove(poll);
    earlierSelftestPolls_.remove(poll);
    // The most recent entry of the log ("# 1", " 0" in NVMe logs) tells; an aborted or
    // interrupted test, or a log without entries, does not count as failing.
    if (log.scheduledTestFailed())
        selftestFailingDisks_.append(poll->disk);
    if (selftestTimers_.empty())
        selftestSetCompleted();
}

void SMARTCheck::selftestSetCompleted()
{
    setLastcheckText(makeLocalizedString("Last check was performed at %@ (Short Self-Test).", formattedDate(tq::tq_now())));
    if (!selftestFailingDisks_.isEmpty()) {
        checks::recordHistoryValue(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest"), 0.0f);
        for (const DiskRecord &disk : std::as_const(selftestFailingDisks_)) {
            const QString name = disk.value(kDiskNameKey).toString();
            const QString path = checks::diskPathText(disk.value(kDiskNumberKey).toInt());
            addProblem({{QStringLiteral("%D"), makeString("%@ (%@)", name, path)},
                        {QStringLiteral("%C"), QStringLiteral("S.M.A.R.T. selftest")},
                        {QStringLiteral("%S"), QString()},
                        {QStringLiteral("%F"), QString()}});
            tq_log_level(kLogEmergency, "S.M.A.R.T. self-test: ERROR! short S.M.A.R.T. self-test of disk '%@' (%@) predicts a disk failure!", name,
                         path);
        }
        selftestStatus_ = 1;
    } else {
        checks::recordHistoryValue(kCheckSMARTSelftest, QStringLiteral("Scheduled selftest"), 1.0f);
        selftestStatus_ = 3;
        tq_log_level(kLogNotice, "S.M.A.R.T. self-test: O.K. - All %li disk(s) are O.K.", long(selftestCount_));
    }
    updateStatus();
}
