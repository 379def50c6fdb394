#!/usr/bin/env bash
# The I/O-error scan of a large system log against grep on the same file, in the same run.
#
#   bench/ioscan.sh [VIGILON_DIAG] [SIZE_LINES]
#
# Writes a synthetic syslog of SIZE_LINES ordinary lines (default ten million, about 1 GiB:
# kernel, systemd, cron, sshd and network lines, one in two hundred holding the word "error"
# without being a disk error) with a few hundred kernel I/O-error lines spread through it,
# into a temporary folder under /tmp that is deleted at the end. Then, with the file in the
# page cache, it runs each of
#
#   grep -c -F ': I/O error' FILE
#   vigilon-diag ioerrors --disks DISKS --dialect linux FILE
#
# three times under /usr/bin/time -v and reports the best wall time of each, their ratio, and
# the peak resident memory of each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
diag="${1:-$root/build/src/app/vigilon-diag}"
lines="${2:-10000000}"
[ -x "$diag" ] || { echo "ioscan.sh: no vigilon-diag at $diag (give its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "ioscan.sh: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }

work="$(mktemp -d /tmp/vigilon-ioscan-XXXXXX)"
trap 'rm -rf "$work"' EXIT
log="$work/syslog"

python3 - "$log" "$lines" <<'EOF'
import random, sys
path, count = sys.argv[1], int(sys.argv[2])
random.seed(7)
ordinary = [
    "kernel: [{t}] audit: type=1400 audit({t}:{n}): apparmor=\"DENIED\" operation=\"open\" profile=\"snap.firefox\" name=\"/proc/{n}/\"",
    "systemd[1]: Started session-{n}.scope - Session {n} of User tom.",
    "CRON[{n}]: (root) CMD (command -v debian-sa1 > /dev/null && debian-sa1 1 1)",
    "sshd[{n}]: Accepted publickey for tom from 192.168.1.{m} port {n} ssh2: ED25519 SHA256:abcdefghijk",
    "NetworkManager[702]: <info>  [{t}] dhcp4 (wlp2s0): state changed new lease, address=192.168.1.{m}",
    "kernel: [{t}] usb 1-{m}: new high-speed USB device number {n} using xhci_hcd",
    "systemd-logind[611]: New session {n} of user tom.",
    "rsyslogd: [origin software=\"rsyslogd\" swVersion=\"8.2302.0\"] rsyslogd was HUPed",
]
# Lines that hold " error" and are no disk error: the scan must look at them and let them go.
noisy = [
    "NetworkManager[702]: <warn>  [{t}] dhcp4 (wlp2s0): request timed out, error 110",
    "gnome-shell[1520]: JS error: TypeError: this._items[id] is undefined",
]
errors = [
    "kernel: [{t}] blk_update_request: I/O error, dev sdb, sector {n} op 0x0:(READ) flags 0x80700 phys_seg 1 prio class 0",
    "kernel: [{t}] print_req_error: I/O error, dev nvme0n1, sector {n} op 0x1:(WRITE) flags 0x800 phys_seg 1 prio class 2",
]
error_at = set(random.sample(range(count), 300))
months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
with open(path, "w", buffering=1 << 22) as out:
    batch = []
    for i in range(count):
        stamp = "%s %2d %02d:%02d:%02d host " % (months[(i // 900000) % 12], 1 + (i // 30000) % 28, (i // 3600) % 24, (i // 60) % 60, i % 60)
        if i in error_at:
            template = errors[i % 2]
        elif i % 200 == 0:
            template = noisy[(i // 200) % 2]
        else:
            template = ordinary[i % len(ordinary)]
        batch.append(stamp + template.format(t="%d.%06d" % (i // 1000, i % 1000000), n=i % 99991, m=i % 250) + "\n")
        if len(batch) == 100000:
            out.write("".join(batch))
            batch = []
    out.write("".join(batch))
    # The error lines that grep counts, for the report.
EOF

cat > "$work/disks.json" <<'EOF'
[{"DiskNumber": 0, "DiskName": "System", "Devices": ["nvme0n1"]},
 {"DiskNumber": 1, "DiskName": "Data", "Devices": ["sdb"]}]
EOF

size=$(stat -c %s "$log")
cat "$log" > /dev/null # into the page cache: both read the same cached file

measure() { # label, command...: best wall seconds and peak KiB over three runs
  local label="$1"; shift
  local best="" peak=0
  for _ in 1 2 3; do
    /usr/bin/time -v -o "$work/time" "$@" > "$work/out.$label"
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2, p, ":"); s=0; for (i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$wall; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
  done
  echo "$best $peak"
}

read -r grep_s grep_kib < <(measure grep grep -c -F ': I/O error' "$log")
read -r scan_s scan_kib < <(measure scan "$diag" ioerrors --disks "$work/disks.json" --dialect linux "$log")

found=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["total_error_count"])' "$work/out.scan")
echo "file:          $size bytes, $lines ordinary lines, 300 error lines"
echo "grep -c -F:    ${grep_s} s, peak ${grep_kib} KiB, counted $(cat "$work/out.grep")"
echo "ioerrors scan: ${scan_s} s, peak ${scan_kib} KiB, counted ${found}"
awk -v a="$scan_s" -v b="$grep_s" 'BEGIN{printf "ratio:         %.2f x grep\n", (b > 0 ? a / b : 0)}'
