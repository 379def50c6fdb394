// Facts about the computer and its user: names, model, administrator status, reachability.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tq {

struct Reachability {
    bool reachable = false;
    bool connectionRequired = false; // a connection must be set up first (dial-up, VPN on demand)
};

class HostFacts {
public:
    virtual ~HostFacts() = default;

    // The local host name used for link-local service discovery, without ".local"; empty when
    // the system has none, null when the configuration store cannot be asked.
    virtual QString localHostName() const = 0;
    // The model identifier ("MacBookPro18,3"; DMI product name on Linux); empty when unknown.
    virtual QString model() const = 0;
    // The login name of the user the process runs as; empty when unknown.
    virtual QString userName() const = 0;
    // The groups that user belongs to (primary and supplementary), by name.
    virtual QStringList userGroups() const = 0;
    // The groups whose members administer this computer ("admin"; "sudo", "wheel", "admin").
    virtual QStringList administratorGroups() const = 0;
    // Whether the network is reachable; none when the question cannot be answered.
    virtual std::optional<Reachability> reachability() const = 0;
};

} // namespace tq
