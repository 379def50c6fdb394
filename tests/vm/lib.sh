# Shared by the VM test scripts: where things are kept, and small helpers.
# The cache (guest kernel, mdadm, the base initramfs) outlives runs: $VIGILON_VM_CACHE, default
# ${XDG_CACHE_HOME:-~/.cache}/vigilon-vm.
VM_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_CACHE=${VIGILON_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vigilon-vm}

vm_say() { printf 'vm: %s\n' "$*"; }

# The guest kernel's version, once fetched (the one folder under kpkg/lib/modules).
vm_kernel_version() { ls "$VM_CACHE/kpkg/lib/modules" 2>/dev/null | head -1; }
vm_kernel() { ls "$VM_CACHE"/kpkg/boot/vmlinuz-* 2>/dev/null | head -1; }

# Copies a dynamically linked program into ROOT/DEST with every library ldd names, at the
# library's own path, so the guest's loader finds them without any search path.
vm_copy_program() {
  local program=$1 root=$2 dest=$3
  mkdir -p "$root$dest"
  cp -L "$program" "$root$dest/"
  ldd "$program" 2>/dev/null | grep -oE '/[^ ]+' | while read -r lib; do
    [ -e "$root$lib" ] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

# Copies guest kernel modules (names without .ko, e.g. virtio_scsi) with every module they need
# into ROOT/lib/modules/KERNEL/SUBDIR, and writes there a load-order file: each module after the
# ones it needs (modules.dep lists a module's needs, nearest first).
vm_copy_modules() {
  local root=$1 subdir=$2 kv src dest name m
  shift 2
  kv=$(vm_kernel_version)
  src=$VM_CACHE/kpkg/lib/modules/$kv
  dest=/lib/modules/$kv/$subdir
  mkdir -p "$root$dest"
  local order=()
  _vm_module_add() {
    local mod=$1 line dep seen
    for seen in "${order[@]:-}"; do [ "$seen" = "$mod" ] && return; done
    line=$(grep -E "^$mod:" "$src/modules.dep")
    for dep in ${line#*:}; do _vm_module_add "$dep"; done
    order+=("$mod")
  }
  for name in "$@"; do
    _vm_module_add "$(grep -oE "^[^:]*/$name\.ko(\.[a-z]+)?:" "$src/modules.dep" | tr -d :)"
  done
  : > "$root$dest/load-order"
  for m in "${order[@]}"; do
    cp "$src/$m" "$root$dest/"
    echo "$dest/$(basename "$m")" >> "$root$dest/load-order"
  done
}
