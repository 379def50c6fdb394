# Sourced by the guest scripts (busybox sh): finding the emulated disks and setting them up.
O=/mnt/out
mkdir -p $O
export HOME=/root XDG_DATA_HOME=/root/data XDG_CONFIG_HOME=/root/config LANG=C.UTF-8
export MDADM_NO_UDEV=1

say() { echo "=== $*"; }

# The kernel name of the SATA disk with this model, or of the NVMe namespace whose controller has
# this serial.
disk_by_model() {
  for d in /sys/block/sd*; do
    [ "$(cat $d/device/model 2>/dev/null | tr -d ' ')" = "$1" ] && { echo ${d##*/}; return; }
  done
}
disk_by_serial() {
  for d in /sys/block/nvme*n*; do
    [ "$(cat $d/device/serial 2>/dev/null | tr -d ' ')" = "$1" ] && { echo ${d##*/}; return; }
  done
}

# What the host needs to read the results: each disk's QEMU identity and its kernel name.
find_disks() {
  OK=$(disk_by_model VIGILON-OK); BAD=$(disk_by_model VIGILON-BADSECT)
  RA=$(disk_by_model VIGILON-RAID-A); RB=$(disk_by_model VIGILON-RAID-B)
  RC=$(disk_by_model VIGILON-RAID-C); RD=$(disk_by_model VIGILON-RAID-D)
  N0=$(disk_by_serial NVME0001); N1=$(disk_by_serial NVME0002)
  {
    echo "OK $OK"; echo "BADSECT $BAD"; echo "RAID-A $RA"; echo "RAID-B $RB"
    echo "RAID-C $RC"; echo "RAID-D $RD"; echo "NVME0001 $N0"; echo "NVME0002 $N1"
  } > $O/kernel-names.txt
  cat $O/kernel-names.txt
}

# Every disk carries a mounted file system, so that every one is in the inventory: the plain disks
# directly, the RAID disks through md0 (A+B, 1.2 metadata) and md1 (C+D, 0.90 metadata, so that a
# failed write fails the member instead of landing in a bad-block list).
mount_all() {
  mdadm --create /dev/md0 --run --level=1 --raid-devices=2 --metadata=1.2 --assume-clean /dev/$RA /dev/$RB 2>&1
  mdadm --create /dev/md1 --run --level=1 --raid-devices=2 --metadata=0.90 --assume-clean /dev/$RC /dev/$RD 2>&1
  for d in $OK $BAD $N0 $N1 md0 md1; do
    mke2fs -q -L "vol-$d" /dev/$d >/dev/null 2>&1 || echo "mke2fs $d failed"
    mkdir -p /media/$d && mount -t ext2 /dev/$d /media/$d || echo "mount $d failed"
  done
}
