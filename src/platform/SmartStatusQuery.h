// The summary-status sequence, once for the monitor and the privileged helper: on an ATA drive
// S.M.A.R.T. operations and attribute autosave switched on for SMART RETURN STATUS and put back
// as found; on an NVMe drive the health log.
#pragma once

#include "platform/SmartPassThrough.h"

namespace tq {

struct SmartStatusAnswer {
    enum Kind { None, Ata, Nvme };
    Kind kind = None;     // None: the device offers neither interface; nothing was sent to it
    qint32 code = kSmartNotFound;
    bool opened = false;            // the interface was opened; else code is its step's (may be 0)
    bool thresholdExceeded = false; // ATA, when code is 0
    NvmeHealthLog healthLog{};      // NVMe, when code is 0
};

// An ATA drive is one whose "SMART Capable" property is set or whose user client is the ATA
// one; an NVMe drive one with "NVMe SMART Capable". An interface that cannot be opened answers
// its step's code, which may be 0 (the device offers no such interface after all). Settings switched on are put back
// as found; where the earlier state is unknown they stay on (switching them off could disable
// what other tools of the machine rely on, while leaving them on harms nothing).
SmartStatusAnswer querySmartStatus(SmartDevice &device);

} // namespace tq
