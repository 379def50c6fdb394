#!/usr/bin/env bash
# Idle cost of `vigilon --headless` on a simulated machine against smartd in the same run:
# wake-ups (voluntary plus involuntary context switches of every thread, from
# /proc/PID/task/*/status), CPU time (every thread, from /proc/PID/task/*/schedstat) and
# resident memory, each per idle hour with smartd's beside it.
#
#   bench/idle.sh [BUILD-DIR] [SECONDS] [DISKS | machine]   (WARMUP=seconds in the environment)
#
# FOLLOW=0 in the environment turns following the kernel log and the disk events off
# (ioerror_follow_log, smart_follow_devices), to compare their idle cost with none.
#
# DISKS (default 8) simulated NVMe disks (KIND=ata in the environment: ATA disks, which also run
# the scheduled self-test to its end); "machine" watches this computer instead.
#
# Both run for a warm-up of WARMUP seconds (default 330: Vigilon's first checks, its first
# attribute collection a minute after the start, its first self-test after two and the history's
# first purge after five), then are watched for SECONDS (default 300). The checks' schedules are
# set long, so that no check falls due in the window: what is counted is the cost of waiting, and
# the checks' own schedules need no wake-up in it. smartd runs as `smartd -q never -i 1800 -d` with
# DEVICESCAN; it cannot read the simulated disks, so it watches the devices this machine has
# (often none in a container or VM): its idle wake-ups do not depend on the number of disks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
window="${2:-300}"
disks="${3:-8}"
home="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
# The simulated machine's run keeps its files in this temporary home (--real-files where the
# program has the option: it otherwise keeps them in a folder of their own).
where=(--simulate "$home/machine.json")
"$build/src/app/vigilon" --help 2>&1 | grep -q -- --real-files && where+=(--real-files)
if [ "$disks" = machine ]; then where=(); else "$root/bench/sim/disks.py" "$disks" "$home/machine.json" "${KIND:-nvme}"; fi
defaults="$build/src/app/vigilon-defaults"
for key in smart_interval ioerror_interval raid_interval diskspace_interval temperature_interval; do
  "$defaults" write "$key" -int 1440 >/dev/null
done
"$defaults" write smart_interval_other -int 1440 >/dev/null
if [ "${FOLLOW:-1}" = 0 ]; then
  "$defaults" write ioerror_follow_log -int 0 >/dev/null
  "$defaults" write smart_follow_devices -int 0 >/dev/null
fi

printf 'DEVICESCAN\n' >"$home/smartd.conf"
"$build/src/app/vigilon" --headless "${where[@]}" >"$home/vigilon.out" 2>&1 & vigilon=$!; pids+=($vigilon)
smartd -q never -i 1800 -d -c "$home/smartd.conf" >"$home/smartd.out" 2>&1 & smartd=$!; pids+=($smartd)
sleep "${WARMUP:-330}"

# One line per thread: id, context switches, nanoseconds on a CPU, name.
per_thread() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" \
      "$(awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null)" \
      "$(awk '{ print $1 }' "$t/schedstat" 2>/dev/null)" "$(cat "$t/comm" 2>/dev/null)"
  done
}
rss() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

per_thread $vigilon >"$home/v0"; per_thread $smartd >"$home/d0"
sleep "$window"
per_thread $vigilon >"$home/v1"; per_thread $smartd >"$home/d1"
vr=$(rss $vigilon); dr=$(rss $smartd)

# Per thread: what it did in the window (all of it for a thread that started in it). A thread
# that ended in the window is missing, with its last wake-up.
delta() { awk 'NR == FNR { s[$1] = $2; c[$1] = $3; next } { printf "%s %d %d %s\n", $1, $2 - s[$1], $3 - c[$1], substr($0, index($0, $4)) }' "$1" "$2"; }
delta "$home/v0" "$home/v1" >"$home/v"
delta "$home/d0" "$home/d1" >"$home/d"
read -r vs vc vt < <(awk '{ s += $2; c += $3; n++ } END { print s + 0, c + 0, n }' "$home/v")
read -r ds dc dt < <(awk '{ s += $2; c += $3; n++ } END { print s + 0, c + 0, n }' "$home/d")

awk -v w="$window" -v n="$disks" -v vs="$vs" -v vc="$vc" -v vt="$vt" -v vr="$vr" \
    -v ds="$ds" -v dc="$dc" -v dt="$dt" -v dr="$dr" 'BEGIN {
  h = 3600 / w
  printf "idle for %d s, %s, no check due\n", w, (n == "machine" ? "this machine" : n " simulated disks")
  printf "%-22s %14s %14s %12s %8s\n", "", "wake-ups/hour", "CPU s/hour", "RSS kB", "threads"
  printf "%-22s %14.0f %14.4f %12d %8d\n", "vigilon --headless", vs * h, vc * h / 1e9, vr, vt
  printf "%-22s %14.0f %14.4f %12d %8d\n", "smartd -i 1800", ds * h, dc * h / 1e9, dr, dt
  printf "%-22s %14s %14s %12.2f\n", "ratio", (ds ? sprintf("%.1f", vs / ds) : "-"), (dc ? sprintf("%.1f", vc / dc) : "-"), vr / dr
  printf "(counted in the window: vigilon %d wake-ups, %.4f s; smartd %d wake-ups, %.4f s)\n", vs, vc / 1e9, ds, dc / 1e9
}'
echo "vigilon's threads (wake-ups and CPU ms in the window):"
awk '{ printf "  %-8s %-20s %6d %8.2f\n", $1, substr($0, index($0, $4)), $2, $3 / 1e6 }' "$home/v"
