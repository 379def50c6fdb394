#!/usr/bin/env bash
# The history pane's plot of 100,000 values against a bare QChartView, and the log viewer on a
# 25 MiB log of Vigilon's own lines, on a virtual X server with a window manager.
# Usage: bench/plot_frame.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VIGILON_BUILD:-$root/build}"
ninja -C "$build" plot_frame >/dev/null
display="${VIGILON_DISPLAY:-:59}"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
home="$(mktemp -d)"
trap 'kill $xvfb $wm 2>/dev/null || true; rm -rf "$home"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=xcb
"$build/bench/plot_frame" plot "${1:-5}"
# 25 MiB of the lines a monitor writes: checks, a warning with a long text, a continuation line.
mkdir -p "$home/data/Vigilon"
python3 - "$home/data/Vigilon/Vigilon.log" <<'PY'
import sys
lines = [
    "Dec 15 18:58:03  Vigilon[25566] <Info>: S.M.A.R.T. status check: O.K. - All 3 disk(s) are verified\n",
    "Dec 15 18:58:04  Vigilon[25566] <Info>: I/O-Error check: O.K. - no new I/O errors in the system log\n",
    "Dec 15 18:58:05  Vigilon[25566] <Error>: Alert: Vigilon Disk Problem Notification (S.M.A.R.T. status check) - Vigilon has detected an error (status: 'FAILING') on the disk Macintosh HD (Boot Disk) when performing the S.M.A.R.T. status check!\n",
    "  continued: the drive tool ended with exit status 8\n",
    "Dec 15 18:58:06  Vigilon[25566] <Notice>: Disk-Space check: O.K. - 41.2 % free on /\n",
]
with open(sys.argv[1], "w") as f:
    size = 0
    while size < 25 * 1024 * 1024:
        for l in lines:
            f.write(l); size += len(l)
PY
"$build/bench/plot_frame" log
