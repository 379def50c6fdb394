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
stamp="$kv $(sha256sum "$0" | cut -c1-16)"
cached=$VM_CACHE/follow.cpio.gz
if [ -f "$cached" ] && [ "$(cat "$VM_CACHE/follow.stamp" 2>/dev/null)" = "$stamp" ]; then
  cp "$cached" "$out"; exit 0
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-follow.XXXXXX")
trap 'rm -rf "$root"' EXIT
src=$VM_CACHE/kpkg/lib/modules/$kv
dest=/lib/modules/$kv/follow
mkdir -p "$root$dest"
order=()
add() {
  local m=$1 line dep
  for seen in "${order[@]:-}"; do [ "$seen" = "$m" ] && return; done
  line=$(grep -E "^$m:" "$src/modules.dep")
  for dep in ${line#*:}; do add "$dep"; done
  order+=("$m")
}
add "$(grep -oE "^[^:]*/virtio_scsi\.ko(\.[a-z]+)?:" "$src/modules.dep" | tr -d :)"
: > "$root$dest/load-order"
for m in "${order[@]}"; do
  cp "$src/$m" "$root$dest/"
  echo "$dest/$(basename "$m")" >> "$root$dest/load-order"
done
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$cached.new"
mv "$cached.new" "$cached"
echo "$stamp" > "$VM_CACHE/follow.stamp"
cp "$cached" "$out"
