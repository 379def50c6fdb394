// What Vigilon remembers of each disk between runs and restarts, and what it concludes from one
// scheduled reading: the baseline of the failure-predicting counters and their growth, the runs
// without S.M.A.R.T. data (stale data, a disk gone), and the runs a sleeping disk was left alone.
//
// A disk is known by its serial number, so that a replaced disk under the same device name gets
// a baseline of its own; a disk whose serial is not known yet (asleep since Vigilon started, or
// the drive tool is missing) by its device path until it is read.
//
// Growth: a counter above its baseline raises one problem, and again only when it grows past the
// highest value already reported; the disk stays "grown" (a warning) until the user accepts the
// current values as the new baseline. A counter that goes down below its baseline (a drive reset,
// a counter that wraps) becomes the new baseline, logged, without an alarm.
//
// The records live in the setting "smart_watch_disks" (a dictionary by identity), read and
// written afresh on every reading so that an acceptance from vigilon-diag is not overwritten. A
// record damaged by hand is logged and replaced by a new baseline; nothing else is lost.
#pragma once

#include "checks/parsers/DriveReading.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace watch {

inline const QString kRecordsKey = QStringLiteral("smart_watch_disks");
// Damaged records, moved here as they were found (by identity; "(all)" for a whole value).
inline const QString kSetAsideKey = QStringLiteral("smart_watch_disks_set_aside");

struct CounterState {
    qint64 baseline = 0;
    qint64 current = 0; // the latest value read
    // The highest value (for a bit set: the bits) already reported; -1 none.
    qint64 reported = -1;
};

struct DiskRecord {
    QString serial; // empty until known
    QString model;
    QString device; // "/dev/sda"
    QString name;   // the volumes' names, as the checks show the disk
    QDateTime baselineDate;
    QMap<QString, CounterState> counters;
    QDateTime firstSeen;
    QDateTime lastData; // the last run with S.M.A.R.T. data; invalid: none yet
    int missedRuns = 0; // scheduled runs in a row without data (or without the disk)
    bool staleReported = false;
    int skippedRuns = 0; // scheduled runs in a row the disk was left asleep
    QStringList oddValues; // watched raw values that are no number, as last logged

    QString identity() const;
    // Some counter is above its baseline.
    bool grown() const;
};

using Records = QMap<QString, DiskRecord>;

// "device:/dev/sda" for a disk whose serial is unknown.
QString deviceIdentity(const QString &device);

// The records as stored; damaged entries are logged (Warning) and moved to kSetAsideKey.
Records loadRecords();
void saveRecords(const Records &records);
// Damaged entries are left out, and copied to *setAside when given.
Records recordsFromVariant(const QVariant &stored, QVariantMap *setAside = nullptr);
QVariantMap recordsToVariant(const Records &records);

// The record a run of this disk belongs to: by serial when the reading has one, else the one
// with the device path (a serial known or not). Null when none.
const DiskRecord *findRecord(const Records &records, const QString &serial, const QString &device);

// What one scheduled run found out about one disk.
struct Reading {
    QString device;
    QString name;
    enum class Outcome {
        Data,   // S.M.A.R.T. data came in (the pass-through's status, the tool's values, or both)
        NoData, // none: the disk did not answer, or the answer was unusable
        Asleep, // left asleep on purpose
    } outcome = Outcome::NoData;
    bool forced = false; // the reading was taken although the disk slept
    parsers::DriveReading drive;
};

struct Growth {
    QString counter;
    qint64 baseline = 0;
    qint64 before = 0; // the baseline or the value reported last (for a bit set: the bits known)
    qint64 now = 0;
};

struct Finding {
    QString identity;
    QList<Growth> growth;   // new growth: one problem each
    bool grown = false;     // some counter above its baseline
    bool becameStale = false; // the stale limit was reached in this run: one problem
    bool stale = false;
    QDateTime lastData;
    bool newDisk = false;
    bool replaced = false; // another serial than the record of this device had before
};

struct Limits {
    bool growthAlerts = true;
    int staleRuns = 3;
};

// One numeric counter's new value against its state, the rule of the whole watch (also for the
// RAID devices' error counters, checks/RaidWatch.h): a counter not kept yet, or any counter while
// growth alerts are off, starts at its value; a value below the baseline becomes the new baseline
// (*wentDown, for the caller to log); growth past the highest value reported is returned once.
std::optional<Growth> stepCounter(QMap<QString, CounterState> &counters, const QString &key, qint64 value, bool growthAlerts,
                                  bool *wentDown = nullptr);

// Applies one reading to the records and tells what follows. Logs what the user may want to
// know later: a new baseline, a reset counter, an odd raw value, a replaced disk.
Finding observe(Records &records, const Reading &reading, const QDateTime &now, const Limits &limits);

// Counts one run without the disk for every record whose device is not in presentDevices (and
// whose serial is not read in this run). Returns the identities that reached the stale limit
// now.
QStringList observeAbsent(Records &records, const QStringList &presentDevices, const QDateTime &now, const Limits &limits);

// Whether the next scheduled run of a sleeping disk reads it anyway: it was left asleep
// maxSkips runs in a row.
bool forceReading(const Records &records, const QString &device, int maxSkips);

// Makes the disk's current values its baseline (the user accepted them). False when no record
// has this serial or device.
bool accept(Records &records, const QString &serialOrDevice, const QDateTime &now);

// Removes a disk that is gone for good. False when no record has this serial or device.
bool forget(Records &records, const QString &serialOrDevice);

// Lines for the daily report and the disk tools: grown disks with their counters, stale disks
// since when, disks left asleep. Empty when there is nothing to say.
QStringList summaryLines(const Records &records, int staleRuns);

// "3 → 5 reallocated sectors (ATA 5)".
QString growthText(const Growth &growth);
QString diskText(const DiskRecord &record);

} // namespace watch
