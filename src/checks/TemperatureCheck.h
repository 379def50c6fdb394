// The temperature check: every "temperature_interval" minutes each awake disk's current
// temperature, read with the drive tool's standby-respecting reading (a sleeping disk is left
// asleep), against "temperature_max_celsius" (an NVMe drive's own warning temperature where it
// names one and "temperature_use_drive_warning" is on); one problem per disk above its limit,
// one history value per disk read.
#pragma once

#include "checks/parsers/Temperature.h"
#include "core/Check.h"
#include "core/CheckRegistry.h"

#include <QList>

class TemperatureCheck : public Check {
    Q_OBJECT
public:
    // The history kind of the temperatures: one value per disk, named after the disk.
    static constexpr int kHistoryKind = 7;

    explicit TemperatureCheck(QObject *parent = nullptr) : Check(QStringLiteral("TemperatureCheck"), parent) {}
    static CheckDescription describe();

    void check(const CheckTrigger &trigger) override;

    // One disk's answer, made in background work.
    struct Disk {
        int number = 0;
        QString name;
        QString device;
        bool asleep = false;
        QString unread;          // why no temperature could be read; empty when read or asleep
        bool toolFailed = false; // the drive tool did not run or did not answer (not: no sensor)
        parsers::TemperatureReading reading;
    };

private:
    void apply(const QList<Disk> &disks);
};
