// The I/O-error check: the part of the system log written since the last run is scanned for
// kernel I/O-error lines, which are attributed to the mounted disks. The position reached is
// kept in the settings ("IOErrorCheckLastCheckFilesize", for the journal the cursor
// "IOErrorCheckLastCheckCursor"); it is moved to the end of the log at start and after every
// wake, so lines from before the start and from the sleep are never reported.
#pragma once

#include "core/Check.h"
#include "core/CheckRegistry.h"
#include "disks/ZuHostInformation.h"
#include "platform/Events.h"

#include <QDateTime>
#include <QHash>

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

    qint64 parsedBytes() const { return parsedBytes_; }
    const QHash<int, QDateTime> &volumeMounts() const { return volumeMounts_; }

private:
    struct Scan;
    int scanFile(Scan &scan);
    int scanJournal(Scan &scan);

    qint64 parsedBytes_ = 0;
    QHash<int, QDateTime> volumeMounts_;
    tq::Events *events_ = nullptr; // of the machine in use at creation
    tq::Events::Token mountToken_ = 0;
    tq::Events::Token wakeToken_ = 0;
};
