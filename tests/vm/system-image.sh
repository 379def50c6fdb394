#!/bin/bash
# The root image of the booted-system scenario: a minimal Debian 12 made by mmdebstrap from this
# machine's own apt sources, with systemd as PID 1, logind, dbus, polkitd, smartmontools, the
# kernel and every package the Vigilon package depends on (but not Vigilon itself: the guest
# installs it with apt at each boot). Three users: alice (autologin on tty1: the active local
# session), carol (autologin on tty2: an inactive one), bob (no session). At boot a unit mounts the
# host's shared folder and runs the scenario's script from it, so the image does not change with
# the tests; only a change of this file or of the package's dependencies builds it again.
# Kept in the cache folder ($VM_CACHE/system): root.img (ext4), vmlinuz, initrd.img.
# Usage: system-image.sh VIGILON.deb
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1
dir=$VM_CACHE/system
mkdir -p "$dir"

# The package's dependencies as package names (the first of each choice, no versions).
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' | grep . | sort -u | tr '\n' ' ')
stamp="$(sha256sum "$0" | cut -c1-16) $depends"
if [ -f "$dir/root.img" ] && [ -f "$dir/initrd.img" ] && [ "$(cat "$dir/stamp" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi
command -v mmdebstrap >/dev/null || { echo "vm: mmdebstrap is not installed (scripts/install-deps --vm)" >&2; exit 1; }
vm_say "building the Debian 12 root image (minutes; kept in $dir)"
start=$(date +%s)

# The machine's own apt sources, as they are (one-line or deb822 files).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -qE '^[[:space:]]*(deb|Types:)' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "vm: this machine has no apt sources to build the image from" >&2; exit 1; }

root=$dir/root.new
rm -rf "$root" "$dir/root.img.new"
# An initramfs of its own size: only what mounts an ext4 root from a virtio disk (the rest of the
# drivers load from the root's /lib/modules once udev runs).
initramfs_hook='mkdir -p "$1/etc/initramfs-tools/conf.d" &&
  echo MODULES=list > "$1/etc/initramfs-tools/conf.d/vm.conf" &&
  printf "virtio_pci\nvirtio_blk\next4\n" >> "$1/etc/initramfs-tools/modules"'
mmdebstrap --quiet --variant=minbase \
  --include=systemd-sysv,libpam-systemd,dbus,udev,kmod,polkitd,smartmontools,procps,passwd,login,linux-image-amd64 \
  --include="$depends" \
  --essential-hook="$initramfs_hook" \
  bookworm "$root" "${sources[@]}" > "$dir/mmdebstrap.log" 2>&1 \
  || { tail -n 40 "$dir/mmdebstrap.log" >&2; echo "vm: mmdebstrap failed" >&2; exit 1; }

ch() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
echo vigilon-guest > "$root/etc/hostname"
# The data drives are mounted by label; a missing one does not stop the boot.
cat > "$root/etc/fstab" <<'FSTAB'
/dev/vda / ext4 rw,errors=remount-ro 0 0
LABEL=d-ok /media/ok ext4 nofail,x-systemd.device-timeout=30s 0 0
LABEL=d-bad /media/bad ext4 nofail,x-systemd.device-timeout=30s 0 0
LABEL=d-nvme0 /media/nvme0 ext4 nofail,x-systemd.device-timeout=30s 0 0
LABEL=d-nvme1 /media/nvme1 ext4 nofail,x-systemd.device-timeout=30s 0 0
FSTAB
mkdir -p "$root"/media/{ok,bad,nvme0,nvme1} "$root/mnt/host"
ch useradd -m -s /bin/bash -u 1000 alice
ch useradd -m -s /bin/bash -u 1001 bob
ch useradd -m -s /bin/bash -u 1002 carol
# Autologin: alice on tty1 (the foreground console: an active session), carol on tty2 (inactive).
for pair in 1:alice 2:carol; do
  vt=${pair%%:*} user=${pair#*:}
  mkdir -p "$root/etc/systemd/system/getty@tty$vt.service.d"
  printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin %s --noclear %%I $TERM\n' "$user" \
    > "$root/etc/systemd/system/getty@tty$vt.service.d/autologin.conf"
done
ln -sf /lib/systemd/system/getty@.service "$root/etc/systemd/system/getty.target.wants/getty@tty2.service"
# A session's login shell runs what the test hands it once (/run/vm/session-USER), then idles so that
# the session stays.
for user in alice carol; do
  cat > "$root/home/$user/.bash_profile" <<'PROFILE'
f=/run/vm/session-$USER
if [ -n "$XDG_SESSION_ID" ] && [ ! -e /tmp/vm-session-$USER ]; then
  touch /tmp/vm-session-$USER
  while [ ! -r $f ]; do sleep 1; done
  sh $f
  exec sleep infinity
fi
PROFILE
  ch chown "$user:$user" "/home/$user/.bash_profile"
done
# The console is the test's: no login prompt there, no timers that start apt or other work.
for unit in serial-getty@ttyS0.service apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer fstrim.timer; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
# The test: after the boot, the script from the host's shared folder, its output on the console.
cat > "$root/etc/systemd/system/vm-test.service" <<'UNIT'
[Unit]
Description=The VM test from the host's shared folder
After=multi-user.target getty.target
[Service]
# Not a oneshot: the boot is finished (and the test may wait for it) while the test runs.
Type=simple
ExecStartPre=/bin/mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 hostshare /mnt/host
ExecStart=/bin/bash /mnt/host/test.sh
StandardOutput=journal+console
StandardError=journal+console
TimeoutStartSec=infinity
[Install]
WantedBy=multi-user.target
UNIT
ln -sf /etc/systemd/system/vm-test.service "$root/etc/systemd/system/multi-user.target.wants/vm-test.service"
ch apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root"/var/cache/apt/*.bin

cp "$(ls "$root"/boot/vmlinuz-* | head -1)" "$dir/vmlinuz.new"
cp "$(ls "$root"/boot/initrd.img-* | head -1)" "$dir/initrd.img.new"
size=$(( $(du -sm "$root" | cut -f1) * 3 / 2 + 768 ))
mkfs.ext4 -q -F -L root -d "$root" "$dir/root.img.new" "${size}M"
rm -rf "$root"
for f in root.img vmlinuz initrd.img; do mv "$dir/$f.new" "$dir/$f"; done
echo "$stamp" > "$dir/stamp"
vm_say "root image: $(du -h --apparent-size "$dir/root.img" | cut -f1) ($(du -h "$dir/root.img" | cut -f1) used) in $(( $(date +%s) - start )) s"
