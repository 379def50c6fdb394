// Power supplies, network interfaces and host facts of a Linux machine: /sys/class/power_supply,
// getifaddrs(3) with /sys/class/net and the routing tables in /proc/net, gethostname(2), DMI,
// the user and group database.
#pragma once

#include "platform/HostFacts.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerSources.h"
#include "platform/linux/SysRoot.h"

namespace tq::lnx {

// ---- Pure pieces --------------------------------------------------------------------------

// One supply's attributes (power_supply class ABI): "type" Battery, UPS, Mains, USB; "status"
// Charging, Discharging, Not charging, Full, Unknown; "scope" Device for a peripheral's own
// battery (a mouse), which says nothing about the computer; "online" for adapters.
struct PowerSupplyAttributes {
    QString name, type, status, scope, online;
};
// None for a supply that does not power the computer.
std::optional<PowerSource> powerSourceOf(const PowerSupplyAttributes &supply);

// The interfaces that carry a default route in /proc/net/route (IPv4) and /proc/net/ipv6_route,
// in the tables' order; reject routes and the loopback are left out.
QStringList defaultRouteInterfaces(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes);

// What the system says about one interface.
struct InterfaceFacts {
    QString name;
    int index = 0;          // ifindex; orders the list
    unsigned flags = 0;     // IFF_UP, IFF_LOOPBACK, ...
    int type = -1;          // ARPHRD_*: 1 Ethernet (and Wi-Fi), 772 loopback
    bool hardware = false;  // backed by a device (/sys/class/net/<name>/device)
    QByteArray hardwareAddress;
    QList<InterfaceAddress> addresses;
};
// The interface list: in index order, the primary one the interface of the first default route
// when it is Ethernet-like, else the first Ethernet interface with hardware, else the first one.
QList<NetworkInterface> assembleInterfaces(QList<InterfaceFacts> facts, const QStringList &defaultRoutes);

// "aa:bb:cc:dd:ee:ff" to its bytes; empty when malformed.
QByteArray parseHardwareAddress(const QString &text);

// The name before the first dot: the link-local host name of "desk.example.org" is "desk".
QString shortHostName(const QString &hostName);

// A model name from DMI: "LENOVO 20XW0055GE", the vendor left out when the product name already
// begins with it, filler such as "To Be Filled By O.E.M." dropped.
QString modelFromDmi(const QString &vendor, const QString &product);

// ---- The machine's -------------------------------------------------------------------------

class LinuxPower final : public PowerSources {
public:
    explicit LinuxPower(SysRoot root) : root_(std::move(root)) {}
    std::optional<QList<PowerSource>> powerSources() const override;

private:
    SysRoot root_;
};

class LinuxNetwork final : public NetworkInterfaces {
public:
    explicit LinuxNetwork(SysRoot root) : root_(std::move(root)) {}
    std::optional<QList<NetworkInterface>> interfaces(QString *errorText) const override;
    QStringList defaultRoutes() const;

private:
    SysRoot root_;
};

class LinuxHostFacts final : public HostFacts {
public:
    explicit LinuxHostFacts(SysRoot root) : root_(std::move(root)), network_(root_) {}
    QString localHostName() const override;
    QString model() const override;
    QString userName() const override;
    QStringList userGroups() const override;
    QStringList administratorGroups() const override;
    std::optional<Reachability> reachability() const override;

private:
    SysRoot root_;
    LinuxNetwork network_;
};

} // namespace tq::lnx
