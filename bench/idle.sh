#!/usr/bin/env bash
# Idle cost of `vigilon --headless` on a simulated machine against smartd in the same run:
# wake-ups (voluntary plus involuntary context switches of every thread, from
# /proc/PID/task/*/status), CPU time (every thread, from /proc/PID/task/*/schedstat) and
# resident memory, each per idle hour with smartd's beside it.
#
#   bench/idle.sh [BUILD-DIR] [SECONDS] [DISKS]
#
# Both run for a warm-up of WARMUP seconds (default 150: Vigilon's first checks, its first
# attribute collection a minute after the start and its first self-test after two), then are
# watched for SECONDS (default 300). The checks' schedules are set long, so that no check falls due in the window:
# what is counted is the cost of waiting. smartd runs as `smartd -q never -i 1800 -d` with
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
"$root/bench/sim/disks.py" "$disks" "$home/machine.json"
defaults="$build/src/app/vigilon-defaults"
for key in smart_interval ioerror_interval raid_interval diskspace_interval; do
  "$defaults" write "$key" -int 1440 >/dev/null
done
"$defaults" write smart_interval_other -int 1440 >/dev/null

printf 'DEVICESCAN\n' >"$home/smartd.conf"
"$build/src/app/vigilon" --headless --simulate "$home/machine.json" --real-files >"$home/vigilon.out" 2>&1 & vigilon=$!; pids+=($vigilon)
smartd -q never -i 1800 -d -c "$home/smartd.conf" >"$home/smartd.out" 2>&1 & smartd=$!; pids+=($smartd)
sleep "${WARMUP:-150}"

# Sums over the threads alive now: context switches, nanoseconds on a CPU.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }'; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
threads() { ls /proc/"$1"/task | wc -l; }
# One line per thread: id, context switches, name.
per_thread() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null)" "$(cat "$t/comm" 2>/dev/null)"
  done
}
rss() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

per_thread $vigilon >"$home/threads0"
v_s0=$(switches $vigilon); v_c0=$(cpu_ns $vigilon)
d_s0=$(switches $smartd); d_c0=$(cpu_ns $smartd)
sleep "$window"
v_s1=$(switches $vigilon); v_c1=$(cpu_ns $vigilon)
d_s1=$(switches $smartd); d_c1=$(cpu_ns $smartd)
per_thread $vigilon >"$home/threads1"

awk -v w="$window" -v n="$disks" \
    -v vs=$((v_s1 - v_s0)) -v vc=$((v_c1 - v_c0)) -v vt="$(threads $vigilon)" -v vr="$(rss $vigilon)" \
    -v ds=$((d_s1 - d_s0)) -v dc=$((d_c1 - d_c0)) -v dt="$(threads $smartd)" -v dr="$(rss $smartd)" 'BEGIN {
  h = 3600 / w
  printf "idle for %d s, %d simulated disks, no check due\n", w, n
  printf "%-22s %14s %14s %12s %8s\n", "", "wake-ups/hour", "CPU s/hour", "RSS kB", "threads"
  printf "%-22s %14.0f %14.4f %12d %8d\n", "vigilon --headless", vs * h, vc * h / 1e9, vr, vt
  printf "%-22s %14.0f %14.4f %12d %8d\n", "smartd -i 1800", ds * h, dc * h / 1e9, dr, dt
  printf "%-22s %14s %14s %12.2f\n", "ratio", (ds ? sprintf("%.1f", vs / ds) : "-"), (dc ? sprintf("%.1f", vc / dc) : "-"), vr / dr
  printf "(counted in the window: vigilon %d switches, %.4f s; smartd %d switches, %.4f s)\n", vs, vc / 1e9, ds, dc / 1e9
}'
echo "vigilon's threads (wake-ups in the window; a thread that ended in it is missing):"
awk 'NR == FNR { before[$1] = $2; next } { printf "  %-8s %-20s %6d\n", $1, substr($0, index($0, $3)), $2 - before[$1] }' \
    "$home/threads0" "$home/threads1"
