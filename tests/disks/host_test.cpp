// Host facts: addresses, hardware address, names, administrator, reachability, battery.
#include "simulated.h"

#include "support/log_capture.h"

namespace {

// The argument is pasted into the document as it is, so it must be a complete JSON array. The
// functions under test are not handed the simulation, so keep the returned object in a variable
// while calling them.
Simulated withNetwork(const QByteArray &interfaces)
{
    return Simulated::fromJson(R"({"network": {"interfaces": )" + interfaces + "}}");
}

} // namespace

TEST(HostInformation, IpAddresses)
{
    struct Case {
        const char *what;
        QByteArray interfaces;
        QString ipv4, ipv6;
    };
    const Case cases[] = {
        {"loopback only",
         R"([{"name": "lo0", "loopback": true, "addresses": [{"address": "127.0.0.1"}, {"family": "ipv6", "address": "::1"}]}])",
         "127.0.0.1", "::1"},
        {"a loopback not flagged as such is known by its name",
         R"([{"name": "lo", "addresses": [{"address": "127.0.0.1"}, {"family": "ipv6", "address": "::1"}]}])", "127.0.0.1", "::1"},
        {"an interface that is down is passed over",
         R"([{"name": "en0", "up": false, "addresses": [{"address": "10.0.0.1"}, {"family": "ipv6", "address": "2001:db8::1"}]},
             {"name": "en1", "addresses": [{"address": "10.0.0.2"}]}])",
         "10.0.0.2", "::1"},
        {"the first address of the family, interfaces in order",
         R"([{"name": "en0", "addresses": [{"family": "ipv6", "address": "fe80::1%en0"}, {"address": "192.168.1.20"}]},
             {"name": "en1", "addresses": [{"address": "10.0.0.2"}, {"family": "ipv6", "address": "2001:db8::2"}]}])",
         "192.168.1.20", "fe80::1%en0"},
        {"an interface without addresses", R"([{"name": "en0"}, {"name": "en1", "addresses": [{"address": "10.1.1.1"}]}])", "10.1.1.1", "::1"},
        {"no interfaces", "[]", "127.0.0.1", "::1"},
    };
    for (const Case &c : cases) {
        Simulated sim = withNetwork(c.interfaces);
        // Catches a mistake in the JSON text here, before it can show up as a wrong address.
        ASSERT_TRUE(sim.valid()) << c.what;
        EXPECT_EQ(ZuHostInformation::ipAddress(false), c.ipv4) << c.what;
        EXPECT_EQ(ZuHostInformation::ipAddress(true), c.ipv6) << c.what;
    }
}

TEST(HostInformation, UnreadableInterfaceListGivesTheLoopbackAddressesAndALogLine)
{
    Simulated sim = Simulated::fromJson(R"({"network": {"error": "Cannot allocate memory"}})");
    ASSERT_TRUE(sim.valid());
    LogCapture log;
    EXPECT_EQ(ZuHostInformation::ipAddress(false), "127.0.0.1");
    // Compared before macAddress() is called, so the list holds only what the address lookup
    // logged.
    EXPECT_EQ(log.errors(), QStringList{"getifaddrs: Cannot allocate memory"});
    EXPECT_EQ(ZuHostInformation::macAddress(), "");
}

TEST(HostInformation, HardwareAddress)
{
    struct Case {
        const char *what;
        QByteArray interfaces;
        QString address;
        QStringList errors;
    };
    // Only an interface marked primary counts: en0 without that mark gives an empty address and no
    // log line, even though it has one. A primary interface lacking an address is an error and
    // logs two lines. The results are in lower case with colons.
    const Case cases[] = {
        // The bytes 0, 26, 43, 60, 77, 94.
        {"primary Ethernet", R"([{"name": "en0", "ethernet": true, "primary": true, "hardware_address": "00:1a:2b:3c:4d:5e"}])",
         "00:1a:2b:3c:4d:5e", {}},
        {"upper-case digits read back in lower case",
         R"([{"name": "en0", "ethernet": true, "primary": true, "hardware_address": "A4:83:E7:0F:FF:01"}])", "a4:83:e7:0f:ff:01", {}},
        {"the last primary interface wins",
         R"([{"name": "en0", "ethernet": true, "primary": true, "hardware_address": "00:00:00:00:00:01"},
             {"name": "en1", "ethernet": true, "primary": true, "hardware_address": "00:00:00:00:00:02"}])",
         "00:00:00:00:00:02", {}},
        // No wired card is no fault on Linux: nothing logged.
        {"no primary interface", R"([{"name": "en0", "ethernet": true, "hardware_address": "00:1a:2b:3c:4d:5e"}])", "", {}},
        {"no interface at all", "[]", "", {}},
        {"primary interface without an address", R"([{"name": "en0", "ethernet": true, "primary": true}])", "",
         {"Error:    IORegistryEntryGetParentEntry returned 0xe00002f0", "Error:    GetMACAddress returned 0xe00002f0"}},
    };
    for (const Case &c : cases) {
        Simulated sim = withNetwork(c.interfaces);
        ASSERT_TRUE(sim.valid()) << c.what;
        // A new capture for each case, so lines from the one before do not count.
        LogCapture log;
        EXPECT_EQ(ZuHostInformation::macAddress(), c.address) << c.what;
        EXPECT_EQ(log.errors(), c.errors) << c.what;
    }
}

TEST(HostInformation, HostName)
{
    struct Case {
        QByteArray host;
        QString name;
        QStringList errors;
    };
    // A usable name gets .local appended. An empty name and a null one both give an empty result,
    // but they log different lines, which tells the two failures apart.
    const Case cases[] = {
        {R"({"local_host_name": "studio-mac"})", "studio-mac.local", {}},
        {R"({"local_host_name": ""})", "", {"Error: SCDynamicStoreCopyLocalHostName == NULL, 632"}},
        {R"({"local_host_name": null})", "", {"Error: SCDynamicStoreCreate == NULL, 642"}},
    };
    for (const Case &c : cases) {
        Simulated sim = Simulated::fromJson(R"({"host": )" + c.host + "}");
        ASSERT_TRUE(sim.valid());
        LogCapture log;
        EXPECT_EQ(ZuHostInformation::ipName(), c.name) << c.host.constData();
        EXPECT_EQ(log.errors(), c.errors) << c.host.constData();
    }
}

TEST(HostInformation, Administrator)
{
    struct Case {
        QByteArray host;
        bool admin;
    };
    // The user is an administrator when one of their groups is among the administrator groups.
    // Without admin_groups, the group admin counts; a given list replaces that, so with an empty
    // one sudo does not help. Without a user name the answer is no, even with the group admin.
    const Case cases[] = {
        {R"({"user": "ada", "groups": ["staff", "admin"]})", true},
        {R"({"user": "guest", "groups": ["staff"]})", false},
        {R"({"user": "ada", "groups": ["ada", "sudo"], "admin_groups": ["sudo", "wheel", "admin"]})", true},
        {R"({"user": "ada", "groups": ["sudo"], "admin_groups": []})", false},
        {R"({"user": "", "groups": ["admin"]})", false},
    };
    for (const Case &c : cases) {
        Simulated sim = Simulated::fromJson(R"({"host": )" + c.host + "}");
        ASSERT_TRUE(sim.valid());
        EXPECT_EQ(ZuHostInformation::isUserAdmin(), c.admin) << c.host.constData();
    }
}

TEST(HostInformation, Reachability)
{
    // Online means reachable without first having to set up a connection; reachable alone is not
    // enough. Null, where nothing is known, counts as offline.
    const std::pair<QByteArray, bool> cases[] = {
        {R"({"reachability": {"reachable": true}})", true},
        {R"({"reachability": {"reachable": true, "connection_required": true}})", false},
        {R"({"reachability": {"reachable": false}})", false},
        {R"({"reachability": null})", false},
    };
    for (const auto &[host, online] : cases) {
        Simulated sim = Simulated::fromJson(R"({"host": )" + host + "}");
        ASSERT_TRUE(sim.valid());
        EXPECT_EQ(ZuHostInformation::isOnline(), online) << host.constData();
    }
}

TEST(HostInformation, Battery)
{
    // One source in the state Battery Power is enough, wherever it stands in the list: the UPS on
    // mains before it changes nothing. A battery that is present but on mains does not count.
    const std::pair<QByteArray, bool> cases[] = {
        {"[]", false}, // a desktop without battery
        {"null", false}, // the list cannot be read
        {R"([{"name": "InternalBattery-0", "state": "AC Power"}])", false},
        {R"([{"name": "UPS", "state": "AC Power"}, {"name": "InternalBattery-0", "state": "Battery Power"}])", true},
    };
    for (const auto &[sources, battery] : cases) {
        Simulated sim = Simulated::fromJson(R"({"power_sources": )" + sources + "}");
        ASSERT_TRUE(sim.valid());
        EXPECT_EQ(ZuHostInformation::runsOnBattery(), battery) << sources.constData();
    }
}

TEST(HostInformation, ModelIsCutTo255Characters)
{
    // 300 letters, 45 more than the limit. The rest of the JSON is joined around them, since the
    // raw string cannot repeat a letter.
    Simulated sim = Simulated::fromJson(R"({"host": {"model": ")" + QByteArray(300, 'M') + R"("}})");
    ASSERT_TRUE(sim.valid());
    EXPECT_EQ(ZuHostInformation::machineType(), QString(255, u'M'));
    // Made while the first simulation still exists: the answer has to come from the newer one.
    // This name is below the limit and comes back whole.
    Simulated example = Simulated::example("nvme.json");
    EXPECT_EQ(ZuHostInformation::machineType(), "Standard PC (Q35 + ICH9, 2009)");
}
