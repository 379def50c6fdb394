#!/bin/sh
# The monitor in the guest: vigilon --headless with one-minute intervals and no D-Bus. I/O errors
# are made after it starts; the host sets the healthy NVMe drive's critical warning while it runs;
# then it is stopped with SIGTERM. Results in /mnt/out for monitor.py.
. /mnt/guest-lib.sh
find_disks
mount_all > $O/setup.txt 2>&1
LOG=$XDG_DATA_HOME/Vigilon/Vigilon.log

for key in smart_interval smart_interval_other ioerror_interval raid_interval diskspace_interval; do
  vigilon-defaults write $key -int 1
done
for key in raid_enabled diskspace_enabled; do vigilon-defaults write $key -int 1; done
for key in smart_selftest_enabled smart_attribute_enabled; do vigilon-defaults write $key -int 0; done

# Waits up to $2 seconds for the log to have a line matching $1 after line $3.
wait_for_log() {
  i=0
  while [ $i -lt $2 ]; do
    tail -n +$(( ${3:-0} + 1 )) $LOG 2>/dev/null | grep -q "$1" && return 0
    sleep 1; i=$((i + 1))
  done
  echo "no log line matching '$1' within $2 s"
  return 1
}

say "starting vigilon --headless"
vigilon --headless > $O/vigilon.out 2>&1 &
pid=$!
wait_for_log "I/O-Error check" 60
sleep 2
dd if=/dev/$BAD of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2>/dev/null
dd if=/dev/$N1 of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2>/dev/null
wait_for_log "I/O-Error check: ERROR" 90

say "asking the host for critical warning 0x04 on NVME0001 ($N0)"
echo "QMP-SET-WARNING"
i=0
until smartctl -a /dev/${N0%n1} | grep -q "Critical Warning: *0x04"; do
  i=$((i + 1)); [ $i -gt 60 ] && { echo "the warning never changed"; break; }
  sleep 1
done
mark=$(wc -l < $LOG)
echo "$mark" > $O/warning-set-at-line
say "warning set; waiting for the next S.M.A.R.T. run"
wait_for_log "/dev/$N0) predicts" 100 $mark
wait_for_log "values of disk .*(/dev/$N0) grew" 100 $mark
grown=$(wc -l < $LOG)
echo "$grown" > $O/growth-seen-at-line
say "growth seen; waiting for the run after it"
wait_for_log "/dev/$N0) predicts" 100 $grown
wait_for_log "I/O-Error check" 30 $mark # the run after the one that found the errors

say "stopping vigilon"
# What it cost: peak resident memory, processor time (clock ticks of 1/100 s) of its own and of
# the programs it ran.
{ grep -E '^(VmHWM|VmRSS)' /proc/$pid/status; echo "ticks $(cut -d' ' -f14-17 /proc/$pid/stat)"; } > $O/vigilon-cost.txt
kill -TERM $pid
i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 20 ]; do sleep 1; i=$((i + 1)); done
wait $pid; echo $? > $O/vigilon.rc
cp $LOG $O/Vigilon.log
cp /var/log/messages $O/messages
exit 0
