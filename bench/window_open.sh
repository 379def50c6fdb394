#!/usr/bin/env bash
# Time from opening the main window to its first painted frame, and the memory it adds, on a
# virtual X server with a window manager.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VIGILON_BUILD:-$root/build}"
ninja -C "$build" window_open >/dev/null
display="${VIGILON_DISPLAY:-:59}"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb $wm 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5
home="$(mktemp -d)"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=xcb "$build/bench/window_open" "${1:-10}"
rm -rf "$home"
