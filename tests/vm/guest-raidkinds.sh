#!/bin/sh
# Software RAID beyond md on this (virtual) computer: a Btrfs RAID1 over two drives, one of them
# failing reads, then removed, watched by vigilon --headless (the counters' baseline lives between
# its runs); an LVM RAID1 resyncing, then with one image lost, through vigilon-diag check raid. Results in /mnt/out for verify.py; the exit status is 0 when every step
# could run.
. /mnt/guest-lib.sh
failed=0
run() { # run NAME ARGS...: vigilon-diag ARGS > NAME.json, standard error in NAME.err
  name=$1; shift
  vigilon-diag "$@" > $O/$name.json 2> $O/$name.err || { echo "vigilon-diag $* failed: $(cat $O/$name.err)"; failed=1; }
}
step() { say "$*"; echo "== $*" >> $O/setup.txt; }
for m in $(cat /lib/modules/$(uname -r)/raidkinds/load-order); do insmod $m 2>/dev/null; done
BA=$(disk_by_model VIGILON-BTRFS-A); BB=$(disk_by_model VIGILON-BTRFS-B)
RA=$(disk_by_model VIGILON-RAID-A); RB=$(disk_by_model VIGILON-RAID-B)
{ echo "BTRFS-A $BA"; echo "BTRFS-B $BB"; echo "RAID-A $RA"; echo "RAID-B $RB"; } > $O/kernel-names.txt
cat $O/kernel-names.txt

step "no set of these kinds yet: the tools are there, nothing to report"
run none check raid

step "Btrfs RAID1 over BTRFS-A and BTRFS-B, with data"
mkfs.btrfs -f -L data -d raid1 -m raid1 /dev/$BA /dev/$BB >> $O/setup.txt 2>&1
btrfs device scan >> $O/setup.txt 2>&1
mkdir -p /srv/data && mount -t btrfs /dev/$BA /srv/data >> $O/setup.txt 2>&1 || echo "mount failed"
dd if=/dev/urandom of=/srv/data/file bs=1M count=32 2>/dev/null; sync
run btrfs-healthy check raid

# The counters' baseline lives between runs: the monitor itself, the R.A.I.D. check alone, every
# minute.
LOG=$XDG_DATA_HOME/Vigilon/Vigilon.log
for key in smart_enabled ioerror_enabled diskspace_enabled; do vigilon-defaults write $key -int 0; done
vigilon-defaults write raid_enabled -int 1
vigilon-defaults write raid_interval -int 1
wait_for_log() { # PATTERN SECONDS [AFTER-LINE]
  i=0
  while [ $i -lt $2 ]; do
    tail -n +$(( ${3:-0} + 1 )) $LOG 2>/dev/null | grep -q "$1" && return 0
    sleep 1; i=$((i + 1))
  done
  echo "no log line matching '$1' within $2 s"; failed=1
  return 1
}
say "starting vigilon --headless"
vigilon --headless > $O/vigilon.out 2>&1 &
pid=$!
wait_for_log "R.A.I.D. check: O.K. - All 1 set(s) online" 90

step "reads of BTRFS-B fail: a scrub reads every copy"
mark=$(wc -l < $LOG); echo $mark > $O/errors-made-at-line
echo 3 > /proc/sys/vm/drop_caches
btrfs scrub start -B /srv/data > $O/scrub.txt 2>&1
for f in /sys/fs/btrfs/*/devinfo/*/error_stats; do echo "$f"; cat $f; done > $O/error-stats.txt
btrfs device stats /srv/data > $O/device-stats.txt 2>&1
wait_for_log "R.A.I.D. check: ERROR! The error counters of /dev/$BB" 100 $mark
# The counters stand still now: the next run may still report what grew since the last one, the
# one after it reports nothing new.
stable=$(wc -l < $LOG)
wait_for_log "R.A.I.D. check: " 100 $stable
again=$(wc -l < $LOG); echo $again > $O/stable-at-line
wait_for_log "R.A.I.D. check: " 100 $again

step "BTRFS-B removed; the file system mounted again, degraded"
echo 1 > /sys/block/$BB/device/delete
sleep 1
i=0; until umount /srv/data 2>> $O/setup.txt; do i=$((i + 1)); [ $i -gt 10 ] && break; sleep 1; done
mount -t btrfs -o degraded /dev/$BA /srv/data >> $O/setup.txt 2>&1 || echo "degraded mount failed"
grep btrfs /proc/self/mountinfo >> $O/setup.txt
btrfs filesystem show /srv/data > $O/fi-show-degraded.txt 2>&1
removed=$(wc -l < $LOG); echo $removed > $O/removed-at-line
wait_for_log "R.A.I.D. check: ERROR! 1 set(s) degraded" 100 $removed
kill -TERM $pid
i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 20 ]; do sleep 1; i=$((i + 1)); done
wait $pid; echo $? > $O/vigilon.rc
cp $LOG $O/Vigilon.log
run btrfs-degraded check raid
umount /srv/data

step "LVM RAID1 over RAID-A and RAID-B, resyncing slowly"
lvm pvcreate -q /dev/$RA /dev/$RB >> $O/setup.txt 2>&1
lvm vgcreate -q vg /dev/$RA /dev/$RB >> $O/setup.txt 2>&1
lvm lvcreate -q -y --type raid1 -m 1 -L 40M --maxrecoveryrate 128k -n mirror vg >> $O/setup.txt 2>&1 || echo "lvcreate failed"
sleep 2
lvm lvs --reportformat json -a -o lv_name,vg_name,lv_parent,segtype,lv_attr,lv_health_status,raid_sync_action,raid_mismatch_count,copy_percent,devices > $O/lvs-resync.json 2>> $O/setup.txt
run lvm-resync check raid

step "RAID-B removed: the second image is lost"
echo 1 > /sys/block/$RB/device/delete
sleep 1
dd if=/dev/zero of=/dev/vg/mirror bs=64k count=16 oflag=direct 2>> $O/setup.txt
sleep 1
lvm lvs --reportformat json -a -o lv_name,vg_name,lv_parent,segtype,lv_attr,lv_health_status,raid_sync_action,raid_mismatch_count,copy_percent,devices > $O/lvs-degraded.json 2>> $O/setup.txt
run lvm-degraded check raid
dmesg | grep -iE 'btrfs|md/raid|dm-raid|device-mapper' | tail -40 > $O/dmesg.txt
exit $failed
