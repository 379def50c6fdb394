#!/usr/bin/env bash
# The installed helper end to end, on this machine: a real system bus (started here when none
# runs) activates vigilon-helper on demand, a real polkitd decides, and an unprivileged user's
# vigilon-diag reads the disks through it. Both answers: refused for a user outside any active
# session, allowed once a polkit rule grants that user the action. Also: the self-test action
# stays refused by the read rule, injected arguments are refused on the bus, a helper killed in
# the middle of a call leaves an error and the next call starts a new one, and the helper ends
# by itself when idle. (A machine without polkit is tried in the VM, tests/vm/guest-helper.sh:
# here the bus would start polkitd again on demand.) Prints the helper's resident memory and how
# long it stayed after its last call.
# Needs root and the installed package (tests/dist/package_test.sh runs it).
set -uo pipefail
fail() { echo "helper: FAILED: $*"; cleanup; exit 1; }
[ "$(id -u)" = 0 ] || { echo "helper: skipped: needs root"; exit 0; }
[ -x /usr/libexec/vigilon/vigilon-helper ] || { echo "helper: skipped: the package is not installed"; exit 0; }
work=$(mktemp -d) && chmod 755 "$work"
rule=/etc/polkit-1/rules.d/50-vigilon-e2e.rules
bus_pid= polkit_pid=
helper_pid() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:com.quorvex.Vigilon.Helper 2>/dev/null | awk '/uint32/{print $2}'
}
cleanup() {
  rm -f "$rule"
  local pid; pid=$(helper_pid); [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$polkit_pid" ] && kill "$polkit_pid" 2>/dev/null
  # polkitd started by the bus itself, when the test's own was gone
  local again; again=$(dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.PolicyKit1 2>/dev/null | awk '/uint32/{print $2}')
  [ -n "$bus_pid" ] && [ -n "$again" ] && kill "$again" 2>/dev/null
  [ -n "$bus_pid" ] && { kill "$bus_pid" 2>/dev/null; rm -f /run/dbus/system_bus_socket; }
  rm -rf "$work"
}
trap cleanup EXIT

start_polkit() {
  /usr/lib/polkit-1/polkitd --no-debug > "$work/polkitd.log" 2>&1 & polkit_pid=$!
  for _ in $(seq 100); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  cat "$work/polkitd.log"; fail "polkitd did not start"
}

if [ ! -S /run/dbus/system_bus_socket ]; then
  mkdir -p /run/dbus
  dbus-daemon --system --nofork --nopidfile --nosyslog > "$work/bus.log" 2>&1 & bus_pid=$!
  for _ in $(seq 50); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
  [ -S /run/dbus/system_bus_socket ] || { cat "$work/bus.log"; fail "the system bus did not start"; }
else
  dbus-send --system --type=method_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ReloadConfig
fi
if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
     string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; then
  start_polkit
fi

# The user: nobody, in no session. Its own home for the diagnosis tool.
home=$work/home; mkdir -p "$home"; chown nobody "$home"
as_user() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" LANG=C.UTF-8 "$@"
}
call() { # call METHOD ARGS...: the helper through dbus-send, as nobody
  local method=$1; shift
  as_user dbus-send --system --print-reply --reply-timeout=60000 --dest=com.quorvex.Vigilon.Helper /com/quorvex/Vigilon/Helper \
    "com.quorvex.Vigilon.Helper1.$method" "$@" 2>&1
}
disk=$(as_user vigilon-diag disks | python3 -c 'import json,sys; d=json.load(sys.stdin)["disks"]; print(d[0]["number"] if d else "")')
[ -n "$disk" ] || fail "vigilon-diag disks lists no disk"
device=$(as_user vigilon-diag disks | python3 -c "import json,sys; print([d['device_path'] for d in json.load(sys.stdin)['disks'] if d['number']==$disk][0])")
echo "helper: disk $disk is $device"
# A container may keep even root from its disks: then the allowed calls end at the device.
if python3 -c "import os, sys; os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)" "$device" 2>/dev/null; then reachable=1; else
  reachable=0; echo "helper: root itself cannot open $device here: the allowed calls stop at the device"
fi

echo "== helper: refused (no active session, no rule)"
as_user vigilon-diag status "$disk" > "$work/status.json" 2> "$work/status.err"
grep -q '"meaning": "unknown"' "$work/status.json" || fail "status without access: $(cat "$work/status.json")"
grep -q 'polkit does not allow' "$work/status.err" || { cat "$work/status.err"; fail "no log line saying access was refused"; }
[ "$(grep -c 'polkit does not allow' "$work/status.err")" = 1 ] || fail "the refusal was logged more than once"
grep -q 'rules.d' "$work/status.err" || fail "the log line does not say how to grant access"
cat "$work/status.err"

echo "== helper: allowed by a polkit rule for reading"
cat > "$rule" <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id == "com.quorvex.Vigilon.read-smart" && subject.user == "nobody") return polkit.Result.YES;
});
RULE
sleep 1 # polkitd reloads its rules when the folder changes
allowed=0
for _ in $(seq 20); do
  call SmartStatus string:"$device" | grep -q NotAuthorized || { allowed=1; break; }
  sleep 0.5
done
[ $allowed = 1 ] || fail "the rule was not applied"
as_user vigilon-diag status "$disk" > "$work/status.json" 2> "$work/status.err" || fail "vigilon-diag status"
grep -q 'polkit does not allow' "$work/status.err" && { cat "$work/status.err"; fail "allowed, yet a refusal was logged"; }
cat "$work/status.json" "$work/status.err"
as_user vigilon-diag check smart-attributes > "$work/attributes.json" 2> "$work/attributes.err" || fail "vigilon-diag check smart-attributes"
grep -q 'polkit does not allow' "$work/attributes.err" && fail "the attribute run was refused"
out=$(call RunDriveTool string:"$device" array:string:-a)
if [ $reachable = 1 ]; then
  grep -q 'boolean true' <<<"$out" && grep -q '73 6d 61 72 74 63 74 6c' <<<"$out" || fail "smartctl -a through the helper: $out"
else
  grep -q 'Error.Failed.*cannot open' <<<"$out" || fail "smartctl -a through the helper: $out"
fi
echo "smartctl -a through the helper: $(grep -o 'Error[^ ]*\|boolean true' <<<"$out" | head -1)"
pid=$(helper_pid)
[ -n "$pid" ] || fail "the helper is not running after the calls"
[ "$(stat -c %U /proc/$pid)" = root ] || fail "the helper does not run as root"
rss=$(awk '/^VmRSS/{print $2}' /proc/$pid/status); hwm=$(awk '/^VmHWM/{print $2}' /proc/$pid/status)
echo "helper: resident memory ${rss} kB (peak ${hwm} kB)"
grep -q "^-dsat\|-d scsi\|-d nvme\|-d sat" "$work/bus.log" 2>/dev/null || true

echo "== helper: what the read rule does not give"
out=$(call RunDriveTool string:"$device" array:string:-t,short); grep -q 'Error.NotAuthorized' <<<"$out" || fail "self-test start: $out"
out=$(call RunDriveTool string:"$device" array:string:--device=sat,-a); grep -q 'Error.Refused' <<<"$out" || fail "--device=: $out"
out=$(call RunDriveTool string:"$device" array:string:-d,sat,-a); grep -q 'Error.Refused' <<<"$out" || fail "-d: $out"
out=$(call RunDriveTool string:/tmp/x array:string:-a); grep -q 'Error.Refused' <<<"$out" || fail "/tmp: $out"
out=$(call SmartStatus string:"$device"1); grep -q 'Error.Refused' <<<"$out" || fail "a partition: $out"
echo "refused as expected"

echo "== helper: killed in the middle of a self-test start"
cat > "$rule" <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("com.quorvex.Vigilon.") == 0 && subject.user == "nobody") return polkit.Result.YES;
});
RULE
sleep 1
answered='boolean true'
if [ $reachable = 1 ]; then
  call RunDriveTool string:"$device" array:string:-t,short > "$work/killed.out" & caller=$!
  victim=$(helper_pid)
  for _ in $(seq 50); do [ -n "$(pgrep -P "$victim")" ] && break; sleep 0.05; done
  tool=$(pgrep -P "$victim")
  kill -KILL "$victim"
  wait $caller
  grep -q 'Error' "$work/killed.out" || fail "the caller of a killed helper got no error: $(cat "$work/killed.out")"
  sleep 0.5
  [ -n "$tool" ] && kill -0 "$tool" 2>/dev/null && fail "smartctl outlived the helper"
  echo "the caller got: $(grep -o 'Error[^ ]*' "$work/killed.out" | head -1)"
else
  # No drive to start a test on: the helper is killed between calls instead.
  kill -KILL "$(helper_pid)"
  answered='Error.Failed'
fi
out=$(call RunDriveTool string:"$device" array:string:-c); grep -q "$answered" <<<"$out" || fail "no new helper after the kill: $out"
echo "the next call started a new helper"

echo "== helper: ends when idle"
last=$(date +%s.%N)
idle=$(helper_pid)
for _ in $(seq 1200); do kill -0 "$idle" 2>/dev/null || break; sleep 0.1; done
kill -0 "$idle" 2>/dev/null && fail "the helper did not end when idle"
echo "helper: ended $(python3 -c "import time; print(round(time.time() - $last, 1))") s after its last call"

echo "helper: passed"
