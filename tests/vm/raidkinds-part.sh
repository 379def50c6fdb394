#!/bin/bash
# Builds the initramfs part of the RAID-kinds boot (guest-raidkinds.sh): the Btrfs and dm-raid
# modules of the guest kernel with everything they need, in the order to load them, and the
# host's btrfs-progs and lvm2 programs with their libraries and an lvm.conf for a guest without
# udev. Kept in the cache folder; rebuilt when this script or the kernel changes.
# Usage: raidkinds-part.sh OUTPUT.cpio.gz
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
kv=$(vm_kernel_version)
[ -n "$kv" ] || { echo "vm: no guest kernel; run prepare.sh" >&2; exit 1; }
stamp="$kv $(cat "$0" "$VM_DIR/lib.sh" | sha256sum | cut -c1-16)"
cached=$VM_CACHE/raidkinds.cpio.gz
if [ -f "$cached" ] && [ "$(cat "$VM_CACHE/raidkinds.stamp" 2>/dev/null)" = "$stamp" ]; then
  cp "$cached" "$out"; exit 0
fi
for tool in mkfs.btrfs btrfs lvm; do
  command -v $tool >/dev/null || { echo "vm: $tool is not installed (scripts/install-deps --vm)" >&2; exit 1; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-raidkinds.XXXXXX")
trap 'rm -rf "$root"' EXIT
vm_copy_modules "$root" raidkinds btrfs dm-raid
vm_copy_program "$(command -v mkfs.btrfs)" "$root" /usr/sbin
vm_copy_program "$(command -v btrfs)" "$root" /usr/bin
vm_copy_program "$(command -v lvm)" "$root" /usr/sbin
for cmd in lvs pvcreate vgcreate lvcreate lvchange vgchange; do ln -s lvm "$root/usr/sbin/$cmd"; done
mkdir -p "$root/etc/lvm" "$root/run/lock/lvm"
cat > "$root/etc/lvm/lvm.conf" <<'CONF'
# No udev in the guest: LVM makes the device nodes itself and scans /dev.
devices {
    obtain_device_list_from_udev = 0
    external_device_info_source = "none"
}
activation {
    udev_sync = 0
    udev_rules = 0
    monitoring = 0
}
global {
    use_lvmpolld = 0
}
CONF
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$cached.new"
mv "$cached.new" "$cached"
echo "$stamp" > "$VM_CACHE/raidkinds.stamp"
cp "$cached" "$out"
