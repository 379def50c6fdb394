#!/usr/bin/env bash
# The S.M.A.R.T. check's cost per drive on the VM rig's emulated drives (tests/vm: QEMU under
# software emulation, Debian's kernel, SATA disks on AHCI and NVMe disks), beside the drive tool
# alone and beside smartd, in one boot:
#   - per drive, each mounted alone, REPS times after a warm-up: wall and CPU (the children's
#     included) of `smartctl -H`, of `smartctl -a`, of the check's status run for that drive and
#     of its attribute collection (bench/drives/drive_runs: the monitor's own check object in one
#     process, so its start-up is not counted); once with smartctl's built-in drive database
#     alone (the guest as tests/vm has it), once with the database file that an installed
#     smartmontools reads at every start (/var/lib/smartmontools/drivedb/drivedb.h);
#   - the system calls of one status run of all drives (strace -f, the drive tool's included)
#     against smartd's: one `smartd -q onecheck` (its start included) and its own poll every 10 s
#     (`-q never -i 10`, strace attached for three polls), and smartd's CPU per poll.
#
#   bench/vm_drives.sh [BUILD-DIR] [REPS]     (default: build, 10; PARTS=1: also where a run's time goes)
#
# Needs root (QEMU, the guest kernel; tests/vm/prepare.sh) and a built drive_runs. Results and
# the guest's console in BUILD-DIR/vm-bench/drives/. Cache: $VIGILON_VM_CACHE as for tests/vm.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
reps="${2:-10}"
. "$root/tests/vm/lib.sh"
[ "$(id -u)" = 0 ] || { echo "vm_drives: needs root (QEMU and the guest kernel)" >&2; exit 1; }
[ -x "$build/bench/drive_runs" ] || { echo "vm_drives: $build/bench/drive_runs is not built (ninja -C $build drive_runs)" >&2; exit 1; }
"$root/scripts/install-deps" --vm >/dev/null || exit 1
"$VM_DIR/prepare.sh" || exit 1

out=$build/vm-bench/drives
rm -rf "$out" && mkdir -p "$out"
"$VM_DIR/payload.sh" "$build" "$out/vigilon.cpio.gz" || exit 1
# The bench's own part: drive_runs, strace and smartd with their libraries, and the repetitions.
part=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-drives.XXXXXX")
trap 'rm -rf "$part"' EXIT
chmod 755 "$part"
vm_copy_program "$build/bench/drive_runs" "$part" /usr/bin
strip --strip-debug "$part/usr/bin/drive_runs"
vm_copy_program "$(command -v strace)" "$part" /usr/bin
vm_copy_program /usr/sbin/smartd "$part" /usr/sbin
mkdir -p "$part/etc" && echo "$reps" > "$part/etc/drive-bench-reps"
[ "${PARTS:-0}" = 1 ] && echo parts > "$part/etc/drive-bench-parts"
(cd "$part" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$out/bench.cpio.gz"

# About 1 s of emulated work per measure, drive and repetition, plus the boot and smartd's polls.
measures=8 # four, with and without the drive database file
[ "${PARTS:-0}" = 1 ] && measures=24
TIMEOUT=$(( 300 + reps * 8 * measures )) SHARE_FILES="$VM_DIR/guest-lib.sh" \
  "$VM_DIR/boot.sh" "$root/bench/vm/guest-drives.sh" "$out" "$out/vigilon.cpio.gz" "$out/bench.cpio.gz"
rc=$?
if [ $rc != 0 ]; then
  echo "vm_drives: the guest failed (status $rc); its console: $out/console.log" >&2
  grep -av '^\[ *[0-9.]*\] ata[0-9]' "$out/console.log" | tail -n 60 >&2
  exit 1
fi
python3 "$root/bench/vm/drives_report.py" "$out"
