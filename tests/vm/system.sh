#!/bin/bash
# The booted-system scenario: Debian 12 with systemd as PID 1 (tests/vm/system-image.sh) booted under
# QEMU (software emulation) with two SATA disks on AHCI and two NVMe disks, each carrying a mounted
# ext4 file system: one SATA and one NVMe disk fail every read touching sector 40000, the failing
# NVMe disk reports critical warning 0x02. In the guest, apt installs the project's package, and
# guest-system.sh runs the system service, the desktop users and the package's life cycle through an
# upgrade to a repacked higher version, remove and purge; verify.py then checks the claims.
# Usage: system.sh BUILD-DIR RESULTS-DIR   (the .deb: $VIGILON_DEB, else build-deb/, built when older
# than the sources; skipped with VIGILON_SKIP_PACKAGE=1 and no VIGILON_DEB). Exit status 1 when a
# claim fails or the guest did not finish.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
root=$(cd "$VM_DIR/../.." && pwd)
results=$2
out=$results/system
limit=${TIMEOUT:-1200}
rm -rf "$out" && mkdir -p "$out"
fail() { echo "vm: FAILED: $*"; exit 1; }
# mmdebstrap and the chroot of the image, apt inside it, and the package build need root.
[ "$(id -u)" = 0 ] || { echo "vm: system: skipped: building the Debian root image needs root"; exit 0; }

deb=${VIGILON_DEB:-}
if [ -z "$deb" ] && [ "${VIGILON_SKIP_PACKAGE:-0}" = 1 ]; then
  echo "vm: system: skipped: VIGILON_SKIP_PACKAGE=1 (or give the package as VIGILON_DEB=FILE)"; exit 0
fi
if [ -z "$deb" ]; then
  deb=$(ls "$root"/build-deb/vigilon_*_amd64.deb 2>/dev/null | head -1)
  if [ -z "$deb" ] || [ -n "$(cd "$root" && find src dist debian resources CMakeLists.txt -newer "$deb" -type f -print -quit)" ]; then
    vm_say "building the package (scripts/package)"
    "$root/scripts/package" "$root/build-deb" > "$out/package.log" 2>&1 || { tail -n 30 "$out/package.log"; fail "the package could not be built"; }
    deb=$(ls "$root"/build-deb/vigilon_*_amd64.deb | head -1)
  fi
fi
[ -f "$deb" ] || fail "no package $deb"
"$VM_DIR/system-image.sh" "$deb" || fail "the root image could not be built"
image=$VM_CACHE/system

work=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-system.XXXXXX")
trap 'rm -rf "$work"' EXIT
share=$work/share
mkdir -p "$share/out"
cp "$VM_DIR/guest-system.sh" "$share/test.sh"
cp "$VM_DIR/guest-system-session.sh" "$share/"
# The package as built, and the same package under a higher version for the upgrade.
version=$(dpkg-deb -f "$deb" Version)
cp "$deb" "$share/vigilon-old.deb"
dpkg-deb -R "$deb" "$work/repack"
sed -i "s/^Version: .*/Version: $version+vm1/" "$work/repack/DEBIAN/control"
dpkg-deb -Zgzip -b "$work/repack" "$share/vigilon-new.deb" >/dev/null || fail "the package could not be repacked"
rm -rf "$work/repack"
printf '%s\n%s+vm1\n' "$version" "$version" > "$share/versions"

# Each data disk carries a file system, mounted by label in the guest.
for d in ok bad nvme0 nvme1; do
  truncate -s 256M "$work/$d.img"
  mkfs.ext4 -q -F -L "d-$d" "$work/$d.img"
done
cat > "$work/badread.cfg" <<CFG
[inject-error]
event = "read_aio"
errno = "5"
sector = "40000"
once = "off"
CFG

vm_say "booting Debian 12 with the package (software emulation; several minutes)"
start=$(date +%s)
# The root image stays as cached: the guest's writes go to a temporary overlay (snapshot=on).
TMPDIR=$work timeout -k 10 "$limit" qemu-system-x86_64 \
  -machine q35,accel=tcg -cpu max -smp 2 -m 1536 \
  -nographic -no-reboot -nic none -monitor none \
  -serial "file:$work/console.log" \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 panic=-1 quiet loglevel=4 systemd.show_status=0" \
  -drive if=virtio,format=raw,snapshot=on,file="$image/root.img" \
  -virtfs "local,path=$share,mount_tag=hostshare,security_model=none,id=hs" \
  -device ahci,id=ahci \
  -drive if=none,id=ok,format=raw,file="$work/ok.img" \
  -device ide-hd,drive=ok,bus=ahci.0,model=VIGILON-OK,serial=OK0001 \
  -drive if=none,id=bad,format=raw,rerror=report,werror=report,file="blkdebug:$work/badread.cfg:$work/bad.img" \
  -device ide-hd,drive=bad,bus=ahci.1,model=VIGILON-BADSECT,serial=BAD0001 \
  -drive if=none,id=n0,format=raw,file="$work/nvme0.img" \
  -device nvme,id=nvme0,serial=NVME0001,drive=n0 \
  -drive if=none,id=n1,format=raw,rerror=report,werror=report,file="blkdebug:$work/badread.cfg:$work/nvme1.img" \
  -device nvme,id=nvme1,serial=NVME0002,drive=n1,smart_critical_warning=2 \
  </dev/null > "$work/qemu.stderr" 2>&1
qrc=$?
elapsed=$(( $(date +%s) - start ))
cp "$work/console.log" "$out/console.log" 2>/dev/null
cp -r "$share/out/." "$out/" 2>/dev/null
[ -s "$work/qemu.stderr" ] && cp "$work/qemu.stderr" "$out/qemu.stderr"
echo "$elapsed" > "$out/boot-seconds"
marker=$(grep -a -o 'GUEST-RC=[0-9]*' "$out/console.log" 2>/dev/null | tail -1 | cut -d= -f2)
vm_say "guest-system.sh: guest status ${marker:-none} after $elapsed s (QEMU $qrc)"

ok=1
if [ $qrc -eq 124 ] || [ $qrc -eq 137 ]; then echo "vm: FAILED: the guest did not finish within $limit s"; ok=0
elif [ -z "$marker" ]; then echo "vm: FAILED: the guest never reported (no boot, or a lost console)"; ok=0
elif [ "$marker" != 0 ]; then echo "vm: FAILED: the guest script ended with status $marker"; ok=0
fi
if [ $ok = 1 ]; then
  python3 "$VM_DIR/verify.py" system "$out" || ok=0
fi
if [ $ok = 0 ]; then
  echo "---- the guest's console ($out/console.log), last 150 lines without the ATA error details:"
  grep -av '^\[ *[0-9.]*\] ata[0-9]' "$out/console.log" 2>/dev/null | tail -n 150
  # The failing reads are QEMU's too: one line each.
  [ -f "$out/qemu.stderr" ] && { echo "---- QEMU:"; grep -v '^qemu-system-x86_64: aio failed' "$out/qemu.stderr"; }
  echo "---- end of console"
  exit 1
fi
