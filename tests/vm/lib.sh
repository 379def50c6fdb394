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
