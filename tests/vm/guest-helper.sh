#!/bin/sh
# Vigilon for a user without privileges: vigilon-diag as alice and as bob reaches the drives only
# through vigilon-helper, started by a real system bus and authorised by a real polkitd. No user
# here is in an active session, so the shipped defaults refuse both; a rule of this test allows
# alice to read. Results in /mnt/out for verify.py.
. /mnt/guest-lib.sh
find_disks
for d in $OK $N0 $N1; do
  mke2fs -q -L "vol-$d" /dev/$d >/dev/null 2>&1 && mkdir -p /media/$d && mount -t ext2 /dev/$d /media/$d || echo "mount $d failed"
done
[ -e /var/run ] || ln -s /run /var/run

say "system bus and polkit"
mkdir -p /run/dbus
dbus-daemon --system --fork --nosyslog > $O/bus.log 2>&1 || { echo "no system bus"; cat $O/bus.log; exit 1; }
/usr/lib/polkit-1/polkitd --no-debug > $O/polkitd.log 2>&1 &
i=0
until dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then
    echo "polkitd did not start"; cat $O/polkitd.log; ps; ls -l /run/dbus
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames
    exit 1
  fi
  sleep 0.2
done
cat > /etc/polkit-1/rules.d/50-vigilon-test.rules <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id == "com.quorvex.Vigilon.read-smart" && subject.user == "alice") return polkit.Result.YES;
});
RULE
sleep 1

failed=0
as() { # as USER NAME ARGS...: vigilon-diag ARGS as USER > NAME.json, standard error in NAME.err
  user=$1 name=$2; shift 2
  mkdir -p /home/$user && chown $user /home/$user
  su -s /bin/sh $user -c "cd /home/$user && HOME=/home/$user XDG_CONFIG_HOME=/home/$user/config XDG_DATA_HOME=/home/$user/data vigilon-diag $*" \
    > $O/$name.json 2> $O/$name.err || { echo "vigilon-diag $* as $user failed: $(cat $O/$name.err)"; failed=1; }
}

say "alice: allowed by the rule"
as alice disks disks
for n in $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$'); do as alice alice-status-$n status $n; done
pid=$(pidof vigilon-helper)
[ -n "$pid" ] && { grep -E '^(Uid|VmRSS|VmHWM)' /proc/$pid/status > $O/helper-memory.txt; }
as alice alice-attributes check smart-attributes
su -s /bin/sh alice -c "dbus-send --system --print-reply --dest=com.quorvex.Vigilon.Helper /com/quorvex/Vigilon/Helper \
  com.quorvex.Vigilon.Helper1.RunDriveTool string:/dev/$OK array:string:-a" > $O/alice-tool-a.txt 2>&1
smartctl -a /dev/$OK > $O/smartctl-ok-after.txt 2>&1

say "bob: refused"
for n in $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$'); do as bob bob-status-$n status $n; done
as bob bob-attributes check smart-attributes

say "alice may read, but not start a self-test"
su -s /bin/sh alice -c "dbus-send --system --print-reply --dest=com.quorvex.Vigilon.Helper /com/quorvex/Vigilon/Helper \
  com.quorvex.Vigilon.Helper1.RunDriveTool string:/dev/$OK array:string:-t,short" > $O/alice-selftest.txt 2>&1

say "the helper killed in the middle of a self-test start"
cat > /etc/polkit-1/rules.d/50-vigilon-test.rules <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("com.quorvex.Vigilon.") == 0 && subject.user == "alice") return polkit.Result.YES;
});
RULE
sleep 1
# A drive tool that hangs, so that the helper is surely in the middle of the call when it is killed.
mv /usr/sbin/smartctl /usr/sbin/smartctl.real
printf '#!/bin/sh\nexec sleep 600\n' > /usr/sbin/smartctl && chmod 755 /usr/sbin/smartctl
su -s /bin/sh alice -c "dbus-send --system --print-reply --reply-timeout=60000 --dest=com.quorvex.Vigilon.Helper \
  /com/quorvex/Vigilon/Helper com.quorvex.Vigilon.Helper1.RunDriveTool string:/dev/$N0 array:string:-t,long" > $O/killed.txt 2>&1 &
caller=$!
child_of() { grep -l "^PPid:[[:space:]]*$1\$" /proc/[0-9]*/status 2>/dev/null | head -1 | cut -d/ -f3; }
i=0; victim=; tool=
while [ $i -lt 400 ]; do
  victim=$(pidof vigilon-helper); [ -n "$victim" ] && tool=$(child_of $victim) && [ -n "$tool" ] && break
  i=$((i + 1)); sleep 0.02
done
kill -KILL $victim
wait $caller
sleep 1
{ echo "tool $tool"; [ -n "$tool" ] && kill -0 $tool 2>/dev/null && echo "the tool outlived the helper"; } > $O/killed-tool.txt
mv /usr/sbin/smartctl.real /usr/sbin/smartctl
as alice after-kill-status status $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$' | head -1)
smartctl -c /dev/$N0 > $O/smartctl-n0-after-kill.txt 2>&1

say "without polkit nothing is allowed"
kill $(pidof polkitd)
sleep 1
as alice nopolkit-status status $(grep -o '"number": [0-9]*' $O/disks.json | grep -o '[0-9]*$' | head -1)

say "the helper ends when idle"
start=$(cut -d' ' -f1 /proc/uptime)
i=0
while pidof vigilon-helper >/dev/null; do i=$((i + 1)); [ $i -gt 1200 ] && break; sleep 0.1; done
end=$(cut -d' ' -f1 /proc/uptime)
pidof vigilon-helper >/dev/null && echo "still running" > $O/helper-idle.txt || echo "ended $start $end" > $O/helper-idle.txt
cat $O/helper-idle.txt $O/helper-memory.txt
exit $failed
