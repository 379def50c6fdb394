#!/bin/bash
# The drives of the RAID-kinds boot, on a second AHCI controller: two 256 MiB disks for a Btrfs
# RAID1 (Btrfs needs more than the 64 MiB of the others), the second failing every read that
# touches one of a row of sectors spread over the disk (never a superblock), as a drive with
# growing read errors does; its writes succeed.
# Usage: raidkinds-drives.sh WORK-DIR   (prints QEMU arguments, one per line)
set -euo pipefail
work=$1
truncate -s 256M "$work/btrfsa.img" "$work/btrfsb.img"
: > "$work/btrfsbad.cfg"
for i in $(seq 5 240); do
  printf '[inject-error]\nevent = "read_aio"\niotype = "read"\nerrno = "5"\nsector = "%d"\nonce = "off"\n\n' $((2048 * i + 1000)) >> "$work/btrfsbad.cfg"
done
printf '%s\n' -device ahci,id=ahci2 \
  -drive "if=none,id=ba,format=raw,file=$work/btrfsa.img" \
  -device ide-hd,drive=ba,bus=ahci2.0,model=VIGILON-BTRFS-A,serial=BTRFSA01 \
  -drive "if=none,id=bb,format=raw,rerror=report,werror=report,file=blkdebug:$work/btrfsbad.cfg:$work/btrfsb.img" \
  -device ide-hd,drive=bb,bus=ahci2.1,model=VIGILON-BTRFS-B,serial=BTRFSB01
