#!/bin/sh
# Inside the VM rig's guest (bench/vm_drives.sh): each emulated drive alone, then all of them, as
# the S.M.A.R.T. check and smartd see them. Every drive gets a file system of its own and is
# mounted alone while it is measured (Vigilon lists the disks with mounted file systems, so the
# check's status run is then that drive's); then all are mounted for one status run of every
# drive under strace, and smartd polls the same drives. Results in /mnt/out for drives_report.py.
. /mnt/guest-lib.sh
find_disks
REPS=$(cat /etc/drive-bench-reps 2>/dev/null || echo 10)
rm -rf /var/lib/smartmontools
PARTS=$(cat /etc/drive-bench-parts 2>/dev/null)
DRIVES="$OK $BAD $RA $RB $RC $RD $N0 $N1"
for d in $DRIVES; do
  mke2fs -q -L "vol-$d" /dev/$d >/dev/null 2>&1 || echo "mke2fs $d failed"
  mkdir -p /media/$d
done

# measure FILE: each drive mounted alone, drive_runs on it.
measure() {
  : > $O/$1
  for d in $DRIVES; do
    mount -t ext2 /dev/$d /media/$d || { echo "mount $d failed"; continue; }
    drive_runs measure $REPS $PARTS >> $O/$1 2>> $O/measure.err || echo "drive_runs on $d failed: $(tail -3 $O/measure.err)"
    umount /media/$d
  done
  cat $O/$1
}
say "each drive alone, smartctl with its built-in drive database only (the guest has no copy in /var/lib/smartmontools)"
measure measure-builtin.txt
# Debian's package copies its drivedb.h to /var/lib/smartmontools/drivedb/ at installation, and
# smartctl reads that file at every start unless told another: as an installed system has it.
mkdir -p /var/lib/smartmontools/drivedb
cp /usr/share/smartmontools/drivedb.h /var/lib/smartmontools/drivedb/
say "each drive alone, as installed: smartctl reads /var/lib/smartmontools/drivedb/drivedb.h"
measure measure.txt

say "every drive: one status run under strace"
for d in $DRIVES; do mount -t ext2 /dev/$d /media/$d || echo "mount $d failed"; done
strace -f -qq -o $O/vigilon-run.trace drive_runs once 2> $O/once.err
echo "rc=$?" >> $O/once.err

say "smartd: one check at its start (onecheck), then its own polls every 10 s"
mkdir -p /var/lib/smartmontools
printf 'DEVICESCAN -a -n standby\n' > /etc/smartd.conf
strace -f -qq -o $O/smartd-onecheck.trace smartd -q onecheck -c /etc/smartd.conf > $O/smartd-onecheck.out 2>&1
smartd -n -q never -i 10 -c /etc/smartd.conf > $O/smartd.out 2>&1 &
smartd_pid=$!
# Its first check comes at its start; the polls after it are the steady cost.
i=0; until grep -q 'smartd.*state written' /var/log/messages || [ $i -gt 90 ]; do sleep 1; i=$((i + 1)); done
sleep 2
cpu() { awk '{ print $14 + $15 }' /proc/$smartd_pid/stat; }
# CPU of 4 polls (40 s at -i 10), in clock ticks of /proc/PID/stat; without strace attached.
before=$(cpu)
sleep 40
echo "smartd-cpu-ticks $(( $(cpu) - before )) polls 4" > $O/smartd-cpu.txt
timeout 31 strace -f -qq -p $smartd_pid -o $O/smartd-poll.trace 2>/dev/null
kill $smartd_pid; wait $smartd_pid 2>/dev/null
echo "$DRIVES" > $O/drives.txt
cp /var/log/messages $O/messages
exit 0
