#!/bin/sh
# Vigilon's checks one by one in the guest, through vigilon-diag on this (virtual) computer.
# Results in /mnt/out for verify.py; the exit status is 0 when every step could run.
. /mnt/guest-lib.sh
find_disks
mount_all > $O/setup.txt 2>&1
failed=0
run() { # run NAME ARGS...: vigilon-diag ARGS > NAME.json, standard error in NAME.err
  name=$1; shift
  vigilon-diag "$@" > $O/$name.json 2> $O/$name.err || { echo "vigilon-diag $* failed: $(cat $O/$name.err)"; failed=1; }
}

say "inventory and summary status (pass-through)"
run disks disks
for n in $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$'); do run status-$n status $n; done
smartctl -a /dev/$OK > $O/smartctl-ok-after-status.txt 2>&1

say "the drive tool's exit status: smartctl's own, and Vigilon's reading of it (vigilon-diag watch)"
for n in $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$'); do run watch-$n watch $n; done
for d in $OK $BAD $N0 $N1; do
  node=/dev/$d
  smartctl --tolerance=permissive --smart=on -n standby -a $node > /dev/null 2>&1; echo "$node $?" >> $O/smartctl-exit.txt
done

say "standby: STANDBY IMMEDIATE to the healthy SATA disk, then the power mode and a scheduled reading"
smartctl -s standby,now /dev/$OK > $O/standby-set.txt 2>&1; echo "rc=$?" >> $O/standby-set.txt
smartctl -n standby -i /dev/$OK > $O/standby-check.txt 2>&1; echo "rc=$?" >> $O/standby-check.txt
ok_number=$(grep -A2 "\"/dev/$OK\"" $O/disks.json | grep -o '"number": [0-9]*' | grep -o '[0-9]*$')
run watch-standby watch $ok_number

say "attribute collection and the scheduled self-test (smartctl)"
run attributes check smart-attributes
run selftest check smart-selftest
smartctl -l selftest /dev/$OK > $O/smartctl-ok-selftest-log.txt 2>&1

say "the application's disk tools (driven by its window script, offscreen): a short self-test by hand, then each disk's last reading"
vigilon-defaults write welcome_assistant_finished -int 1
vigilon-defaults write welcome_window_opened -int 1
cat > /tmp/window-script.txt <<EOF
open disk-tools
answer Short self-test
click $OK self-test
wait-self-test 150
history 4 Short self-test
wait-readings 120
quit
EOF
mkdir -p /tmp/xdg-runtime && chmod 700 /tmp/xdg-runtime
XDG_RUNTIME_DIR=/tmp/xdg-runtime QT_QPA_PLATFORM=offscreen timeout 200 vigilon --window-script /tmp/window-script.txt \
  > $O/window-script.txt 2> $O/window-script.err
echo "rc=$?" >> $O/window-script.txt
vigilon-diag history "Short self-test" --kind 4 > $O/window-history.json 2> $O/window-history.err
smartctl -l selftest /dev/$OK > $O/smartctl-ok-selftest-log-after-window.txt 2>&1

say "I/O errors: reads of the bad sectors"
dd if=/dev/$BAD of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2>/dev/null
dd if=/dev/$N1 of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2>/dev/null
sleep 1
run ioerror check ioerror

say "RAID: healthy, then md0 failed by mdadm and md1 by the kernel after a write error"
run raid-healthy check raid
mdadm --fail /dev/md0 /dev/$RB 2>&1
offset=$(cat /sys/block/md1/md/dev-$RD/offset)
dd if=/dev/zero of=/dev/md1 bs=512 count=8 seek=$((40000 - offset)) oflag=direct 2>/dev/null
sync
i=0
until grep -A1 '^md1' /proc/mdstat | grep -q '\[U_\]\|\[_U\]'; do
  i=$((i + 1)); [ $i -gt 30 ] && { echo "md1 was never failed by the kernel"; break; }
  sleep 1
done
cat /proc/mdstat > $O/mdstat-degraded.txt
run raid-degraded check raid
exit $failed
