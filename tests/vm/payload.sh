#!/bin/bash
# Packs Vigilon's programs from BUILD-DIR (stripped) with their libraries into an initramfs part
# that the guest's kernel unpacks over the base one.
# Usage: payload.sh BUILD-DIR OUTPUT.cpio.gz
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 out=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/vigilon-payload.XXXXXX")
trap 'rm -rf "$root"' EXIT
for program in vigilon vigilon-headless vigilon-diag vigilon-defaults; do
  [ -x "$build/src/app/$program" ] || { echo "vm: $build/src/app/$program is not built" >&2; exit 1; }
  vm_copy_program "$build/src/app/$program" "$root" /usr/bin
  strip --strip-debug "$root/usr/bin/$program"
done
# Libraries the base part has too (the C library) are the same files: the later copy wins.
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$out"
