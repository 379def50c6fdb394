// The disk-space check: the free space of the boot volume, or of every local volume, against
// one threshold in percent of the capacity or in gigabytes (10^9 bytes).
#pragma once

#include "core/Check.h"
#include "core/CheckRegistry.h"

#include <QStringList>

class DiskSpaceCheck : public Check {
    Q_OBJECT
public:
    explicit DiskSpaceCheck(QObject *parent = nullptr) : Check(QStringLiteral("DiskSpaceCheck"), parent) {}
    static CheckDescription describe();

    // The mount paths of the local volumes this check would measure, in the system's order:
    // internal and external disks that are not removable media, without network mounts and
    // disk images. The exclusion editor lists them.
    static QStringList localVolumes();

    void check(const CheckTrigger &trigger) override;
};
