// LVM RAID logical volumes from an `lvs` JSON report, as the check runs it:
//
//   lvs --reportformat json -a -o lv_name,vg_name,lv_parent,segtype,lv_attr,lv_health_status,
//       raid_sync_action,raid_mismatch_count,copy_percent,devices
//
//   {"report": [{"lv": [
//       {"lv_name":"mirror", "vg_name":"vg", "lv_parent":"", "segtype":"raid1", "lv_attr":"rwi-a-r-p-",
//        "lv_health_status":"partial", "raid_sync_action":"idle", "raid_mismatch_count":"0",
//        "copy_percent":"100.00", "devices":"mirror_rimage_0(0),mirror_rimage_1(0)"},
//       {"lv_name":"[mirror_rimage_1]", "lv_parent":"mirror", "segtype":"linear",
//        "lv_attr":"Iwi-aor-p-", "devices":"[unknown](1)", ...}, ...]}]}
//
// A RAID volume (segtype raid1, raid4, raid5*, raid6*, raid10, or the older mirror) is one set;
// its images ("_rimage_", "_mimage_") are its devices, each on the physical volume its devices
// field names ("[unknown]" when that volume is missing). Fields lvs does not know in an older
// version are simply absent.
//
// Health: lv_health_status "partial" or "refresh needed" (or the attribute's 9th letter p or r)
// is degraded; an inactive volume is offline; a sync with every image present (resync, recover
// of an added image, check, repair) is online with the sync as its activity.
#pragma once

#include "checks/parsers/RaidSets.h"

#include <QList>

namespace parsers {

bool looksLikeLvmReport(QStringView text);
// False in *usable when the text is not an lvs JSON report.
QList<RaidSet> parseLvmReport(QStringView text, bool *usable = nullptr);

} // namespace parsers
