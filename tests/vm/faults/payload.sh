#!/bin/bash
# The initramfs part of the faults scenario: the fault layer, built here (after its unit test),
# and Debian's smartd with its libraries.
# Usage: faults/payload.sh WORK-DIR OUTPUT.cpio.gz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
work=$1 out=$2
"$here/build.sh" "$work"
root=$work/root
rm -rf "$root" && mkdir -p "$root/usr/lib/vigilon-faults"
chmod 755 "$root"
cp "$work/libvigilon-faults.so" "$root/usr/lib/vigilon-faults/"
vm_copy_program /usr/sbin/smartd "$root" /usr/sbin
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$out"
