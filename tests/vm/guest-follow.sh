#!/bin/sh
# Told within seconds: vigilon --headless with hour-long schedules (so that no scheduled run can be
# what tells) while an I/O error is made, an md member on virtio-scsi is unplugged over QMP and a
# new drive is plugged in. Each delay is measured in the guest from the moment the kernel has the
# change to the moment the log says it, by /proc/uptime. Results in /mnt/out for verify_follow.py.
. /mnt/guest-lib.sh
for m in $(cat /lib/modules/$(uname -r)/follow/load-order); do insmod $m 2>/dev/null; done
find_disks
i=0; until [ -n "$(disk_by_model VIGILON-MEM-B)" ] || [ $i -gt 50 ]; do sleep 0.2; i=$((i + 1)); done
MA=$(disk_by_model VIGILON-MEM-A); MB=$(disk_by_model VIGILON-MEM-B)
{ echo "MEM-A $MA"; echo "MEM-B $MB"; } >> $O/kernel-names.txt
mount_all > $O/setup.txt 2>&1
mdadm --create /dev/md2 --run --level=1 --raid-devices=2 --metadata=1.2 --assume-clean /dev/$MA /dev/$MB >> $O/setup.txt 2>&1
mke2fs -q -L vol-md2 /dev/md2 >> $O/setup.txt 2>&1
mkdir -p /media/md2 && mount -t ext2 /dev/md2 /media/md2 || echo "mount md2 failed"
LOG=$XDG_DATA_HOME/Vigilon/Vigilon.log
for key in smart_interval smart_interval_other ioerror_interval raid_interval diskspace_interval; do
  vigilon-defaults write $key -int 60
done
vigilon-defaults write raid_enabled -int 1
for key in smart_selftest_enabled smart_attribute_enabled; do vigilon-defaults write $key -int 0; done

now() { cut -d' ' -f1 /proc/uptime; }
# Waits up to $2 seconds for a log line matching $1 after line $3; prints the moment it was seen.
seen_at() {
  i=0
  while [ $i -lt $(( $2 * 10 )) ]; do
    tail -n +$(( ${3:-0} + 1 )) $LOG 2>/dev/null | grep -q "$1" && { now; return 0; }
    sleep 0.1; i=$((i + 1))
  done
  echo "never"
  return 1
}
# Until the log has been still for 5 s (the first runs are done).
settle() {
  last=-1; still=0
  while [ $still -lt 5 ]; do
    n=$(wc -l < $LOG); [ "$n" = "$last" ] && still=$((still + 1)) || still=0
    last=$n; sleep 1
  done
}

say "starting vigilon --headless"
vigilon --headless > $O/vigilon.out 2>&1 &
pid=$!
seen_at "R.A.I.D. check: O.K." 180 > /dev/null
seen_at "S.M.A.R.T. status check" 180 > /dev/null
settle

say "an I/O error on $BAD"
mark=$(wc -l < $LOG)
t0=$(now)
dd if=/dev/$BAD of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2>/dev/null
echo "ioerror $t0 $(seen_at "I/O-Error check: ERROR" 60 $mark)" >> $O/delays.txt
settle

say "unplugging the md member $MB"
mark=$(wc -l < $LOG)
echo "QMP-DEL"
i=0; while [ -e /sys/block/$MB ] && [ $i -lt 300 ]; do sleep 0.05; i=$((i + 1)); done
t0=$(now)
# What udev's md rule does when a member goes (there is no udev here).
mdadm /dev/md2 --fail detached --remove detached >> $O/setup.txt 2>&1
echo "vanished $t0 $(seen_at "vanished; it was a member of the RAID set md2" 30 $mark)" >> $O/delays.txt
echo "degraded $t0 $(seen_at "R.A.I.D. check: ERROR! 1 set(s) degraded" 30 $mark)" >> $O/delays.txt
settle

say "plugging a new drive in"
mark=$(wc -l < $LOG)
echo "QMP-ADD"
i=0; until [ -n "$(disk_by_model VIGILON-HOT)" ] || [ $i -gt 300 ]; do sleep 0.05; i=$((i + 1)); done
t0=$(now)
HOT=$(disk_by_model VIGILON-HOT)
echo "HOT $HOT" >> $O/kernel-names.txt
# As a desktop's automounter would.
mke2fs -q -L vol-hot /dev/$HOT >> $O/setup.txt 2>&1
mkdir -p /media/hot && mount -t ext2 /dev/$HOT /media/hot || echo "mount hot failed"
t1=$(now)
echo "appeared $t0 $(seen_at "disk VIGILON-HOT (/dev/$HOT) appeared" 30 $mark)" >> $O/delays.txt
# The status run names the disk by its volume, whatever the drive answers: counted from the
# mount (making the file system takes the emulated machine seconds of its own).
echo "checked $t1 $(seen_at "/media/hot (/dev/$HOT)" 30 $mark)" >> $O/delays.txt
settle
echo "$mark" > $O/added-at-line

say "stopping vigilon"
kill -TERM $pid
i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 20 ]; do sleep 1; i=$((i + 1)); done
wait $pid; echo $? > $O/vigilon.rc
cp $LOG $O/Vigilon.log
cp /var/log/messages $O/messages
cat $O/delays.txt
exit 0
