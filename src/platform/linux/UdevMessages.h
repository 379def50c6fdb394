// udevd's messages to its monitors, read without libudev: a small and stable wire format.
//
// After its rules have run for a device (so its database, with serials and links, is ready),
// udevd sends the event on the kobject-uevent netlink family to multicast group 2:
//
//   "libudev\0"                     8 bytes
//   magic 0xfeedcafe                network order
//   header size                     host order (40 today)
//   properties offset, length       host order: NUL-separated KEY=VALUE, as in a kernel uevent
//   subsystem hash, devtype hash    network order, udevStringHash of the names
//   tag bloom filter, high and low  network order
//
// The hashes let a listener drop other subsystems' events in the kernel with a classic BPF
// filter on the socket, so that they never wake it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

#include <linux/filter.h>

namespace tq::lnx {

// Austin Appleby's MurmurHash2 (32 bits), reading 4-byte blocks in the machine's byte order.
quint32 murmurHash2(QByteArrayView key, quint32 seed);
// udevd's hash of a property value: MurmurHash2 with seed 0.
inline quint32 udevStringHash(QByteArrayView text) { return murmurHash2(text, 0); }

// The properties of one message udevd sent, or none when it is not one: no "libudev" header,
// another magic, a header or properties outside the message.
std::optional<QByteArray> udevMessageProperties(QByteArrayView message);

// A socket filter passing only udevd's messages whose subsystem hash is that of subsystem:
// kernel-format messages, other magics, other subsystems and short packets are dropped.
std::vector<sock_filter> udevSubsystemFilter(QByteArrayView subsystem);

// Whether udevd runs on this machine (its control socket exists): where it does not (a
// container, a bare initramfs) nothing is sent to its monitors.
bool udevRunning();

} // namespace tq::lnx
