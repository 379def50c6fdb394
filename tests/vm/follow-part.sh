#!/bin/bash
# Builds the initramfs part of the follow boot (guest-follow.sh): the guest kernel's virtio-scsi
# module with what it needs, in the order to load them (its drives can be unplugged and plugged
# while the guest runs). Kept in the cache folder; rebuilt when this script or the kernel changes.
# Usage: follow-part.sh OUTPUT.cpio.gz
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
kv=$(vm_kernel_version)
[ -n "$kv" ] || { echo "vm: no guest kernel; run prepare.sh" >&2; exit 1; }
stamp="$kv $(cat "$0" "$VM_DIR/lib.sh" | sha256sum | cut -c1-16)"
cached=$VM_CACHE/follow.cpio.gz
if [ -f "$cached" ] && [ "$(cat "$VM_CACHE/follow.stamp" 2>/dev/null)" = "$stamp" ]; then
  cp "$cached" "$out"; exit 0
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-follow.XXXXXX")
trap 'rm -rf "$root"' EXIT
vm_copy_modules "$root" follow virtio_scsi
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$cached.new"
mv "$cached.new" "$cached"
echo "$stamp" > "$VM_CACHE/follow.stamp"
cp "$cached" "$out"
