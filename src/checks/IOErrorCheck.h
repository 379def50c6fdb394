// The I/O-error check: the part of the system log written since the last run is scanned for
// kernel I/O-error lines, which are attributed to the mounted disks. The position reached is
// kept in the settings ("IOErrorCheckLastCheckFilesize", for the journal the cursor
// "IOErrorCheckLastCheckCursor"); it is moved to the end of the log at start and after every
// wake, so lines from before the start and from the sleep are never reported.
//
// While "ioerror_follow_log" is on, the log is also followed as it grows: a second after the
// first of a burst of new lines, the new part is looked through, and a line that would count
// for a disk starts a run at once. The scheduled runs stay, for what following misses.
#pragma once

#include "core/Check.h"
#include "core/CheckRegistry.h"
#include "disks/ZuHostInformation.h"
#include "platform/Events.h"

#include "platform/SystemLog.h"
#include "support/Loop.h"

#include <QDateTime>
#include <QHash>

#include <memory>

class IOErrorCheck : public Check {
    Q_OBJECT
public:
    // Result codes of ioErrorCheck.
    enum ScanCode : int { kScanOK = 0, kScanCannotOpen = 1, kScanReadFailed = 2, kScanNoMemory = 3 };

    explicit IOErrorCheck(QObject *parent = nullptr);
    static CheckDescription describe();
    ~IOErrorCheck() override;

    void check(const CheckTrigger &trigger) override;

    // Scans the new part of the log and counts the errors into the records
    // ("DiskIOErrorCount", "DiskIOErrorLogline").
    int ioErrorCheck(DiskList &disks);
    // Moves the scan position to the current end of the log and writes the settings at once.
    void resetCheckTime();
    // A volume was mounted: lines stamped before this moment no longer count for its disk.
    void deviceDidMount(const tq::VolumeMountEvent &event);
    void receiveWakeNote();
    // Follows the log or stops, as "ioerror_follow_log" and the check's switch say.
    void updateFollowing();
    bool following() const { return follow_ != nullptr; }
    void checkIntervalChanged() override;

    qint64 parsedBytes() const { return parsedBytes_; }
    const QHash<int, QDateTime> &volumeMounts() const { return volumeMounts_; }

private:
    struct Scan;
    int scanFile(Scan &scan);
    int scanJournal(Scan &scan);
    Scan makeScan(const DiskList &disks) const;
    void logGrew();
    // Looks through what was written since the last look; true when a line counts for a disk.
    bool newErrorLines();

    std::unique_ptr<tq::SystemLogFollow> follow_;
    tq::Timer settle_;      // from the first change of a burst to the look at it
    qint64 peekPosition_ = 0; // the file: how far the follower looked
    QString peekCursor_;      // the journal: the same

    qint64 parsedBytes_ = 0;
    QHash<int, QDateTime> volumeMounts_;
    tq::Events *events_ = nullptr; // of the machine in use at creation
    tq::Events::Token mountToken_ = 0;
    tq::Events::Token wakeToken_ = 0;
};
