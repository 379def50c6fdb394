#!/usr/bin/env bash
# Vigilon against a full disk, signals, a named pipe and a Latin-1 log line, on the simulated
# machine and the stand-in drive tool. Each claim is printed as "ok" or "FAILED"; the exit status
# is 0 when all held, 1 otherwise.
#
#   tests/robustness/run.sh [BUILD-DIR]
#
#   1. A full support folder (a small tmpfs, so only as root) with a damaged history database
#      keeps the good backup; once there is room again the history holds the backup's entries.
#   2. SIGHUP ends the monitor with status 0 and a "stopping" line.
#   3. SIGTERM while a drive tool runs (the attribute collection starts 60 s after the start, one
#      disk's tool never answers) ends with status 0 within seconds, the tool ended, the values
#      of the disk that answered saved, the temporary folder removed.
#   4. SIGTERM with a named pipe in place of Vigilon.log ends with status 0; the "stopping" line
#      reaches the settings' ring of recent messages.
#   5. A Latin-1 line before a kernel I/O error in a syslog file does not hide the error.
#   6. SIGTERM on a simulated machine whose disk is its own parent ends with status 0.
#
# About 90 seconds; part 1 is skipped (with the reason) without root or without tmpfs.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
vigilon="$build/src/app/vigilon"
diag="$build/src/app/vigilon-diag"
export VIGILON_SIM_DRIVE_TOOL="$build/tests/helpers/sim_smartctl"
work="$(mktemp -d)"
mounted=""
failures=0

cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

claim() { # claim CONDITION-STATUS TEXT
    if [ "$1" -eq 0 ]; then echo "  ok      $2"; else echo "  FAILED  $2"; failures=$((failures + 1)); fi
}

# A home of its own for one run: HOME, settings, support folder, temporary files.
new_home() {
    home="$work/$1"
    mkdir -p "$home/config" "$home/data/Vigilon" "$home/tmp"
}

start_vigilon() { # start_vigilon MACHINE
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TMPDIR="$home/tmp" \
        "$vigilon" --headless --simulate "$1" --real-files >"$home/stdout" 2>&1 &
    pid=$!
}

# Waits until the monitor has written its settings after the first runs (at most 20 s).
wait_running() {
    for _ in $(seq 200); do
        grep -q smart_count "$home/config/com.quorvex.Vigilon.plist" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Sends a signal and waits at most LIMIT seconds for the end; sets status (124: did not end).
stop_with() { # stop_with SIGNAL LIMIT
    kill "-$1" "$pid"
    for _ in $(seq $(($2 * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            return
        fi
        sleep 0.1
    done
    status=124
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

history_db() { # history_db PATH: SQL -> the answer, with python's sqlite3
    python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$@"
}

echo "1. a full support folder with a damaged history database"
if [ "$(id -u)" -ne 0 ]; then
    echo "  skipped: mounting a small tmpfs needs root"
else
    new_home full
    support="$home/data/Vigilon"
    if ! mount -t tmpfs -o size=2m vigilon-full "$support" 2>/dev/null; then
        echo "  skipped: tmpfs cannot be mounted here"
    else
        mounted="$support"
        db="$support/Vigilon.storedata2"
        python3 - "$db" <<'EOF'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
now = int(time.time() * 1000)   # recent entries: the purge at the start keeps them
db.executescript("""
CREATE TABLE entry(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL, value REAL NOT NULL, time INTEGER NOT NULL);
CREATE INDEX entry_kind_name_time ON entry(kind, name, time);
PRAGMA application_id = 1449748332;
PRAGMA user_version = 1;
""")
db.executemany("INSERT INTO entry(kind, name, value, time) VALUES(6, ?, ?, ?)",
               [("disk0: Attribute_%d" % (i % 30), float(i), now - i * 60000) for i in range(900)])
db.commit()
EOF
        cp "$db" "$db.bak"
        truncate -s 8192 "$db"   # damaged: its pages cut off
        dd if=/dev/zero of="$support/filler" bs=4k 2>/dev/null # the disk is full now
        start_vigilon "$root/resources/sim/healthy-apfs.json"
        wait_running
        sleep 1
        stop_with TERM 20
        claim "$status" "the monitor on the full disk ends with status 0 (status $status)"
        [ "$(history_db "$db.bak" 'SELECT count(*) FROM entry')" = 900 ]
        claim $? "the backup is kept with its 900 entries"
        grep -q "could not be put in place of the damaged database" "$home/config/com.quorvex.Vigilon.plist"
        claim $? "an Error line says the backup is kept and used read-only"
        ! grep -q "starting from scratch" "$home/config/com.quorvex.Vigilon.plist"
        claim $? "no start from scratch"
        rm -f "$support/filler"   # room again
        start_vigilon "$root/resources/sim/healthy-apfs.json"
        sleep 3                   # its settings are there from the first run: give it time to open the history
        stop_with TERM 20
        claim "$status" "the next run, with room, ends with status 0 (status $status)"
        entries="$(history_db "$db" 'SELECT count(*) FROM entry WHERE kind = 6')"
        [ "$entries" = 900 ]
        claim $? "the history holds the backup's 900 entries again ($entries)"
        umount "$support" && mounted=""
    fi
fi

echo "2. SIGHUP (a closed terminal)"
new_home hup
start_vigilon "$root/resources/sim/healthy-apfs.json"
wait_running
stop_with HUP 20
claim "$status" "status 0 (status $status)"
grep -q "<Notice>: Vigilon stopping (SIGHUP)" "$home/data/Vigilon/Vigilon.log"
claim $? "the log's \"stopping\" line names SIGHUP"
[ -z "$(ls -A "$home/tmp")" ]
claim $? "the simulated machine's temporary folder is removed"

echo "3. SIGTERM while a drive tool runs"
new_home check
python3 - "$root/resources/sim/healthy-apfs.json" "$home/machine.json" <<'EOF'
import json, os, sys
machine = json.load(open(sys.argv[1]))
base = os.path.dirname(sys.argv[1])
for answer in machine["drive_tool"]["answers"]:
    if "output_file" in answer:
        answer["output_file"] = os.path.join(base, answer["output_file"])
    if answer["device"] == "disk2" and answer["arguments"] == ["-a"]:
        answer["sleep_seconds"] = 3600   # this disk's tool does not end
json.dump(machine, open(sys.argv[2], "w"))
EOF
start_vigilon "$home/machine.json"
wait_running
tool=""
for _ in $(seq 900); do # the attribute collection starts 60 s after the start
    tool="$(pgrep -P "$pid" sim_smartctl)" && break
    sleep 0.1
done
[ -n "$tool" ]
claim $? "the drive tool runs for the attribute collection"
sleep 1
stop_with TERM 15
claim "$status" "status 0 within 15 s (status $status)"
grep -q "<Notice>: Vigilon stopping (SIGTERM)" "$home/data/Vigilon/Vigilon.log"
claim $? "the log's \"stopping\" line names SIGTERM"
! { [ -n "$tool" ] && kill -0 "$tool" 2>/dev/null; }
claim $? "the drive tool was ended"
! grep -E "Timers cannot be stopped|No machine was chosen" "$home/stdout"
claim $? "no complaint of Qt or of the platform on the way out"
saved="$(history_db "$home/data/Vigilon/Vigilon.storedata2" "SELECT count(*) FROM entry WHERE kind = 5")"
[ "${saved:-0}" -gt 0 ]
claim $? "the attribute values measured before the stop are saved ($saved)"
[ -z "$(ls -A "$home/tmp")" ]
claim $? "the simulated machine's temporary folder is removed"

echo "4. SIGTERM with a named pipe as the log"
new_home pipe
mkfifo "$home/data/Vigilon/Vigilon.log"
start_vigilon "$root/resources/sim/healthy-apfs.json"
wait_running
claim $? "the monitor runs (its settings are written)"
stop_with TERM 20
claim "$status" "status 0 (status $status)"
grep -q "Vigilon stopping (SIGTERM)" "$home/config/com.quorvex.Vigilon.plist"
claim $? "the \"stopping\" line is in the settings' ring of recent messages"
grep -q "it is not a regular file but a named pipe" "$home/config/com.quorvex.Vigilon.plist"
claim $? "the refusal of the pipe says why"

echo "5. a Latin-1 line before a kernel I/O error"
printf 'Jan  1 00:00:01 host cupsd[812]: Imprimante \xab bureau \xbb pr\xeate\nJan  1 00:00:02 host kernel: blk_update_request: I/O error, dev sdb, sector 2048 op 0x0:(READ)\n' >"$work/syslog"
echo '[{"DiskNumber": 1, "DiskName": "Data", "Devices": ["sdb"]}]' >"$work/disks.json"
result="$("$diag" ioerrors --disks "$work/disks.json" "$work/syslog")"
python3 -c 'import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if r["total_error_count"] == 1 and r["invalid_utf8_replaced"] else 1)' "$result"
claim $? "vigilon-diag ioerrors counts the error (and says bytes were replaced)"

echo "6. SIGTERM on a simulated machine whose disk is its own parent"
new_home cycle
python3 - "$root/resources/sim/healthy-apfs.json" "$home/machine.json" <<'EOF'
import json, os, sys
machine = json.load(open(sys.argv[1]))
base = os.path.dirname(sys.argv[1])
for answer in machine["drive_tool"]["answers"]:
    if "output_file" in answer:
        answer["output_file"] = os.path.join(base, answer["output_file"])
for entry in machine["device_tree"]:
    if entry["id"] == "disk0":
        entry["parents"] = ["disk0"]
json.dump(machine, open(sys.argv[2], "w"))
EOF
start_vigilon "$home/machine.json"
wait_running
stop_with TERM 20
claim "$status" "status 0 (status $status)"
grep -q "round in a cycle" "$home/data/Vigilon/Vigilon.log"
claim $? "an Error line names the cycle"
grep -q "<Notice>: Vigilon stopping (SIGTERM)" "$home/data/Vigilon/Vigilon.log"
claim $? "the log's \"stopping\" line names SIGTERM"

if [ "$failures" -eq 0 ]; then echo "all claims hold"; exit 0; fi
echo "$failures claim(s) failed"
exit 1
