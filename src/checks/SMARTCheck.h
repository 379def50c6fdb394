// The S.M.A.R.T. check: the drives' own summary status (the boot disk and the other disks on
// schedules of their own), scheduled short self-tests, and the collection of every attribute
// value into the history. Status runs: SMARTCheck.cpp; each disk's drive-tool reading in those
// runs (exit bits, growth against its baseline, stale data, sleeping disks): SMARTWatch.cpp;
// self-tests: SMARTSelfTest.cpp; attributes: SMARTAttributes.cpp.
#pragma once

#include "checks/DiskWatch.h"
#include "checks/Risk.h"
#include "core/Check.h"
#include "core/CheckRegistry.h"
#include "disks/SmartStatus.h"
#include "disks/ZuHostInformation.h"
#include "platform/Events.h"
#include "support/Loop.h"

#include <QMap>

#include <QStringList>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

// One disk's answer in a status run: the summary status (the pass-through's, or the drive
// tool's where the pass-through had none), and what the drive tool read.
struct DiskAnswer {
    int number = 0;
    QString name;
    QString device;
    bool forced = false; // read although asleep: it was left asleep long enough
    int status = kSmartStatusUnknown;
    bool asleep = false;  // left asleep: the pass-through or the tool found it in standby
    bool toolRan = false;
    std::optional<int> exitStatus; // the tool's, none when it did not end by itself
    QString toolReason;            // why the tool's answer is unusable (exit bits 0-2)
    QString refusal;               // the privileged helper did not run the tool: why, and how to grant it
    bool noSmartAccess = false;    // the tool finds no S.M.A.R.T. device type for the disk (virtio)
    parsers::DriveReading drive;
};

// Asks one disk as planned (number, name, device, forced): the pass-through under queryLock,
// then the drive tool with "-n standby -a" (or "-a" when forced). Blocks: background work.
DiskAnswer askDisk(const DiskAnswer &plan, std::mutex &queryLock);

class SMARTCheck : public Check {
    Q_OBJECT
    Q_PROPERTY(QString checkedBootDiskName READ checkedBootDiskName NOTIFY checkedNamesChanged)
    Q_PROPERTY(QString checkedOtherDisksNames READ checkedOtherDisksNames NOTIFY checkedNamesChanged)
public:
    // The modes of a run, carried under "userInfo" in the trigger; none: the boot disk.
    static inline const QString kModeOther = QStringLiteral("OTHER");
    static inline const QString kModeSelftest = QStringLiteral("SELFTEST");
    // Delays of the first runs after the schedule is set up, and the self-test poll.
    static constexpr double kFirstStatusRunDelay = 0.1;
    static constexpr double kFirstAttributeRunDelay = 60;
    static constexpr double kFirstSelftestRunDelay = 120;
    static constexpr double kSelftestPollInterval = 30;

    explicit SMARTCheck(QObject *parent = nullptr);
    static CheckDescription describe();
    ~SMARTCheck() override;

    void checkIntervalChanged() override;
    void performCheck(const CheckTrigger &trigger) override;
    void check(const CheckTrigger &trigger) override;
    // Combines the latest boot-disk, other-disks and self-test results into status and texts,
    // then calls checkPerformed().
    void updateStatus();
    // One collection of every disk's attribute values (SMARTAttributes.cpp).
    void attributeCheck();

    int bootStatus() const { return bootStatus_.load(); }
    int selftestStatus() const { return selftestStatus_; }
    int selftestCount() const { return selftestCount_; }
    int otherDiskCount() const { return other_.disks; }
    int otherUnknownCount() const { return other_.unknown; }
    int otherOKCount() const { return other_.ok; }
    int otherErrorCount() const { return other_.errors; }
    QStringList failingOtherDisksNames() const { return other_.failingNames; }
    DiskList selftestFailingDisks() const { return selftestFailingDisks_; }
    QString checkedBootDiskName() const { return checkedBootDiskName_; }
    QString checkedOtherDisksNames() const { return checkedOtherDisksNames_; }
    // A scheduled self-test set is waiting for a disk.
    bool selftestInProgress() const { return !selftestTimers_.empty(); }

    // The disk-tools window tells whether its manual self-test is being polled; a scheduled
    // set does not start meanwhile.
    static void setManualSelftestRunning(bool running);
    static bool manualSelftestRunning();

    // The user has looked at a disk whose values grew: its current values become its baseline
    // (serial number or device path). False when Vigilon knows no such disk.
    bool acceptBaseline(const QString &serialOrDevice);
    // Whether the values of a disk (by its device path) grew past its baseline at the last reading.
    bool valuesGrew(const QString &device) const;
    // A growth problem's alert offers "Accept Current Values" for its disk.
    ProblemAction problemAction(const ProblemRecord &problem) override;
    // The device path a growth problem is about.
    static inline const QString kProblemDeviceKey = QStringLiteral("DEVICE");

    // The drive tool's last answer for a disk (device path) in words: a short form for a table
    // cell and the exit bits decoded in full.
    struct DriveToolVerdict {
        QString summary;
        QString details;
    };
    DriveToolVerdict driveToolVerdict(const QString &device) const;
    // The growth alerts, the stale-data limit, and the runs a sleeping disk is left alone
    // (one day's worth of a schedule of this interval unless set).
    static watch::Limits watchLimits();
    static int standbySkipLimit(double intervalSeconds);

    // A disk came or went (smart_follow_devices): a new one is listed and checked at once; one
    // that went while it was in use or a RAID member is a warning until it is back.
    void diskChanged(const tq::DiskChange &change);
    QStringList vanishedDisks() const { return QStringList(vanished_.begin(), vanished_.end()); }

signals:
    void checkedNamesChanged();

private:
    QMap<QString, QString> vanished_; // kernel name and model -> how the warning names the disk
    tq::Timer deviceRun_;             // from the first change of a burst to its run
    tq::Events *events_ = nullptr;
    tq::Events::Token diskToken_ = 0;

    // The state shared with background work, which may outlive a run (never the process):
    // the lock that keeps the status queries of the drives apart.
    struct Shared {
        std::mutex queryLock;
    };
    // One disk's running scheduled self-test, polled every 30 seconds.
    struct SelftestPoll {
        DiskRecord disk;
        tq::Timer timer;
        bool inFlight = false; // a poll's tool runs have not come back yet
    };

    void startBootDiskRun(const DiskRecord &bootDisk, bool isBootDisk);
    void startOtherDisksRun(const DiskList &disks, bool listKnown);
    void finishOtherDisksRun(const QStringList &presentDevices);
    void setCheckedNames(const QString &boot, const QString &others);

    // SMARTWatch.cpp
    struct WatchState {
        QString disk;
        QString toolReason;
        QString refusal;
        std::optional<int> exitStatus;
        int failingBits = 0;
        QStringList failingNow; // attributes at or below their thresholds now, in words
        bool prefailFailing = false; // one of them is a pre-fail attribute
        bool grown = false, stale = false, asleep = false;
        QDateTime staleSince;
        risk::Assessment risk;
    };
    struct WatchSummary {
        QStringList lines;
        QString tooltip;
        QString riskTooltip; // "Failure risk: ..." of the disks above low; empty when none
        bool failing = false, warning = false;
    };
    bool watchForce(const QString &device, double intervalSeconds) const;
    void watchDisk(const DiskAnswer &answer, double intervalSeconds);
    void watchAbsentDisks(const QStringList &presentDevices);
    // The disk's readings and failure-risk band for the export, the report and the tooltip.
    void publishDisk(const DiskAnswer &answer, const watch::DiskRecord &record, WatchState &state);
    WatchSummary watchSummary() const;
    QMap<QString, WatchState> watchStates_; // by device path
    QStringList absentLines_;

    // SMARTSelfTest.cpp
    void startSelftests(const DiskList &disks);
    void selftestsStarted(const QList<DiskRecord> &started);
    void updateTestResult(const std::shared_ptr<SelftestPoll> &poll);
    void selftestPolled(const std::shared_ptr<SelftestPoll> &poll, const QString &selftestLog, const QString &capabilities);
    void selftestSetCompleted();

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

    // Asks for work once after delay, as the base asks for its first run, so that runs due at
    // the same moment start in the order they were asked for; setting the schedule up again
    // drops what is still waiting.
    void runOnceAfter(float delay, std::function<void(SMARTCheck &)> work);

    tq::Timer checkOtherTimer_, checkSelftestTimer_, checkAttributesTimer_;
    quint64 scheduleGeneration_ = 0;

    // The polls of the current set; polls of an earlier set run on until their tests end.
    std::list<std::shared_ptr<SelftestPoll>> selftestTimers_;
    std::list<std::shared_ptr<SelftestPoll>> earlierSelftestPolls_;
    DiskList selftestFailingDisks_;

    std::atomic<int> bootStatus_{0};
    int selftestStatus_ = 0;
    // The other disks' tallies: other_ of the last finished run, which the status shows until the
    // run in progress (otherRun_) has finished, so that a boot-disk run ending in between does not
    // see them cleared.
    struct OtherDisksTally {
        int disks = 0, unknown = 0, ok = 0, errors = 0;
        QStringList failingNames;
    } other_, otherRun_;
    int selftestCount_ = 0;
    QString checkedBootDiskName_;
    QString checkedOtherDisksNames_;
};

// One disk's attribute values into the history (kind 5 normalised, kind 6 raw); returns the
// report the disk-tools window shows. Runs the drive tool: call from background work. The
// values reach the history store on the main thread.
QString checkSMARTAttributes(int diskNumber, const QString &diskName);
