#!/bin/bash
# Boots the guest once under QEMU (software emulation) with the emulated drives below, runs
# GUEST-SCRIPT in it as root, and copies what the script wrote to /mnt/out into OUT-DIR along with
# the serial console log. The exit status is the script's; 124: the time limit ran out;
# 125: the guest never reported.
# Usage: boot.sh GUEST-SCRIPT OUT-DIR INITRD-PART...
# Environment: TIMEOUT (s, default 240) is a hard limit for the whole boot; SHARE_FILES are host files
# copied into the guest's /mnt; HOST_HOOK is a program started beside QEMU with the QMP socket
# and the console log as its arguments (it may change a drive while the guest runs); EXTRA_DRIVES is
# a program that gets the work folder, makes a scenario's own drive images there and prints the
# QEMU arguments for them, one per line.
#
# The drives (find them in the guest by model or serial, never by sdX name):
#   VIGILON-OK / OK0001            healthy SATA disk
#   VIGILON-BADSECT / BAD0001      SATA disk; every read touching sector 40000 fails
#   VIGILON-RAID-A..C / RAIDx001   healthy SATA disks for md arrays
#   VIGILON-RAID-D / RAIDD001      SATA disk; every write touching sector 40000 fails
#   NVMe NVME0001 (QOM id nvme0)   healthy NVMe disk; its critical warning can be set over QMP
#   NVMe NVME0002 (QOM id nvme1)   critical warning 0x02; reads touching sector 40000 fail
set -uo pipefail
. "$(dirname "$0")/lib.sh"
script=$1 out=$2
shift 2
timeout=${TIMEOUT:-240}
kernel=$(vm_kernel)
[ -n "$kernel" ] || { echo "vm: no guest kernel; run prepare.sh" >&2; exit 125; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-vm.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/share/out"
cp "$script" "$work/share/test.sh" && chmod +x "$work/share/test.sh"
for f in ${SHARE_FILES:-}; do cp "$f" "$work/share/"; done
cat "$VM_CACHE/base.cpio.gz" "$@" > "$work/initrd"

for d in ok bad raida raidb raidc raidd nvme0 nvme1; do truncate -s 64M "$work/$d.img"; done
for event in read write; do
  cat > "$work/bad$event.cfg" <<CFG
[inject-error]
event = "${event}_aio"
errno = "5"
sector = "40000"
once = "off"
CFG
done

extra=()
if [ -n "${EXTRA_DRIVES:-}" ]; then
  mapfile -t extra < <("$EXTRA_DRIVES" "$work") || { echo "vm: $EXTRA_DRIVES failed" >&2; exit 125; }
fi

start=$(date +%s)
# The hard limit: QEMU is stopped, then killed, whatever the guest does.
timeout -k 5 "$timeout" qemu-system-x86_64 \
  -machine q35,accel=tcg -cpu max -smp 2 -m 1024 \
  -nographic -no-reboot -nic none -monitor none \
  -serial "file:$work/console.log" \
  -qmp "unix:$work/qmp.sock,server=on,wait=off" \
  -kernel "$kernel" -initrd "$work/initrd" \
  -append "console=ttyS0 panic=-1 loglevel=4" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -virtfs "local,path=$work/share,mount_tag=hostshare,security_model=none,id=hs" \
  -device ahci,id=ahci \
  -drive if=none,id=ok,format=raw,file="$work/ok.img" \
  -device ide-hd,drive=ok,bus=ahci.0,model=VIGILON-OK,serial=OK0001 \
  -drive if=none,id=bad,format=raw,rerror=report,werror=report,file="blkdebug:$work/badread.cfg:$work/bad.img" \
  -device ide-hd,drive=bad,bus=ahci.1,model=VIGILON-BADSECT,serial=BAD0001 \
  -drive if=none,id=ra,format=raw,file="$work/raida.img" \
  -device ide-hd,drive=ra,bus=ahci.2,model=VIGILON-RAID-A,serial=RAIDA001 \
  -drive if=none,id=rb,format=raw,file="$work/raidb.img" \
  -device ide-hd,drive=rb,bus=ahci.3,model=VIGILON-RAID-B,serial=RAIDB001 \
  -drive if=none,id=rc,format=raw,file="$work/raidc.img" \
  -device ide-hd,drive=rc,bus=ahci.4,model=VIGILON-RAID-C,serial=RAIDC001 \
  -drive if=none,id=rd,format=raw,rerror=report,werror=report,file="blkdebug:$work/badwrite.cfg:$work/raidd.img" \
  -device ide-hd,drive=rd,bus=ahci.5,model=VIGILON-RAID-D,serial=RAIDD001 \
  -drive if=none,id=n0,format=raw,file="$work/nvme0.img" \
  -device nvme,id=nvme0,serial=NVME0001,drive=n0 \
  -drive if=none,id=n1,format=raw,rerror=report,werror=report,file="blkdebug:$work/badread.cfg:$work/nvme1.img" \
  -device nvme,id=nvme1,serial=NVME0002,drive=n1,smart_critical_warning=2 \
  "${extra[@]}" \
  </dev/null >"$work/qemu.stderr" 2>&1 &
qemu=$!
hook=
if [ -n "${HOST_HOOK:-}" ]; then
  $HOST_HOOK "$work/qmp.sock" "$work/console.log" > "$work/hook.log" 2>&1 &
  hook=$!
fi
wait $qemu
qrc=$?
[ -n "$hook" ] && { kill $hook 2>/dev/null; wait $hook 2>/dev/null; }
elapsed=$(( $(date +%s) - start ))

cp "$work/console.log" "$out/console.log" 2>/dev/null
cp -r "$work/share/out/." "$out/" 2>/dev/null
[ -f "$work/hook.log" ] && cp "$work/hook.log" "$out/hook.log"
[ -s "$work/qemu.stderr" ] && cp "$work/qemu.stderr" "$out/qemu.stderr"
marker=$(grep -a -o 'GUEST-RC=[0-9]*' "$out/console.log" 2>/dev/null | tail -1 | cut -d= -f2)
if [ $qrc -eq 124 ] || [ $qrc -eq 137 ]; then
  rc=124
elif [ -n "$marker" ]; then
  rc=$marker
elif [ $((qrc & 1)) -eq 1 ] && [ $qrc -gt 1 ]; then
  rc=$((qrc >> 1))
else
  rc=125
fi
vm_say "$(basename "$script"): guest status $rc after $elapsed s"
exit $rc
