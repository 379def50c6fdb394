/*
 * Reads power supplies, network interfaces and facts about the host and its user from procfs,
 * sysfs and the C library. The free functions work only on the values passed to them, while the
 * class methods fetch those values through root_ and hand them over. For interfaces, the facts are
 * gathered by name from two sources, then sorted, and one interface is marked primary with the
 * help of the default routes. Reachability uses the same routes. Calls that ask the running system
 * for addresses or the host name are skipped when root_ points elsewhere.
 */
#include "platform/linux/LinuxHost.h"

#include <QHash>

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tq::lnx {

// ---- Power --------------------------------------------------------------------------------

std::optional<PowerSource> powerSourceOf(const PowerSupplyAttributes &supply)
{
    // The scope "Device" marks the battery of a peripheral, such as a wireless mouse, which does
    // not power the computer.
    if (supply.scope.compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    PowerSource source;
    source.name = supply.name;
    // Only "Discharging" counts as running on battery. "Full", "Not charging" or a missing status
    // all give AC. Any other supply, such as a mains adapter, gets a state only while online is
    // "1"; unplugged, it is still listed, with the default state.
    if (supply.type == QLatin1String("Battery") || supply.type == QLatin1String("UPS"))
        source.state = QLatin1String(supply.status == QLatin1String("Discharging") ? kPowerStateBattery : kPowerStateAC);
    else if (supply.online == QLatin1String("1"))
        source.state = QLatin1String(kPowerStateAC);
    return source;
}

std::optional<QList<PowerSource>> LinuxPower::powerSources() const
{
    const QString folder = QStringLiteral("/sys/class/power_supply");
    QList<PowerSource> sources;
    for (const QString &name : root_.list(folder)) {
        // A missing attribute becomes an empty string, as supplies do not all have the same files:
        // a mains adapter has no status, for example.
        auto value = [&](const char *attribute) {
            return root_.readValue(folder + u'/' + name + u'/' + QLatin1String(attribute)).value_or(QString());
        };
        const PowerSupplyAttributes supply{name, value("type"), value("status"), value("scope"), value("online")};
        if (const auto source = powerSourceOf(supply))
            sources.append(*source);
    }
    return sources;
}

// ---- Network ------------------------------------------------------------------------------

static QList<QByteArrayList> tableRows(const QByteArray &text)
{
    QList<QByteArrayList> rows;
    for (const QByteArray &line : text.split('\n')) {
        // simplified() turns tabs and runs of spaces into single spaces, so that split() gives no
        // empty fields and the column numbers used by the callers hold.
        const QByteArrayList fields = line.simplified().split(' ');
        if (!line.trimmed().isEmpty())
            rows.append(fields);
    }
    return rows;
}

// A default route is one whose destination and mask, or prefix length, are zero. The IPv4 heading
// row needs no special case, since "Destination" is not "00000000". Each interface is listed once,
// at its best place.
QStringList defaultRouteInterfaces(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes)
{
    constexpr unsigned kRouteUp = 0x0001, kRouteReject = 0x0200; // RTF_UP, RTF_REJECT
    struct Route {
        QString interface;
        qulonglong metric;
    };
    auto usable = [&](const QByteArray &interface, const QByteArray &flagsHex) {
        bool ok = false;
        const unsigned flags = flagsHex.toUInt(&ok, 16);
        // Flags that are not hexadecimal disqualify the route. "0003" passes, being up and through
        // a gateway; "00200200" does not, because it has the reject bit that the kernel sets on
        // its unreachable IPv6 default.
        return ok && (flags & kRouteUp) && !(flags & kRouteReject) && interface != "lo";
    };
    QList<Route> ipv4, ipv6;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT (hexadecimal)
    for (const QByteArrayList &row : tableRows(ipv4Routes))
        if (row.size() >= 8 && row[1] == "00000000" && row[7] == "00000000" && usable(row[0], row[3]))
            ipv4.append({QString::fromUtf8(row[0]), row[6].toULongLong()});
    // destination, prefix length, source, its prefix length, next hop, metric, reference count,
    // use count, flags, device
    for (const QByteArrayList &row : tableRows(ipv6Routes))
        if (row.size() >= 10 && row[0] == QByteArray(32, '0') && row[1] == "00" && usable(row[9], row[8]))
            ipv6.append({QString::fromUtf8(row[9]), row[5].toULongLong(nullptr, 16)});
    // The lowest metric wins, and equal ones keep the kernel's order because the sort is stable.
    // The IPv4 table writes metrics in decimal and the IPv6 table in hexadecimal, where "00000400"
    // is 1024, hence the different parsing above.
    auto byMetric = [](const Route &a, const Route &b) { return a.metric < b.metric; };
    std::stable_sort(ipv4.begin(), ipv4.end(), byMetric);
    std::stable_sort(ipv6.begin(), ipv6.end(), byMetric);
    QStringList interfaces;
    // All IPv4 routes come before the IPv6 ones whatever their metrics: IPv4 through wlan0 at 600
    // is listed before IPv6 through eth0 at 100.
    for (const Route &route : ipv4 + ipv6)
        if (!interfaces.contains(route.interface))
            interfaces.append(route.interface);
    return interfaces;
}

// Accepts any number of groups, so the caller has to check the length. One bad group empties the
// whole result, and so does empty text, because its single empty part is not a number.
QByteArray parseHardwareAddress(const QString &text)
{
    const QStringList parts = text.trimmed().split(u':');
    QByteArray bytes;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || value > 255)
            return QByteArray();
        bytes.append(char(value));
    }
    return bytes;
}

// Sorts the facts, turns each into an interface, and marks at most one as primary. Only Ethernet
// interfaces qualify, so the list may have no primary at all.
QList<NetworkInterface> assembleInterfaces(QList<InterfaceFacts> facts, const QStringList &defaultRoutes)
{
    constexpr int kEther = 1, kLoopbackType = 772; // ARPHRD_ETHER, ARPHRD_LOOPBACK
    std::stable_sort(facts.begin(), facts.end(), [](const InterfaceFacts &a, const InterfaceFacts &b) {
        // An index of 0 means unknown and sorts last, as if it were INT_MAX.
        return (a.index > 0 ? a.index : INT_MAX) < (b.index > 0 ? b.index : INT_MAX);
    });
    QList<NetworkInterface> interfaces;
    for (const InterfaceFacts &fact : std::as_const(facts)) {
        NetworkInterface interface;
        interface.name = fact.name;
        interface.up = fact.flags & IFF_UP;
        interface.loopback = (fact.flags & IFF_LOOPBACK) || fact.type == kLoopbackType;
        // The hardware type alone is not enough: the address must have six bytes too. Wi-Fi
        // interfaces and bridges also report type 1 and so count as Ethernet here.
        interface.ethernet = !interface.loopback && fact.type == kEther && fact.hardwareAddress.size() == 6;
        interface.hardwareAddress = fact.hardwareAddress;
        interface.addresses = fact.addresses;
        interfaces.append(interface);
    }
    // Three passes, each run only if the one before found nothing: the best default route on an
    // Ethernet interface, then the first Ethernet interface with a device behind it, then any
    // Ethernet interface. If the default routes are tun0 and then eth0, tun0 is passed over for
    // not being Ethernet and eth0 becomes primary.
    qsizetype primary = -1;
    for (const QString &route : defaultRoutes) {
        for (qsizetype i = 0; i < interfaces.size() && primary < 0; ++i)
            if (interfaces.at(i).name == route && interfaces.at(i).ethernet)
                primary = i;
        if (primary >= 0)
            break;
    }
    // interfaces was filled in the order of the sorted facts, so the same position means the same
    // interface in both lists. Leaving out a fact in the loop above would break this.
    for (qsizetype i = 0; i < interfaces.size() && primary < 0; ++i)
        if (interfaces.at(i).ethernet && facts.at(i).hardware)
            primary = i;
    for (qsizetype i = 0; i < interfaces.size() && primary < 0; ++i)
        if (interfaces.at(i).ethernet)
            primary = i;
    if (primary >= 0)
        interfaces[primary].primary = true;
    return interfaces;
}

QStringList LinuxNetwork::defaultRoutes() const
{
    // A table that cannot be read counts as empty, for example ipv6_route on a kernel without
    // IPv6.
    return defaultRouteInterfaces(root_.readFile(QStringLiteral("/proc/net/route")).value_or(QByteArray()),
                                  root_.readFile(QStringLiteral("/proc/net/ipv6_route")).value_or(QByteArray()));
}

std::optional<QList<NetworkInterface>> LinuxNetwork::interfaces(QString *errorText) const
{
    QList<InterfaceFacts> facts;
    QHash<QString, qsizetype> byName;
    // Finds the record for a name or appends a new one. The reference points into the list, and
    // the next call may append and move the elements, so it must not be kept beyond that. The
    // positions in byName stay valid because nothing is removed or sorted here.
    auto factsOf = [&](const QString &name) -> InterfaceFacts & {
        if (!byName.contains(name)) {
            byName.insert(name, facts.size());
            facts.append(InterfaceFacts{});
            facts.last().name = name;
        }
        return facts[byName.value(name)];
    };

    // Addresses come from the running system only; a fake root has none.
    if (root_.root().isEmpty()) {
        ifaddrs *list = nullptr;
        if (::getifaddrs(&list) != 0) {
            if (errorText)
                *errorText = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        // getifaddrs gives one entry per address, so a name comes up several times and factsOf
        // merges its entries into one record.
        for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
            InterfaceFacts &fact = factsOf(QString::fromUtf8(entry->ifa_name));
            fact.flags = entry->ifa_flags;
            // An interface can be listed without an address; its flags have been recorded by then.
            if (!entry->ifa_addr)
                continue;
            const int family = entry->ifa_addr->sa_family;
            // The packet-level entry carries the interface index and the hardware address, not an
            // IP address.
            if (family == AF_PACKET) {
                const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
                fact.index = link->sll_ifindex;
                if (link->sll_halen == 6)
                    fact.hardwareAddress = QByteArray(reinterpret_cast<const char *>(link->sll_addr), 6);
                continue;
            }
            if (family != AF_INET && family != AF_INET6)
                continue;
            char text[NI_MAXHOST] = {};
            const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            InterfaceAddress address;
            address.family = family == AF_INET ? AddressFamily::IPv4 : AddressFamily::IPv6;
            // NI_NUMERICHOST keeps this from asking a name server. If the conversion fails, the
            // address is still appended, with its family and empty text.
            if (::getnameinfo(entry->ifa_addr, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                address.text = QString::fromLatin1(text);
            fact.addresses.append(address);
        }
        ::freeifaddrs(list);
    }

    // sysfs adds interfaces without addresses, and what getifaddrs does not tell.
    const QString net = QStringLiteral("/sys/class/net/");
    for (const QString &name : root_.list(QStringLiteral("/sys/class/net"))) {
        InterfaceFacts &fact = factsOf(name);
        const QString folder = net + name;
        // An index already found through getifaddrs is kept; 0 means there was none.
        if (fact.index == 0)
            fact.index = root_.readValue(folder + QStringLiteral("/ifindex")).value_or(QString()).toInt();
        // Flags are written in hexadecimal with a prefix, which base 16 accepts: "0x1003" is up,
        // broadcast and multicast. An unreadable file gives 0, meaning down.
        if (!root_.root().isEmpty() || fact.flags == 0)
            fact.flags = root_.readValue(folder + QStringLiteral("/flags")).value_or(QString()).toUInt(nullptr, 16);
        // The fallback of -1 matches neither Ethernet nor loopback, whereas 0 is a real hardware
        // type.
        fact.type = root_.readValue(folder + QStringLiteral("/type")).value_or(QStringLiteral("-1")).toInt();
        // The kernel makes the "device" link only for an interface with a parent device, so
        // bridges and other purely virtual interfaces lack it.
        fact.hardware = root_.exists(folder + QStringLiteral("/device"));
        if (fact.hardwareAddress.isEmpty())
            fact.hardwareAddress = parseHardwareAddress(root_.readValue(folder + QStringLiteral("/address")).value_or(QString()));
    }
    return assembleInterfaces(facts, defaultRoutes());
}

// ---- Host facts ---------------------------------------------------------------------------

QString shortHostName(const QString &hostName)
{
    // "nas.example.org" gives "nas"; a name without a dot is returned whole.
    return hostName.section(u'.', 0, 0);
}

QString modelFromDmi(const QString &vendor, const QString &product)
{
    // Placeholders that firmware leaves in these fields. They are compared exactly, including
    // case, after trimming, so another spelling needs its own entry.
    static const QStringList fillers = {
        QStringLiteral("To Be Filled By O.E.M."), QStringLiteral("To be filled by O.E.M."), QStringLiteral("System Product Name"),
        QStringLiteral("System manufacturer"),    QStringLiteral("Default string"),         QStringLiteral("Not Applicable"),
        QStringLiteral("Not Specified"),          QStringLiteral("None"),                   QStringLiteral("OEM"),
        QStringLiteral("O.E.M."),
    };
    const QString v = fillers.contains(vendor.trimmed()) ? QString() : vendor.trimmed();
    const QString p = fillers.contains(product.trimmed()) ? QString() : product.trimmed();
    if (p.isEmpty())
        return v;
    // Avoids naming the vendor twice: "ABC" with "abc X1" gives "abc X1", while "ABC" with "X1"
    // gives "ABC X1".
    if (v.isEmpty() || p.startsWith(v, Qt::CaseInsensitive))
        return p;
    return v + u' ' + p;
}

QString LinuxHostFacts::localHostName() const
{
    if (const auto name = root_.readValue(QStringLiteral("/proc/sys/kernel/hostname")))
        return shortHostName(*name);
    // With another root, the running machine's name would be the wrong answer, so the result is
    // empty.
    if (!root_.root().isEmpty())
        return QString();
    char name[256] = {};
    // The last byte is held back and stays zero, because gethostname need not terminate a name it
    // had to cut.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return shortHostName(QString::fromLocal8Bit(name));
}

// DMI is asked first, and the device tree only if DMI gives nothing usable. Device tree strings
// end with a null byte, so the text is cut at the first one to keep it out of the result.
QString LinuxHostFacts::model() const
{
    const QString dmi = modelFromDmi(root_.readValue(QStringLiteral("/sys/class/dmi/id/sys_vendor")).value_or(QString()),
                                     root_.readValue(QStringLiteral("/sys/class/dmi/id/product_name")).value_or(QString()));
    if (!dmi.isEmpty())
        return dmi;
    // Machines without DMI (ARM boards) name themselves in the device tree.
    if (auto model = root_.readFile(QStringLiteral("/sys/firmware/devicetree/base/model"), 4096))
        return QString::fromUtf8(model->left(model->indexOf('\0') < 0 ? model->size() : model->indexOf('\0'))).trimmed();
    return QString();
}

// The strings in entry point into buffer, so the caller must keep the buffer alive and unchanged
// while using them. A user without an entry makes getpwuid_r return 0 with found null, hence the
// second test. The lookup is by effective user id.
static bool passwdEntry(passwd *entry, std::vector<char> &buffer)
{
    passwd *found = nullptr;
    buffer.resize(16384);
    return ::getpwuid_r(::geteuid(), entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

QString LinuxHostFacts::userName() const
{
    passwd entry{};
    std::vector<char> buffer;
    if (!passwdEntry(&entry, buffer))
        return QString();
    return QString::fromLocal8Bit(entry.pw_name);
}

// Takes the groups from the user database, including the primary group, and not from the running
// process. A group added since login therefore shows up here already.
QStringList LinuxHostFacts::userGroups() const
{
    passwd entry{};
    std::vector<char> buffer;
    if (!passwdEntry(&entry, buffer))
        return {};
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When there are more than 64 groups the call returns -1 and writes the needed number to
    // count, so the second call has enough room.
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            return {};
    }
    // On success count holds the number actually stored, and the unused places must go, or their
    // zeros would be looked up as group 0, root.
    groups.resize(std::size_t(count));
    QStringList names;
    std::vector<char> groupBuffer(16384);
    for (gid_t gid : groups) {
        group record{};
        group *found = nullptr;
        // A group id without a name is left out. The name is copied before the next round reuses
        // the buffer.
        if (::getgrgid_r(gid, &record, groupBuffer.data(), groupBuffer.size(), &found) == 0 && found)
            names.append(QString::fromLocal8Bit(record.gr_name));
    }
    return names;
}

QStringList LinuxHostFacts::administratorGroups() const
{
    // sudo (Debian, Ubuntu), wheel (Fedora, Arch, SUSE), admin (older Ubuntu); root's own group
    // stands for the superuser.
    return {QStringLiteral("sudo"), QStringLiteral("wheel"), QStringLiteral("admin"), QStringLiteral("root")};
}

std::optional<Reachability> LinuxHostFacts::reachability() const
{
    // Without either routing table the answer is unknown, which is different from a result that
    // says not reachable.
    if (!root_.exists(QStringLiteral("/proc/net/route")) && !root_.exists(QStringLiteral("/proc/net/ipv6_route")))
        return std::nullopt;
    Reachability reachability;
    for (const QString &interface : network_.defaultRoutes()) {
        const unsigned flags = root_.readValue(QStringLiteral("/sys/class/net/%1/flags").arg(interface)).value_or(QString()).toUInt(nullptr, 16);
        // The routes were already filtered by their own up flag; this tests the flag of the
        // interface. One interface that is up is enough, and no packet is sent to find out.
        if (flags & IFF_UP)
            reachability.reachable = true;
    }
    return reachability;
}

} // namespace tq::lnx
