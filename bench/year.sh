#!/usr/bin/env bash
# A simulated year of `vigilon --headless` on a machine of 8 simulated disks, with
# --time-scale: the history's size against its live data (after the daily purge), the backup's
# size, the resident memory over the year, and the time from the start to the first check with
# that history against an empty one.
#
#   bench/year.sh [BUILD-DIR] [SCALE] [DISKS]
#
# SCALE (default 50000) simulated seconds pass per real second: a year takes 365 * 86400 / SCALE
# real seconds (about 10.5 minutes). The machine may not keep up with every schedule at that
# pace; the number of check runs it did is printed beside the history's figures. Live data is
# what the database's pages hold (page_count - freelist_count pages). Memory (resident, and the
# anonymous part of it: the heap and the allocator's arenas) is read after the first simulated
# day, after 150 days and at the end. The history reaches its steady size once the purge
# erases entries (120 days by default), so SQLite's page cache, which grows with it up to its
# limit, is full by day 150: what grows after that is growth beyond the page cache.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
scale="${2:-50000}"
disks="${3:-8}"
home="$(mktemp -d)"
vigilon=
cleanup() { [ -z "$vigilon" ] || kill "$vigilon" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
"$root/bench/sim/disks.py" "$disks" "$home/machine.json"
real=()
"$build/src/app/vigilon" --help 2>&1 | grep -q -- --real-files && real=(--real-files)
log="$home/data/Vigilon/Vigilon.log"
db="$home/data/Vigilon/Vigilon.storedata2"
rss() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }
anon() { awk '/^RssAnon:/ { print $2 }' /proc/"$1"/status; }
checks() { local n; n=$(grep -c "S.M.A.R.T. status check: " "$log" 2>/dev/null) || true; echo "${n:-0}"; }

# Start to the first check's summary line, in ms, of a fresh process on this home.
first_check_ms() {
  local before start pid
  before=$(checks)
  start=$(date +%s%N)
  "$build/src/app/vigilon" --headless --simulate "$home/machine.json" "${real[@]}" >/dev/null 2>&1 & pid=$!
  for _ in $(seq 6000); do
    [ "$(checks)" -gt "$before" ] && break
    sleep 0.005
  done
  echo $(( ($(date +%s%N) - start) / 1000000 ))
  kill $pid; wait $pid 2>/dev/null || true
}

empty_ms=$(first_check_ms)
rm -rf "$home/data"

year=$((365 * 86400))
seconds=$(( year / scale ))
"$build/src/app/vigilon" --headless --simulate "$home/machine.json" "${real[@]}" --time-scale "$scale" >"$home/out" 2>&1 & vigilon=$!
started=$(date +%s)
# Sleeps until the simulated day $1 of the run.
until_day() { local at=$(( started + $1 * 86400 / scale + 1 )); while [ "$(date +%s)" -lt "$at" ]; do sleep 1; done; }
until_day 1
day_rss=$(rss $vigilon) day_anon=$(anon $vigilon)
until_day 150
mid_rss=$(rss $vigilon) mid_anon=$(anon $vigilon)
until_day 365
year_rss=$(rss $vigilon) year_anon=$(anon $vigilon)
kill $vigilon; wait $vigilon 2>/dev/null || true; vigilon=
runs=$(checks)

pages=$(sqlite3 "$db" "PRAGMA page_count")
free=$(sqlite3 "$db" "PRAGMA freelist_count")
page=$(sqlite3 "$db" "PRAGMA page_size")
rows=$(sqlite3 "$db" "SELECT count(*) FROM entry")
size=$(stat -c %s "$db")
bak=$(stat -c %s "$db.bak" 2>/dev/null || echo 0)
live=$(( (pages - free) * page ))
year_ms=$(first_check_ms)

awk -v s="$size" -v l="$live" -v b="$bak" -v r="$rows" -v n="$runs" -v d="$day_rss" -v y="$year_rss" \
    -v m="$mid_rss" -v da="$day_anon" -v ma="$mid_anon" -v ya="$year_anon" \
    -v e="$empty_ms" -v f="$year_ms" -v k="$disks" -v sc="$scale" 'BEGIN {
  printf "a simulated year, %d simulated disks, --time-scale %d (%d status runs, %d entries kept)\n", k, sc, n, r
  printf "%-34s %12s %12s %8s\n", "", "Vigilon", "reference", "ratio"
  printf "%-34s %12.2f %12.2f %8.2f   (reference: live data)\n", "history file, MB", s / 1e6, l / 1e6, s / l
  printf "%-34s %12.2f %12.2f %8.2f   (reference: live data)\n", "backup file, MB", b / 1e6, l / 1e6, b / l
  printf "%-34s %12d %12d %8.2f   (reference: after one day)\n", "resident memory, kB", y, d, y / d
  printf "%-34s %12d %12d %8.2f   (reference: after 150 days, page cache full)\n", "resident memory, kB", y, m, y / m
  printf "%-34s %12d %12d %8.2f   (reference: after 150 days; after one day: %d)\n", "  of it anonymous, kB", ya, ma, ya / ma, da
  printf "%-34s %12d %12d %8.2f   (reference: empty history)\n", "start to first check, ms", f, e, f / e
}'
