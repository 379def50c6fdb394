#!/bin/sh
# Drives that fail on request: the fault layer (tests/vm/faults, preloaded in every program) makes
# the emulated drives fail in the ways real ones do, phase by phase, while smartd (Debian's,
# DEVICESCAN -a -n standby, every 10 s) and vigilon --headless (every minute) watch the same
# drives. Results in /mnt/out for verify.py (faults): both logs, the layer's own log, the metrics
# after each phase, and the phase times.
. /mnt/guest-lib.sh
find_disks
mount_all > $O/setup.txt 2>&1
LOG=$XDG_DATA_HOME/Vigilon/Vigilon.log
CONF=/run/vigilon-faults.conf
LAYER=/usr/lib/vigilon-faults/libvigilon-faults.so
METRICS=/root/metrics
NC0=${N0%n1} # the NVMe controller

# The drives' own answers, as the unit test of the layer has them recorded (a passed self-test
# first, so that the failed ones come after an entry of the drive's own).
smartctl -t short /dev/$RC > /dev/null 2>&1
sleep 2
mkdir -p $O/recorded
for d in $RC $NC0; do
  LD_PRELOAD=$LAYER VIGILON_FAULTS_RECORD=$O/recorded smartctl -a /dev/$d > $O/smartctl-own-$d.txt 2>&1
done

# From here on every program of the guest sees the drives through the layer.
echo $LAYER > /etc/ld.so.preload

# faults PHASE LINE...: adds lines to the layer's configuration (a later line for the same value
# wins), written whole and then moved in place so that no reader sees half of it; and when that was.
faults() {
  phase=$1; shift
  cp $CONF $CONF.new 2>/dev/null || : > $CONF.new
  for line in "$@"; do echo "$line" >> $CONF.new; done
  mv $CONF.new $CONF
  echo "$phase $(date +%s)" >> $O/phases.txt
  cp $CONF $O/faults-$phase.conf
  say "phase $phase: $(echo "$@")"
}

# The S.M.A.R.T. check's latest run end in the metrics export (0 before the first).
smart_run_end() {
  v=$(sed -n 's/^vigilon_check_last_run_timestamp_seconds{check="smart"} \([0-9]*\).*/\1/p' $METRICS/vigilon.prom 2>/dev/null | head -1)
  echo ${v:-0}
}

# Waits until a S.M.A.R.T. run of Vigilon that started after $1 (seconds since the epoch) has
# ended, then keeps the metrics as $2. smartd (every 10 s) has checked the disks meanwhile.
wait_for_run() {
  i=0
  while [ "$(smart_run_end)" -le "$1" ]; do
    i=$((i + 1)); [ $i -gt 150 ] && { echo "no S.M.A.R.T. run of Vigilon after $1 within 150 s"; break; }
    sleep 1
  done
  # The run's end is stamped after its first disk; the others follow. Done when no drive tool
  # runs and the log has been still for 3 s.
  last=; still=0; i=0
  while [ $still -lt 3 ] && [ $i -lt 60 ]; do
    size=$(wc -c < $LOG)
    if [ "$size" = "$last" ] && ! grep -qx smartctl /proc/[0-9]*/comm 2>/dev/null; then still=$((still + 1)); else still=0; fi
    last=$size; sleep 1; i=$((i + 1))
  done
  cp $METRICS/vigilon.prom $O/metrics-$2.prom 2>/dev/null
}

# The states the drives start in, before either program has seen them: the counters of a real
# disk's table at 0 (QEMU's has only 5 of them) and a real NVMe drive's spare; an error log with two
# errors; a pre-fail attribute failing now (normalized 30 at threshold 36) while the health passes.
faults start \
  "$OK attr 187 100 100 0" "$OK attr 197 100 100 0 0x0012" "$OK attr 198 100 100 0 0x0010" \
  "$NC0 spare 100 10" \
  "$RA errors 2" \
  "$BAD attr 5 30 30 400"

for key in smart_interval smart_interval_other; do vigilon-defaults write $key -int 1; done
for key in smart_selftest_enabled smart_attribute_enabled raid_enabled diskspace_enabled ioerror_enabled; do
  vigilon-defaults write $key -int 0
done
mkdir -p $METRICS
vigilon-defaults write metrics_textfile_folder -string $METRICS

mkdir -p /var/lib/smartmontools
printf 'DEVICESCAN -a -n standby\n' > /etc/smartd.conf
say "starting smartd and vigilon --headless"
smartd -n -q never -i 10 -c /etc/smartd.conf > $O/smartd.out 2>&1 &
smartd_pid=$!
vigilon --headless > $O/vigilon.out 2>&1 &
pid=$!
wait_for_run 0 start
# smartd checks every disk once at its start, then writes its state files.
i=0; until grep -q 'smartd.*state written' /var/log/messages || [ $i -gt 60 ]; do sleep 1; i=$((i + 1)); done

# Phase 1: growing counters, a failing health, a failed self-test, more logged errors, a
# pre-fail attribute failing now that was not, NVMe media errors and error log entries.
t=$(date +%s)
faults grow \
  "$OK attr 5 100 100 8" "$OK attr 187 100 100 3" "$OK attr 197 100 100 4" "$OK attr 198 100 100 2" \
  "$RB health failing" \
  "$RC selftest failed 1" \
  "$RA errors 5" \
  "$RD attr 5 30 30 400" \
  "$NC0 media 3" "$NC0 errors 3"
wait_for_run $t grow

# Phase 2: a second failed self-test, more reallocated sectors, the NVMe spare below threshold.
t=$(date +%s)
faults again \
  "$OK attr 5 100 100 16" \
  "$RC selftest failed 2" \
  "$NC0 spare 5 10" "$NC0 warning 0x01"
wait_for_run $t again

# Phase 3: nothing changes; what is told again now is told more than once per change.
t=$(date +%s)
echo "still $t" >> $O/phases.txt
wait_for_run $t still

say "what the drives answer now, through the layer"
for d in $OK $BAD $RA $RB $RC $RD $NC0 ${N1%n1}; do smartctl -a /dev/$d > $O/smartctl-end-$d.txt 2>&1; echo "$d $?" >> $O/smartctl-end-exit.txt; done

say "stopping vigilon and smartd"
kill -TERM $pid $smartd_pid
i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 20 ]; do sleep 1; i=$((i + 1)); done
wait $pid; echo $? > $O/vigilon.rc
rm -f /etc/ld.so.preload
cp $LOG $O/Vigilon.log
cp /var/log/messages $O/messages
cp /run/vigilon-faults.log $O/faults.log 2>/dev/null
exit 0
