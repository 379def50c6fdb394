#!/bin/bash
# A user of the booted system, without privileges: every use of the drives goes through
# vigilon-helper, which asks polkit. MODE: active (alice, in the active local session on tty1: the
# status, the monitor's status runs with their watch, the attributes, a self-test from the disk tools
# and a simulated machine), inactive (carol, in the inactive session on tty2) or none (bob, no
# session at all): both of these only try the status and the attributes. Results in
# /var/tmp/session-USER; "done" there when finished.
# Usage: guest-system-session.sh active|inactive|none
mode=$1
export LANG=C.UTF-8
O=/var/tmp/session-$(id -un)
mkdir -p $O && cd "$HOME" || exit 1
exec > $O/session.log 2>&1
echo "$mode session ${XDG_SESSION_ID:-none} on $(tty)"
[ -n "${XDG_SESSION_ID:-}" ] && loginctl show-session "$XDG_SESSION_ID" -p Active -p Remote -p Class -p TTY > $O/session.txt
numbers() { grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$'; }
number_of() { grep -A2 "\"/dev/$1\"" $O/disks.json | grep -o '"number": [0-9]*' | grep -o '[0-9]*$'; }
kernel() { awk -v i="$1" '$1 == i { print $2 }' /mnt/host/out/kernel-names.txt; }

vigilon-diag disks > $O/disks.json 2> $O/disks.err
for n in $(numbers); do vigilon-diag status $n > $O/status-$n.json 2> $O/status-$n.err; done
vigilon-diag check smart-attributes > $O/attributes.json 2> $O/attributes.err
if [ "$mode" != active ]; then touch $O/done; exit 0; fi

log=$HOME/.local/share/Vigilon/Vigilon.log
# The monitor's own status runs (the drive tool's standby-sparing reading) until the first is done.
vigilon --headless > $O/headless.out 2>&1 &
pid=$!
i=0
until grep -q 'S.M.A.R.T. status check:' $log 2>/dev/null || [ $i -ge 120 ]; do sleep 1; i=$((i + 1)); done
sleep 2
kill -TERM $pid; wait $pid; echo $? > $O/headless.rc
cp $log $O/headless-Vigilon.log
for n in $(numbers); do vigilon-diag watch $n > $O/watch-$n.json 2> $O/watch-$n.err; done
vigilon-diag baseline show > $O/baselines.json 2> $O/baselines.err

# A short self-test by hand from the disk tools, through the window script.
vigilon-defaults write welcome_assistant_finished -int 1
vigilon-defaults write welcome_window_opened -int 1
cat > $O/steps <<STEPS
open disk-tools
answer Short self-test
click $(kernel OK) self-test
wait-self-test 150
history 4 Short self-test
wait-readings 120
quit
STEPS
QT_QPA_PLATFORM=offscreen timeout -k 5 240 vigilon --window-script $O/steps > $O/window-script.txt 2> $O/window-script.err
echo "rc=$?" >> $O/window-script.txt

# A simulated machine from the package leaves the user's own files as they were.
(cd "$HOME" && find .local/share/Vigilon .config -type f -print0 | xargs -0 sha256sum) > $O/own-files.sha256
sim=$(ls /usr/share/vigilon/sim/*.json 2>/dev/null | head -1)
echo "${sim:-none}" > $O/simulate-machine.txt
if [ -n "$sim" ]; then
  vigilon --headless --simulate "$sim" --time-scale 600 > $O/simulate.out 2>&1 &
  pid=$!
  sleep 15
  kill -TERM $pid; wait $pid; echo $? > $O/simulate.rc
fi
(cd "$HOME" && sha256sum -c $O/own-files.sha256) > $O/own-files-after-simulate.txt 2>&1
touch $O/done
