#!/bin/bash
# The drives of the follow boot, on a virtio-scsi controller whose disks can be unplugged and
# plugged over QMP: two members of an md RAID1 and a third drive, defined but not attached, for
# device_add.
# Usage: follow-drives.sh WORK-DIR   (prints QEMU arguments, one per line)
set -euo pipefail
work=$1
truncate -s 64M "$work/mema.img" "$work/memb.img" "$work/hot.img"
printf '%s\n' -device virtio-scsi-pci,id=vscsi \
  -drive "if=none,id=ma,format=raw,file=$work/mema.img" \
  -device scsi-hd,drive=ma,bus=vscsi.0,id=diskma,product=VIGILON-MEM-A,serial=MEMA0001 \
  -drive "if=none,id=mb,format=raw,file=$work/memb.img" \
  -device scsi-hd,drive=mb,bus=vscsi.0,id=diskmb,product=VIGILON-MEM-B,serial=MEMB0001 \
  -drive "if=none,id=hot,format=raw,file=$work/hot.img"
