// What the four checks share beyond the Check base: where a history value goes, how a disk's
// device path is shown, the exclude lists, and the few conventions in which the simulated
// machine (a Mac as the application has always seen one) and a Linux machine differ.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace checks {

// The simulated machine keeps the Mac's layout: volumes under "/Volumes/", the classic system
// log with its two I/O-error rules, the disk utility's device protocols. A Linux machine has
// mount points anywhere, kernel log lines of its own and other buses.
enum class MachineConventions { Mac, Linux };
MachineConventions machineConventions();

// A measured value on its way to the history store (main thread). The default sink adds it to
// the shared store when there is one; vigilon-diag and tests install their own.
struct HistoryValue {
    int kind = 0;
    QString name;
    float value = 0;
    QString diskname;
};
using HistorySink = std::function<void(const HistoryValue &)>;
void setHistorySink(HistorySink sink); // an empty function restores the default
void recordHistoryValue(int kind, const QString &name, float value, const QString &diskname = {});

// The device path shown for disk N: "/dev/disk2" on the simulated machine, "/dev/sda" on
// Linux; "/dev/diskN" when the platform knows no such disk.
QString diskPathText(int diskNumber);

// Whether "<prefix>_exclude" is on and "<prefix>_exclude_list" holds name (exact comparison).
bool isExcluded(const QString &prefix, const QString &name);
QStringList stringList(const QVariantList &list);

// The current time in the short time style, without a date (the tooltips).
QString shortTimeNow();

// Adds one to an integer setting (the daily report's run counters).
void incrementCounter(const QString &key);

} // namespace checks
