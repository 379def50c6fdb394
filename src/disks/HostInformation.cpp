// Facts about the host for message placeholders, support texts and check decisions.
#include "disks/ZuHostInformation.h"

#include "platform/Platform.h"
#include "support/Log.h"

#include <cstdio>

namespace {

// Codes of the registry calls whose failures the hardware-address lookup reports.
constexpr quint32 kRegistryError = 0xE00002BC;    // the interface list cannot be read
constexpr quint32 kRegistryNotFound = 0xE00002F0; // an interface without a readable address

} // namespace

QString ZuHostInformation::ipName()
{
    const QString name = tq::platform().host().localHostName();
    if (name.isNull()) {
        tq_log_level(kLogError, "Error: SCDynamicStoreCreate == NULL, %i", 642);
        return QStringLiteral("");
    }
    if (name.isEmpty()) {
        tq_log_level(kLogError, "Error: SCDynamicStoreCopyLocalHostName == NULL, %i", 632);
        return QStringLiteral("");
    }
    return makeString("%@.local", name);
}

QString ZuHostInformation::ipAddress(bool ipv6)
{
    const QString fallback = ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    QString error;
    const auto interfaces = tq::platform().network().interfaces(&error);
    if (!interfaces) {
        // A passing shortage (of memory or descriptors) must not end a monitor that runs all
        // the time: say so where the system's tools would, and answer as for no address.
        std::fprintf(stderr, "getifaddrs: %s\n", error.toLocal8Bit().constData());
        tq_log_level(kLogError, "getifaddrs: %@", error);
        return fallback;
    }
    const tq::AddressFamily family = ipv6 ? tq::AddressFamily::IPv6 : tq::AddressFamily::IPv4;
    for (const tq::NetworkInterface &interface : *interfaces) {
        if (!interface.up || interface.loopback || interface.name.startsWith(QLatin1String("lo")))
            continue;
        for (const tq::InterfaceAddress &address : interface.addresses)
            if (address.family == family && !address.text.isEmpty() && address.text.size() <= 64)
                return address.text;
    }
    return fallback;
}

QString ZuHostInformation::macAddress()
{
    const auto interfaces = tq::platform().network().interfaces();
    if (!interfaces) {
        tq_log_level(kLogError, "Error:    FindEthernetInterfaces returned 0x%08x", kRegistryError);
        return QStringLiteral("");
    }
    bool anyFound = false;
    QByteArray address;
    for (const tq::NetworkInterface &interface : *interfaces) {
        if (!interface.ethernet || !interface.primary)
            continue;
        anyFound = true;
        // The last primary interface read wins, also when its address cannot be read.
        address = interface.hardwareAddress;
        if (address.size() != 6)
            tq_log_level(kLogError, "Error:    IORegistryEntryGetParentEntry returned 0x%08x", kRegistryNotFound);
    }
    // A Linux machine without a wired network card (Wi-Fi only, a virtual machine without one, a
    // container) has no primary Ethernet interface: nothing is wrong, the address is empty.
    if (!anyFound)
        return QStringLiteral("");
    if (address.size() != 6) {
        tq_log_level(kLogError, "Error:    GetMACAddress returned 0x%08x", kRegistryNotFound);
        return QStringLiteral("");
    }
    QStringList bytes;
    for (char byte : std::as_const(address))
        bytes.append(makeString("%02x", unsigned(quint8(byte))));
    return bytes.join(u':');
}

QString ZuHostInformation::machineType()
{
    // The system value is read into 256 bytes, so at most 255 characters come back.
    return tq::platform().host().model().left(255);
}

bool ZuHostInformation::isUserAdmin()
{
    tq::HostFacts &host = tq::platform().host();
    if (host.userName().isEmpty())
        return false;
    const QStringList groups = host.userGroups();
    for (const QString &group : host.administratorGroups())
        if (groups.contains(group))
            return true;
    return false;
}

bool ZuHostInformation::isOnline()
{
    const auto reachability = tq::platform().host().reachability();
    return reachability && reachability->reachable && !reachability->connectionRequired;
}

bool ZuHostInformation::runsOnBattery()
{
    const auto sources = tq::platform().power().powerSources();
    if (!sources)
        return false;
    for (const tq::PowerSource &source : *sources)
        if (source.state == QLatin1String(tq::kPowerStateBattery))
            return true;
    return false;
}
