#!/bin/bash
# One-time set-up of the VM tests, kept in the cache folder: installs QEMU and the host tools
# (scripts/install-deps --vm), fetches Debian's kernel and mdadm packages and unpacks them (the
# host's /boot is not touched), and builds the guest's base initramfs (busybox, the disk, md,
# file-system and 9p modules, smartctl, mdadm). Does nothing that is already done. Needs root for
# the packages.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mkdir -p "$VM_CACHE"
cd "$VM_CACHE"

"$VM_DIR/../../scripts/install-deps" --vm >/dev/null
export DEBIAN_FRONTEND=noninteractive

# The kernel package's name changes with Debian's point releases: ask the metapackage.
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}'; }
kpkg=$(kernel_package)
if [ -n "$kpkg" ] && [ -f "kpkg/.from-$kpkg" ] && [ -d mdpkg ]; then
  : # fetched before
else
  rm -rf debs kpkg mdpkg && mkdir debs
  # Package lists that are old name a kernel the mirror no longer has: refresh them once.
  if [ -z "$kpkg" ] || ! (cd debs && apt-get download -q "$kpkg" mdadm >/dev/null 2>&1); then
    apt-get update -qq >/dev/null 2>&1
    kpkg=$(kernel_package)
    [ -n "$kpkg" ] || { echo "vm: no Debian kernel package is known to apt" >&2; exit 1; }
    (cd debs && apt-get download -q "$kpkg" mdadm >/dev/null 2>&1) \
      || { echo "vm: cannot download $kpkg and mdadm" >&2; exit 1; }
  fi
  vm_say "fetched $kpkg and mdadm"
  dpkg-deb -x debs/"$kpkg"_*.deb kpkg
  dpkg-deb -x debs/mdadm_*.deb mdpkg
  rm -rf debs
  touch "kpkg/.from-$kpkg"
fi
kv=$(vm_kernel_version)

# The base initramfs changes only with the kernel and the guest's init.
stamp="$kv $(sha256sum "$VM_DIR/guest-init.sh" "$VM_DIR/prepare.sh" | sha256sum | cut -c1-16)"
if [ -f base.cpio.gz ] && [ "$(cat base.stamp 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi
vm_say "building the base initramfs for kernel $kv"
[ -f "kpkg/lib/modules/$kv/modules.dep" ] || busybox depmod -b "$VM_CACHE/kpkg" "$kv"
root=$VM_CACHE/base-root
rm -rf "$root"
mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,run,etc,mnt,root,var/log,lib/modules/$kv}
cp /bin/busybox "$root/bin/busybox"
for applet in $("$root/bin/busybox" --list); do
  [ -e "$root/bin/$applet" ] || ln -s busybox "$root/bin/$applet"
done
ln -s ../bin/busybox "$root/sbin/modprobe" # the kernel asks /sbin/modprobe for crypto modules
vm_copy_program /usr/sbin/smartctl "$root" /usr/sbin
vm_copy_program "$VM_CACHE/mdpkg/sbin/mdadm" "$root" /sbin
# smartctl's drive database, as every installed smartmontools has it.
mkdir -p "$root/usr/share/smartmontools"
cp /usr/share/smartmontools/drivedb.h "$root/usr/share/smartmontools/"
printf 'root:x:0:0:root:/root:/bin/sh\n' > "$root/etc/passwd"
printf 'root:x:0:\ndisk:x:6:\n' > "$root/etc/group"

modules="ahci sd_mod sg nvme raid1 ext4 crc32c_generic virtio_pci 9pnet_virtio 9p"
src=$VM_CACHE/kpkg/lib/modules/$kv
: > "$root/etc/modules.load"
for m in $modules; do
  line=$(grep -E "/$m\.ko(\.[a-z]+)?:" "$src/modules.dep") || { echo "vm: the kernel has no module $m" >&2; exit 1; }
  for f in ${line%%:*} ${line#*:}; do
    mkdir -p "$root/lib/modules/$kv/$(dirname "$f")"
    cp -n "$src/$f" "$root/lib/modules/$kv/$f"
  done
  echo "$m" >> "$root/etc/modules.load"
done
cp "$src"/modules.{order,builtin} "$root/lib/modules/$kv/" 2>/dev/null || true
busybox depmod -b "$root" "$kv"
cp "$VM_DIR/guest-init.sh" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > base.cpio.gz.new
mv base.cpio.gz.new base.cpio.gz
echo "$stamp" > base.stamp
rm -rf "$root"
vm_say "base initramfs: $(du -h base.cpio.gz | cut -f1)"
