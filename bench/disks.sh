#!/usr/bin/env bash
# Cost per disk on simulated machines of 1, 8, 64 and 256 healthy NVMe disks: the status run at
# the start, the first attribute collection (every name is new: the history's name lists grow)
# and a later one (every name known), as CPU time of every thread of the monitor and of the
# drive tool it starts, per disk; and the resident memory after them.
#
#   bench/disks.sh [BUILD-DIR] [DISKS...]      (KIND=ata for ATA disks, default nvme)
#
# The monitor runs with --time-scale 30 and the attributes recorded every hour, so that the
# first collection comes 2 s after the start and the next one two minutes later; the other
# checks are set far apart. The reference is the drive tool's own cost on the same machine: the
# simulated `smartctl -a` (one process per disk) measured by itself, the floor of any monitor
# that starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 8 64 256)
home="$(mktemp -d)"
vigilon=
cleanup() { [ -z "$vigilon" ] || kill "$vigilon" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
# CPU of the children the process waited for (cutime + cstime), in ns.
children_ns() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d\n", ($14 + $15) * 1e9 / hz }' /proc/"$1"/stat; }
total_ns() { echo $(( $(cpu_ns "$1") + $(children_ns "$1") )); }
saved_lines() { local n; n=$(grep -c "attribute check - saved attributes" "$1" 2>/dev/null) || true; echo "${n:-0}"; }
# The run keeps its files in the temporary home (--real-files where the program has the option).
real=()
"$build/src/app/vigilon" --help 2>&1 | grep -q -- --real-files && real=(--real-files)
# Waits until the log has N "saved attributes" lines, then one more second for the save.
wait_saved() {
  local log=$1 n=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    [ "$(saved_lines "$log")" -ge "$n" ] && { sleep 1; return 0; }
    sleep 0.1
  done
  echo "no attribute collection $n within $limit s" >&2; return 1
}

printf '%-6s %12s %14s %14s %14s %10s %10s\n' disks "status run" "1st collect." "later collect." "smartctl -a" "1st/later" "RSS kB"
printf '%-6s %12s %14s %14s %14s\n' "" "ms/disk" "ms/disk" "ms/disk" "ms/disk"
for n in "${sizes[@]}"; do
  run="$home/$n"; mkdir -p "$run"
  export HOME="$run" XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data"
  "$root/bench/sim/disks.py" "$n" "$run/machine.json" "${KIND:-nvme}"
  for key in ioerror_interval raid_interval diskspace_interval smart_interval smart_interval_other; do
    "$build/src/app/vigilon-defaults" write "$key" -int 1440 >/dev/null
  done
  "$build/src/app/vigilon-defaults" write smart_attribute_interval -int 1 >/dev/null
  "$build/src/app/vigilon-defaults" write smart_selftest_enabled -int 0 >/dev/null
  log="$run/data/Vigilon/Vigilon.log"
  "$build/src/app/vigilon" --headless --simulate "$run/machine.json" "${real[@]}" --time-scale 30 >"$run/out" 2>&1 & vigilon=$!
  # The status run at the start ends with the summary line; its cost is all the CPU up to then.
  for _ in $(seq 3000); do grep -q "S.M.A.R.T. status check: " "$log" 2>/dev/null && break; sleep 0.01; done
  status=$(total_ns $vigilon)
  wait_saved "$log" 1 600
  first=$(( $(total_ns $vigilon) - status ))
  sleep 100
  before=$(total_ns $vigilon)
  wait_saved "$log" 2 600
  later=$(( $(total_ns $vigilon) - before ))
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/$vigilon/status)
  kill $vigilon; wait $vigilon 2>/dev/null || true; vigilon=

  # The simulated drive tool alone, as the monitor starts it, once per disk.
  healthy="$root/resources/sim/outputs/$([ "${KIND:-nvme}" = ata ] && echo ata || echo nvme)-healthy-a.txt"
  printf '*\t-a\t0\t0\t0\t%s\n' "$healthy" >"$run/table"
  tool_ns=$(python3 - "$build/tests/helpers/sim_smartctl" "$run/table" "$n" <<'PY'
import resource, subprocess, sys
tool, table, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for d in range(n):
    subprocess.run([tool, "--tolerance=permissive", "--drivedb=" + table, "--smart=on", "-a", f"disk{d}"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(int((u.ru_utime + u.ru_stime) * 1e9))
PY
)
  awk -v n="$n" -v s="$status" -v f="$first" -v l="$later" -v t="$tool_ns" -v r="$rss" 'BEGIN {
    printf "%-6d %12.2f %14.2f %14.2f %14.2f %10.1f %10d\n", n, s / n / 1e6, f / n / 1e6, l / n / 1e6, t / n / 1e6, (l ? f / l : 0), r
  }'
done
