#!/bin/bash
# The booted Debian system, as root (run by the image's vm-test.service once the boot is done): apt
# installs the package; the system service is enabled, changed with the README's command, shown
# I/O errors and stopped; alice (the active local session on tty1) and carol (an inactive one on
# tty2) run guest-system-session.sh in their sessions, bob (no session) runs vigilon-diag from here;
# then the service is upgraded while it runs, the package removed and purged. Everything the
# claims need goes to /mnt/host/out for verify.py; this script asserts nothing itself, and its exit
# status is 0 when every step could be run.
export LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
H=/mnt/host O=/mnt/host/out
mkdir -p $O
exec > >(tee $O/guest.log) 2>&1
now() { cut -d' ' -f1 /proc/uptime; }
say() { echo "GUEST $(now) $*"; }
# step NAME CMD...: CMD's output in NAME.txt, its exit status in NAME.rc.
step() { local name=$1; shift; "$@" > $O/$name.txt 2>&1; echo $? > $O/$name.rc; }
# wait_until SECONDS CMD...: runs CMD every second until it succeeds; 1 when time ran out.
wait_until() { local limit=$1 i=0; shift; until "$@"; do i=$((i + 1)); [ $i -ge $limit ] && return 1; sleep 1; done; }
failed=0
svc_log=/var/lib/vigilon/data/Vigilon/Vigilon.log
svc_defaults() { env XDG_CONFIG_HOME=/var/lib/vigilon/config vigilon-defaults "$@"; }
log_has_after() { tail -n +$(($2 + 1)) $svc_log 2>/dev/null | grep -q -- "$1"; }
main_pid() { systemctl show -p MainPID --value vigilon.service; }

say "booted; waiting for the system to settle"
step boot-state systemctl is-system-running --wait
systemctl --failed --no-pager --plain > $O/failed-units.txt 2>&1
disk() { lsblk -ndo NAME,SERIAL | awk -v s="$1" '$2 == s { print $1 }'; }
OK=$(disk OK0001) BAD=$(disk BAD0001) N0=$(disk NVME0001) N1=$(disk NVME0002)
printf 'OK %s\nBADSECT %s\nNVME0001 %s\nNVME0002 %s\n' "$OK" "$BAD" "$N0" "$N1" > $O/kernel-names.txt
cat $O/kernel-names.txt
findmnt -rn -o SOURCE,TARGET -t ext4 > $O/mounts.txt
loginctl list-sessions --no-legend > $O/sessions.txt 2>&1
for s in $(awk '{ print $1 }' $O/sessions.txt); do
  loginctl show-session "$s" -p Name -p Active -p Remote -p TTY -p Seat -p State >> $O/session-details.txt; echo >> $O/session-details.txt
done
old=$(sed -n 1p $H/versions) new=$(sed -n 2p $H/versions)
find / -xdev -iname '*vigilon*' ! -path '/mnt/*' 2>/dev/null | sort > $O/found-before-install.txt

say "apt installs the package"
cp $H/vigilon-old.deb /root/vigilon_${old}_amd64.deb
step apt-install env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /root/vigilon_${old}_amd64.deb
[ "$(cat $O/apt-install.rc)" = 0 ] || failed=1
{ systemctl is-enabled vigilon.service; systemctl is-active vigilon.service
  systemctl is-enabled vigilon-helper.service; systemctl is-active vigilon-helper.service; } > $O/units-after-install.txt 2>&1
# Every program of the package and every Qt plugin on the system finds its libraries.
for f in $(dpkg -L vigilon) /usr/lib/x86_64-linux-gnu/qt6/plugins/*/*.so; do
  [ -f "$f" ] && head -c 4 "$f" | grep -q ELF && ldd "$f" 2>&1 | grep 'not found' | sed "s|^|$f: |"
done > $O/ldd-missing.txt
dpkg -L vigilon > $O/package-files.txt

say "the system service"
step enable systemctl enable --now vigilon.service
wait_until 120 grep -q 'S.M.A.R.T. status check:' $svc_log
wait_until 60 grep -q 'I/O-Error check' $svc_log
pid=$(main_pid)
systemctl show vigilon.service -p ActiveState -p SubState -p NRestarts -p UnitFileState > $O/service-running.txt
grep -E '^(Uid|CapEff|CapBnd|CapAmb|NoNewPrivs|Seccomp):' /proc/$pid/status > $O/service-process.txt
awk '$5 == "/" || $5 == "/home" || $5 == "/tmp" || $5 == "/usr" { print $5, $6 }' /proc/$pid/mountinfo > $O/service-mounts.txt
systemd-analyze security vigilon.service --no-pager > $O/service-security.txt 2>&1
XDG_CONFIG_HOME=/var/lib/vigilon/config vigilon-diag baseline show > $O/service-baselines.json 2> $O/service-baselines.err
XDG_CONFIG_HOME=/var/lib/vigilon/config vigilon-diag disks > $O/service-disks.json 2> $O/service-disks.err

say "udevd's event of a disk reaches the service (a synthetic add of $OK)"
mark=$(wc -l < $svc_log)
step udev-trigger udevadm trigger --action=add --settle /dev/$OK
wait_until 30 log_has_after "/dev/$OK) appeared\|/dev/$OK appeared" $mark
sed -n "$((mark + 1)),\$p" $svc_log | grep -E 'appeared|device event' > $O/udev-disk-event.txt
# The service's uevent socket: its multicast group (2: udevd's, 1: the kernel's).
for inode in $(ls -l /proc/$pid/fd 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]/\1/p'); do
  awk -v i=$inode '$2 == 15 && $NF == i { print "groups", $4 }' /proc/net/netlink
done > $O/service-uevent-socket.txt

say "a setting written with the README's command: the I/O-error check every minute"
mark=$(wc -l < $svc_log)
echo $mark > $O/setting-at-line
step setting svc_defaults write ioerror_interval -int 1
# A changed interval starts a run at once; the one after it comes a minute later.
wait_until 60 log_has_after 'I/O-Error check' $mark
ran=$(wc -l < $svc_log)
echo $ran > $O/io-reads-at-line
say "reads of the bad sectors: kernel I/O errors in the journal"
dd if=/dev/$BAD of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2> $O/dd-bad.txt
dd if=/dev/$N1 of=/dev/null bs=512 skip=40000 count=8 iflag=direct 2> $O/dd-nvme.txt
journalctl -k --no-pager -o cat | grep -E "I/O error|critical medium error" > $O/kernel-io-errors.txt

say "alice, in the active session on tty1 (while the service waits for its next run)"
mkdir -p /run/vm
echo "exec bash $H/guest-system-session.sh active" > /run/vm/session-alice
wait_until 90 log_has_after 'I/O-Error check: ERROR' $ran
sed -n "$((ran + 1)),\$p" $svc_log | grep -A3 'I/O-Error check: ERROR' | head -n 12 > $O/service-io-errors.txt
svc_defaults read ioerror_interval > $O/setting-read.txt 2>&1
# The texts a notification is made of, as the service has them.
for key in smart_notification_text ioerror_notification_text raid_notification_text diskspace_notification_text \
           email_subject email_appendix; do
  echo "$key: $(svc_defaults read $key 2>&1)"
done > $O/service-texts.txt

say "the service stops"
step stop systemctl stop vigilon.service
systemctl show vigilon.service -p ActiveState -p Result -p ExecMainCode -p ExecMainStatus > $O/service-stopped.txt
cp $svc_log $O/service-Vigilon.log

wait_until 600 test -e /var/tmp/session-alice/done || say "alice's session did not finish"
say "carol, in the inactive session on tty2"
echo "exec bash $H/guest-system-session.sh inactive" > /run/vm/session-carol
wait_until 300 test -e /var/tmp/session-carol/done || say "carol's session did not finish"
say "bob, without a session"
mkdir -p /var/tmp/session-bob && chown bob /var/tmp/session-bob
runuser -u bob -- env HOME=/home/bob bash $H/guest-system-session.sh none
for user in alice carol bob; do cp -r /var/tmp/session-$user $O/ 2>/dev/null; done

say "the helper ends when idle"
helper_since=$(now)
wait_until 120 sh -c '! systemctl -q is-active vigilon-helper.service'
echo "$(systemctl is-active vigilon-helper.service) $helper_since $(now)" > $O/helper-idle.txt
journalctl -u vigilon-helper.service --no-pager -o short-monotonic > $O/helper-journal.txt
# No polkit rule of anyone's names Vigilon: the desktop user was allowed by the package's policy alone.
grep -rl -i vigilon /etc/polkit-1 /usr/share/polkit-1/rules.d > $O/polkit-rules.txt 2>&1

say "upgrade to $new with the service running"
step start systemctl start vigilon.service
wait_until 60 sh -c "[ \"\$(systemctl show -p SubState --value vigilon.service)\" = running ]"
echo "$(main_pid)" > $O/pid-before-upgrade
cp $H/vigilon-new.deb /root/vigilon_${new}_amd64.deb
step apt-upgrade env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /root/vigilon_${new}_amd64.deb
sleep 2
pid=$(main_pid)
{ dpkg-query -W -f='${Version}\n' vigilon; systemctl is-active vigilon.service; systemctl is-enabled vigilon.service
  echo "$pid"; readlink /proc/$pid/exe; } > $O/after-upgrade.txt 2>&1

say "apt remove, the service running"
systemctl -q is-active vigilon.service || systemctl start vigilon.service
wait_until 60 sh -c "[ \"\$(systemctl show -p SubState --value vigilon.service)\" = running ]"
pid=$(main_pid)
echo "$pid" > $O/pid-before-remove
step apt-remove env DEBIAN_FRONTEND=noninteractive apt-get remove -y vigilon
sleep 1
{ systemctl show vigilon.service -p LoadState -p ActiveState -p SubState
  kill -0 $pid 2>/dev/null && echo "process $pid is still running: $(readlink /proc/$pid/exe)"; } > $O/after-remove.txt 2>&1
ls -d /var/lib/vigilon > $O/state-after-remove.txt 2>&1

say "apt purge"
step apt-purge env DEBIAN_FRONTEND=noninteractive apt-get purge -y vigilon
ls -la /var/lib/vigilon > $O/state-after-purge.txt 2>&1
systemctl list-units --all --no-legend --plain 'vigilon*' > $O/units-after-purge.txt 2>&1
systemctl list-unit-files --no-legend 'vigilon*' >> $O/units-after-purge.txt 2>&1
# What is left with the package's name: the users' own files are theirs and stay; udev's links
# carry the emulated drives' model names.
rm -f /root/vigilon_*.deb
{ find / -xdev -iname '*vigilon*' ! -path '/home/*' ! -path '/var/tmp/session-*' 2>/dev/null
  find /run -iname '*vigilon*' ! -path '/run/user/*' ! -path '/run/udev/*' 2>/dev/null; } | sort -u > $O/found-after-purge.txt
ls -d /home/alice/.local/share/Vigilon /home/alice/.config/com.quorvex.Vigilon* > $O/alice-files-after-purge.txt 2>&1

journalctl -u vigilon.service --no-pager -o short-monotonic > $O/service-journal.txt
journalctl -b --no-pager -o short-monotonic > $O/journal.txt
say "done"
echo "GUEST-RC=$failed" > /dev/console
sync
systemctl poweroff --no-block
