#!/bin/bash
# Packs Vigilon's programs from BUILD-DIR (stripped) with their libraries into an initramfs part
# that the guest's kernel unpacks over the base one.
# Usage: payload.sh BUILD-DIR OUTPUT.cpio.gz
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 out=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-payload.XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 755 "$root" # it becomes the guest's / : other users than root must enter it
for program in vigilon vigilon-headless vigilon-diag vigilon-defaults; do
  [ -x "$build/src/app/$program" ] || { echo "vm: $build/src/app/$program is not built" >&2; exit 1; }
  vm_copy_program "$build/src/app/$program" "$root" /usr/bin
  strip --strip-debug "$root/usr/bin/$program"
done
# The history chart, loaded by the window at its first plot, where the package puts it.
vm_copy_program "$build/src/app/vigilon-plot.so" "$root" /usr/libexec/vigilon
strip --strip-debug "$root/usr/libexec/vigilon/vigilon-plot.so"
# The window script runs the application on Qt's offscreen platform: its plugin, and a font with
# the configuration that finds it.
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
vm_copy_program "$plugins/platforms/libqoffscreen.so" "$root" "$plugins/platforms"
mkdir -p "$root/etc" "$root/usr/share/fonts/truetype/dejavu"
cp -r /etc/fonts "$root/etc/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/usr/share/fonts/truetype/dejavu/"
# The helper for unprivileged users, with a system bus and polkit to reach it: installed where the
# package puts them (tests/vm/guest-helper.sh starts the bus and polkitd).
[ -x "$build/src/helper/vigilon-helper" ] || { echo "vm: $build/src/helper/vigilon-helper is not built" >&2; exit 1; }
vm_copy_program "$build/src/helper/vigilon-helper" "$root" /usr/libexec/vigilon
strip --strip-debug "$root/usr/libexec/vigilon/vigilon-helper"
vm_copy_program /usr/bin/dbus-daemon "$root" /usr/bin
vm_copy_program /usr/bin/dbus-send "$root" /usr/bin
vm_copy_program /usr/lib/dbus-1.0/dbus-daemon-launch-helper "$root" /usr/lib/dbus-1.0
chown root:messagebus "$root/usr/lib/dbus-1.0/dbus-daemon-launch-helper" && chmod 4754 "$root/usr/lib/dbus-1.0/dbus-daemon-launch-helper"
vm_copy_program /usr/lib/polkit-1/polkitd "$root" /usr/lib/polkit-1
mkdir -p "$root/usr/share/dbus-1/system.d" "$root/usr/share/dbus-1/system-services" "$root/usr/share/polkit-1/actions" \
  "$root/usr/share/polkit-1/rules.d" "$root/etc/polkit-1/rules.d"
cp /usr/share/dbus-1/system.conf "$root/usr/share/dbus-1/"
cp /usr/share/dbus-1/system.d/org.freedesktop.PolicyKit1.conf "$root/usr/share/dbus-1/system.d/"
cp "$VM_DIR/../../dist/dbus/com.quorvex.Vigilon.Helper.conf" "$root/usr/share/dbus-1/system.d/"
sed -e 's|@CMAKE_INSTALL_FULL_LIBEXECDIR@|/usr/libexec|' -e '/^SystemdService=/d' \
  "$VM_DIR/../../dist/dbus/com.quorvex.Vigilon.Helper.service.in" > "$root/usr/share/dbus-1/system-services/com.quorvex.Vigilon.Helper.service"
cp "$VM_DIR/../../dist/polkit/com.quorvex.Vigilon.policy" "$root/usr/share/polkit-1/actions/"
chown root:polkitd "$root/etc/polkit-1/rules.d" && chmod 750 "$root/etc/polkit-1/rules.d"
# The system users as the host has them (the files above are theirs), and two people: alice, whom a
# polkit rule of the test allows, and bob, whom nothing allows.
{
  echo 'root:x:0:0:root:/root:/bin/sh'
  getent passwd messagebus
  getent passwd polkitd | awk -F: -v OFS=: '{ $6 = "/"; print }' # polkitd changes to its home
  echo 'alice:x:1000:1000:alice:/home/alice:/bin/sh'
  echo 'bob:x:1001:1001:bob:/home/bob:/bin/sh'
} > "$root/etc/passwd"
{
  echo 'root:x:0:'; echo 'disk:x:6:'
  getent group messagebus polkitd
  echo 'alice:x:1000:'; echo 'bob:x:1001:'
} > "$root/etc/group"
# Libraries the base part has too (the C library) are the same files: the later copy wins.
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$out"
