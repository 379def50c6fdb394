// udevd's messages to its monitors: the header read by hand, and the socket filter that lets
// only block devices' events through, run by the kernel on a real socket.
#include "platform/linux/LinuxEvents.h"
#include "platform/linux/UdevMessages.h"

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tq::lnx;

namespace {

// The 40 bytes before the properties, with defaults that make a valid message once udevMessage
// fills in the length and hashes. The magic and the hashes are stored in network byte order, the
// sizes and the offset in the machine's own.
struct Header {
    char prefix[8] = {'l', 'i', 'b', 'u', 'd', 'e', 'v', '\0'};
    quint32 magic = htonl(0xfeedcafe);
    quint32 headerSize = 40;
    quint32 propertiesOffset = 40;
    quint32 propertiesLength = 0;
    quint32 subsystemHash = 0;
    quint32 devtypeHash = 0;
    quint32 tagsHigh = 0;
    quint32 tagsLow = 0;
};
// Eight prefix bytes and eight 32-bit fields, with no padding: the struct is copied out as raw
// bytes, and headerSize and propertiesOffset state this size.
static_assert(sizeof(Header) == 40);

// A message as udevd sends it for one device: the header, then its properties.
QByteArray udevMessage(const QByteArray &subsystem, const QByteArray &devtype, std::initializer_list<const char *> properties,
                       const std::function<void(Header &)> &change = {})
{
    QByteArray text;
    // Each property, the last one too, ends in a NUL, which propertiesLength counts.
    for (const char *p : properties)
        text += QByteArray(p) + '\0';
    Header h;
    h.propertiesLength = quint32(text.size());
    h.subsystemHash = htonl(udevStringHash(subsystem));
    h.devtypeHash = htonl(udevStringHash(devtype));
    // Runs after the fields are filled in, so a test can break one of them and leave the rest
    // valid; "propertiesLength += 1" needs the true length to be there already.
    if (change)
        change(h);
    return QByteArray(reinterpret_cast<const char *>(&h), sizeof h) + text;
}

const std::initializer_list<const char *> kSdbAdded = {"ACTION=add", "DEVPATH=/devices/pci0000:00/0000:00:05.0/ata2/host1/target1:0:0/1:0:0:0/block/sdb",
                                                       "SUBSYSTEM=block", "DEVNAME=/dev/sdb", "DEVTYPE=disk", "SEQNUM=5012",
                                                       "ID_SERIAL=WDC_WD40EFRX-68N32N0_WD-WCC7K0XXXXXX", "MAJOR=8", "MINOR=16"};

} // namespace

// SMHasher's verification of MurmurHash2: keys {}, {0}, {0,1}, ... {0..254} hashed with seeds
// 256 down to 1, then their 256 hashes hashed with seed 0, give 0x27864C1E.
TEST(UdevMessages, HashIsMurmurHash2)
{
    QByteArray key, hashes;
    for (int i = 0; i < 256; ++i) {
        // The hash is taken before the key grows: the first pass hashes the empty key with seed
        // 256, the last one 255 bytes with seed 1.
        const quint32 h = murmurHash2(key, quint32(256 - i));
        hashes.append(reinterpret_cast<const char *>(&h), 4);
        key.append(char(i));
    }
    EXPECT_EQ(murmurHash2(hashes, 0), 0x27864C1Eu);
}

// What a message yields: its properties, which then read like a kernel uevent; none for
// anything that is not a whole, well-formed message of udevd's.
TEST(UdevMessages, PropertiesOnlyOfWellFormedMessages)
{
    const QByteArray good = udevMessage("block", "disk", kSdbAdded);
    const auto properties = udevMessageProperties(good);
    ASSERT_TRUE(properties.has_value());
    const auto change = diskUevent(*properties);
    ASSERT_TRUE(change.has_value());
    EXPECT_TRUE(change->added);
    EXPECT_EQ(change->kernelName, QLatin1String("sdb"));
    EXPECT_TRUE(isBlockDeviceEvent(*properties));

    // A newer udevd's longer header is skipped over by its stated size.
    QByteArray longer = udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.headerSize = h.propertiesOffset = 48; });
    // The filler lies at bytes 40 to 47 and the properties now start at 48. A reader that assumed
    // a 40-byte header would take the filler for the start of "ACTION=add".
    longer.insert(40, QByteArray(8, '\x7f'));
    EXPECT_EQ(udevMessageProperties(longer), properties);

    struct Case {
        const char *what;
        QByteArray message;
    };
    // Most cases spoil one thing in an otherwise good message. The wrapping ones aim at 32-bit
    // sums: length 0xfffffff0 plus offset 40 wraps to 24, and offset 0xffffffff plus the length to
    // one less than the length, both of which would seem to lie within the message.
    const Case bad[] = {
        {"a kernel uevent", QByteArray("add@/devices/x/block/sdb\0ACTION=add\0SUBSYSTEM=block\0DEVNAME=sdb\0DEVTYPE=disk", 72)},
        {"empty", QByteArray()},
        {"header cut short", good.left(39)},
        {"another prefix", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.prefix[0] = 'L'; })},
        {"another magic", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.magic = 0xfeedcafe; })},
        {"header smaller than its fields", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.headerSize = 16; })},
        {"header larger than the message", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.headerSize = 4096; })},
        {"properties inside the header", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.propertiesOffset = 8; })},
        {"properties past the end", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.propertiesLength += 1; })},
        {"offset wrapping around", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.propertiesOffset = 0xffffffff; })},
        {"length wrapping around", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.propertiesLength = 0xfffffff0; })},
    };
    for (const Case &c : bad)
        EXPECT_FALSE(udevMessageProperties(c.message).has_value()) << c.what;
}

// The filter as the kernel runs it, on a datagram socket pair: only udevd's block messages pass.
TEST(UdevMessages, FilterPassesBlockDevicesOnly)
{
    int pair[2];
    // Datagrams keep each message whole, so the filter judges one at a time. Non-blocking, because
    // recv would otherwise wait forever for a message the filter dropped.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<sock_filter> filter = udevSubsystemFilter("block");
    // The length counts instructions, not bytes. The kernel copies the program when it is
    // attached, on the receiving end.
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    ASSERT_EQ(::setsockopt(pair[1], SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0) << strerror(errno);

    const QByteArray block = udevMessage("block", "partition", {"ACTION=change", "SUBSYSTEM=block", "DEVNAME=/dev/sdb1"});
    struct Case {
        const char *what;
        QByteArray message;
        bool passes;
    };
    // The subsystem hash lies at bytes 24 to 27, so the message cut to 26 bytes holds only half of
    // it; a filter's load beyond the end of a packet drops the packet.
    const Case cases[] = {
        {"block disk", udevMessage("block", "disk", kSdbAdded), true},
        {"block partition", block, true},
        {"power supply", udevMessage("power_supply", "", {"ACTION=change", "SUBSYSTEM=power_supply", "POWER_SUPPLY_CAPACITY=71"}), false},
        {"network", udevMessage("net", "", {"ACTION=add", "SUBSYSTEM=net", "INTERFACE=veth3"}), false},
        {"SCSI disk", udevMessage("scsi_disk", "", {"ACTION=add", "SUBSYSTEM=scsi_disk"}), false},
        {"a kernel uevent", QByteArray("add@/devices/x/block/sdb\0ACTION=add\0SUBSYSTEM=block", 50), false},
        {"another magic", udevMessage("block", "disk", kSdbAdded, [](Header &h) { h.magic = 0xfeedcafe; }), false},
        {"cut before the hash", block.left(26), false},
    };
    for (const Case &c : cases) {
        // The sender is told of full success even when the filter drops the message; only recv
        // shows the difference.
        ASSERT_EQ(::send(pair[0], c.message.constData(), size_t(c.message.size()), 0), c.message.size()) << c.what;
        char buffer[4096];
        const ssize_t n = ::recv(pair[1], buffer, sizeof buffer, 0);
        EXPECT_EQ(n >= 0, c.passes) << c.what;
        if (n >= 0) {
            // A filter's return value is the number of bytes to keep, so a passed message could
            // still arrive shortened.
            EXPECT_EQ(QByteArray(buffer, n), c.message) << c.what;
        }
    }
    ::close(pair[0]);
    ::close(pair[1]);
}
