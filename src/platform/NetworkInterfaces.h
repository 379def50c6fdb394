// The network interfaces and their addresses, in the system's order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tq {

enum class AddressFamily { IPv4, IPv6 };

struct InterfaceAddress {
    AddressFamily family = AddressFamily::IPv4;
    QString text; // numeric form: "192.168.1.20", "fe80::1%eth0"; empty when it has none
};

struct NetworkInterface {
    QString name;              // "eth0", "enp3s0", "lo"
    bool up = false;
    bool loopback = false;
    bool ethernet = false;     // a wired (or Ethernet-like) interface with a hardware address
    bool primary = false;      // the primary Ethernet interface of the computer
    QByteArray hardwareAddress; // 6 bytes for Ethernet; empty when none or unreadable
    QList<InterfaceAddress> addresses;
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // None when the list cannot be read; errorText then tells why (strerror).
    virtual std::optional<QList<NetworkInterface>> interfaces(QString *errorText = nullptr) const = 0;
};

} // namespace tq
