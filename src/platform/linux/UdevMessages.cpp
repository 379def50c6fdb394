/*
 * Recognises udevd's monitor messages at two points: a socket filter program drops unwanted
 * packets, and udevMessageProperties checks a received message and copies out its property block.
 * Both rely on the same header offsets and magic number, so a change of layout must reach both.
 * The filter compares only the magic and the subsystem hash, which leaves the prefix and the
 * bounds to the parser. No state is kept between calls.
 */
#include "platform/linux/UdevMessages.h"

#include <cstring>

#include <arpa/inet.h>
#include <unistd.h>

namespace tq::lnx {

namespace {

constexpr char kPrefix[8] = {'l', 'i', 'b', 'u', 'd', 'e', 'v', '\0'};
constexpr quint32 kMagic = 0xfeedcafe;

// The header's fields, by byte offset.
constexpr size_t kMagicAt = 8;
constexpr size_t kHeaderSizeAt = 12;
constexpr size_t kPropertiesAt = 16;
constexpr size_t kPropertiesLengthAt = 20;
constexpr size_t kSubsystemHashAt = 24;
constexpr size_t kHeaderSize = 40;

// Copies with memcpy because the address need not be aligned. The caller must have checked the
// size, and the bytes keep their stored order, so network-order fields still need ntohl.
quint32 word(QByteArrayView message, size_t at)
{
    quint32 value;
    std::memcpy(&value, message.data() + at, sizeof value);
    return value;
}

} // namespace

quint32 murmurHash2(QByteArrayView key, quint32 seed)
{
    constexpr quint32 m = 0x5bd1e995;
    const auto *data = reinterpret_cast<const unsigned char *>(key.data());
    size_t length = size_t(key.size());
    quint32 h = seed ^ quint32(length);
    for (; length >= 4; data += 4, length -= 4) {
        quint32 k;
        std::memcpy(&k, data, sizeof k);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
    }
    // The one to three bytes left after the blocks: a 7-byte key has one block and enters at case
    // 3.
    switch (length) {
    case 3:
        h ^= quint32(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= quint32(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::optional<QByteArray> udevMessageProperties(QByteArrayView message)
{
    const size_t size = size_t(message.size());
    if (size < kHeaderSize || std::memcmp(message.data(), kPrefix, sizeof kPrefix) != 0 || ntohl(word(message, kMagicAt)) != kMagic)
        return std::nullopt;
    const size_t headerSize = word(message, kHeaderSizeAt);
    const size_t offset = word(message, kPropertiesAt);
    const size_t length = word(message, kPropertiesLengthAt);
    // Testing offset against size first keeps size - offset from wrapping: with size 100 and
    // offset 60, length may be at most 40.
    if (headerSize < kHeaderSize || headerSize > size || offset < headerSize || offset > size || length > size - offset)
        return std::nullopt;
    return QByteArray(message.data() + offset, qsizetype(length));
}

std::vector<sock_filter> udevSubsystemFilter(QByteArrayView subsystem)
{
    // A load beyond the packet's end ends the program with 0 (drop), so a short packet never
    // passes; the loads read in network order, which is how the header stores both words.
    const auto statement = [](quint16 code, quint32 k) { return sock_filter{code, 0, 0, k}; };
    const auto jump = [](quint16 code, quint32 k, quint8 ifTrue, quint8 ifFalse) { return sock_filter{code, ifTrue, ifFalse, k}; };
    // A match jumps over the next instruction, the drop; a mismatch falls into it. The last value
    // accepts the packet at full length.
    return {
        statement(BPF_LD | BPF_W | BPF_ABS, kMagicAt),
        jump(BPF_JMP | BPF_JEQ | BPF_K, kMagic, 1, 0),
        statement(BPF_RET | BPF_K, 0),
        statement(BPF_LD | BPF_W | BPF_ABS, kSubsystemHashAt),
        jump(BPF_JMP | BPF_JEQ | BPF_K, udevStringHash(subsystem), 1, 0),
        statement(BPF_RET | BPF_K, 0),
        statement(BPF_RET | BPF_K, 0xffffffff),
    };
}

bool udevRunning()
{
    return ::access("/run/udev/control", F_OK) == 0;
}

} // namespace tq::lnx
