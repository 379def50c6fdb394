#!/usr/bin/env bash
# Idle memory of the tray application (the monitor inside, on a simulated machine) against a
# bare Qt tray application, in the same run on the same virtual X server with a tray host.
#
#   bench/tray_memory.sh [BUILD-DIR] [SECONDS]
#
# Both are started; once Vigilon's first attribute collection is saved (a minute after the
# start) and its first self-test has been started (two minutes), both are left alone for SECONDS
# more (default 60); then their resident set (VmRSS) and proportional set (Pss, shared libraries
# divided among their users) and the private part are read from /proc, and the difference is
# printed. The lines go to standard output only, so that one file may take both streams.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
wait="${2:-60}"
display=:58
home="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" DISPLAY=$display
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
Xvfb $display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
eval "$(dbus-launch --sh-syntax)"; pids+=("$DBUS_SESSION_BUS_PID")
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 & pids+=($!)
sleep 1
"$build/src/app/vigilon-defaults" write welcome_assistant_finished -int 1 >/dev/null
"$build/src/app/vigilon-defaults" write welcome_window_opened -int 1 >/dev/null
"$build/src/app/vigilon-defaults" write display_option -int 2 >/dev/null
"$build/src/app/vigilon" --simulate "$root/resources/sim/healthy-apfs.json" --real-files >/dev/null 2>&1 & vigilon=$!; pids+=($vigilon)
started=$(date +%s)
"$build/bench/bare_tray" "$root/resources/icons/iconset_menu_1_ok.svg" >/dev/null 2>&1 & bare=$!; pids+=($bare)
log="$XDG_DATA_HOME/Vigilon/Vigilon.log"
for _ in $(seq 3000); do
  grep -q "attribute check - saved attributes" "$log" 2>/dev/null && break
  sleep 0.1
done
left=$(( started + 130 - $(date +%s) ))
[ "$left" -le 0 ] || sleep "$left"
sleep "$wait"

field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/$3"; }
report() {
  local pid=$1 name=$2
  local rss pss private
  rss=$(field "$pid" VmRSS status)
  pss=$(field "$pid" Pss smaps_rollup)
  private=$(( $(field "$pid" Private_Clean smaps_rollup) + $(field "$pid" Private_Dirty smaps_rollup) ))
  printf '%-22s RSS %6d kB   Pss %6d kB   private %6d kB\n' "$name" "$rss" "$pss" "$private"
  figures="$rss $pss $private"
}
report $vigilon "vigilon (tray)"; read -r vr vp vv <<<"$figures"
report $bare "bare Qt tray"; read -r br bp bv <<<"$figures"
printf 'difference: RSS %d kB, Pss %d kB, private %d kB\n' $((vr - br)) $((vp - bp)) $((vv - bv))
