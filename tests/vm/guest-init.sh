#!/bin/sh
# The guest's first process: mounts the basics, loads the drivers, starts the system log, waits
# for the disks, runs /mnt/test.sh from the host's shared folder, reports its exit status through
# the console and QEMU's debug-exit port, and powers off.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
hostname vigilon-guest
echo "GUEST: up at $(cut -d' ' -f1 /proc/uptime) s"
for m in $(cat /etc/modules.load); do modprobe "$m" || echo "GUEST: modprobe $m failed"; done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 hostshare /mnt || echo "GUEST: no shared folder"

# A syslog file as a host has one, fed with the kernel's lines.
syslogd -O /var/log/messages
klogd

# No udev: the disk probes run in the background; wait until the list stops changing.
prev=; same=0; i=0
while [ $i -lt 100 ] && [ $same -lt 3 ]; do
  cur=$(cat /proc/partitions)
  if [ "$cur" = "$prev" ] && ls /sys/block | grep -qE '^(sd|nvme)'; then same=$((same + 1)); else same=0; fi
  prev=$cur; sleep 0.2; i=$((i + 1))
done
echo "GUEST: disks $(ls /sys/block | tr '\n' ' ')at $(cut -d' ' -f1 /proc/uptime) s"

rc=125
if [ -x /mnt/test.sh ]; then
  echo "GUEST: running the test"
  /mnt/test.sh; rc=$?
else
  echo "GUEST: no test script in the shared folder"
fi
echo "GUEST-RC=$rc"
sync
# isa-debug-exit: QEMU ends with status (value << 1) | 1.
v=$(( rc > 127 ? 127 : rc ))
printf "\\$(printf %03o $v)" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
poweroff -f
