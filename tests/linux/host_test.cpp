// Power supplies, routes, interfaces and host facts of a Linux machine.
#include "FakeSystem.h"

#include "disks/ZuHostInformation.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxMachine.h"

#include <net/if.h>

using namespace tq::lnx;

// Three outcomes must be told apart: a source with a known state, a source whose state is empty,
// and no source at all.
TEST(LinuxHost, PowerSupplies)
{
    struct Case {
        PowerSupplyAttributes supply;
        std::optional<QString> state; // none: not a source of the computer's power
    };
    // For a battery or UPS only "Discharging" means battery power; "Charging", "Not charging" and
    // "Full" all imply that the mains is connected. An offline mains adapter remains a source but
    // has an empty state, since it cannot tell what powers the computer instead.
    const Case cases[] = {
        {{"BAT0", "Battery", "Discharging", "", ""}, QString(tq::kPowerStateBattery)},
        {{"BAT0", "Battery", "Charging", "", ""}, QString(tq::kPowerStateAC)},
        {{"BAT1", "Battery", "Not charging", "System", ""}, QString(tq::kPowerStateAC)},
        {{"BAT0", "Battery", "Full", "", ""}, QString(tq::kPowerStateAC)},
        {{"ups", "UPS", "Discharging", "", ""}, QString(tq::kPowerStateBattery)},
        {{"AC", "Mains", "", "", "1"}, QString(tq::kPowerStateAC)},
        {{"AC", "Mains", "", "", "0"}, QString()},
        // A wireless mouse's battery running down says nothing about the computer.
        {{"hidpp_battery_0", "Battery", "Discharging", "Device", ""}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto source = powerSourceOf(c.supply);
        // Comparing has_value() first also guards the dereference of c.state below: once both
        // agree, a present source implies an expected state.
        ASSERT_EQ(source.has_value(), c.state.has_value()) << c.supply.name.toStdString();
        if (source) {
            EXPECT_EQ(source->state, *c.state) << c.supply.name.toStdString() << " " << c.supply.status.toStdString();
        }
    }
}

TEST(LinuxHost, LaptopOnBatteryAndDesktopWithout)
{
    // The adapter is offline and so gives no state; the discharging BAT0 decides the answer. The
    // mouse's battery has scope "Device" and must not count.
    FakeSystem laptop;
    laptop.write("/sys/class/power_supply/AC/type", "Mains\n");
    laptop.write("/sys/class/power_supply/AC/online", "0\n");
    laptop.write("/sys/class/power_supply/BAT0/type", "Battery\n");
    laptop.write("/sys/class/power_supply/BAT0/status", "Discharging\n");
    laptop.write("/sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
    laptop.write("/sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    laptop.write("/sys/class/power_supply/hidpp_battery_0/status", "Discharging\n");
    // The mouse's battery alone, also discharging: counting it would wrongly put a desktop on
    // battery.
    FakeSystem desktop;
    desktop.write("/sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
    desktop.write("/sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    desktop.write("/sys/class/power_supply/hidpp_battery_0/status", "Discharging\n");
    FakeSystem server; // no power_supply class at all

    const std::pair<FakeSystem *, bool> cases[] = {{&laptop, true}, {&desktop, false}, {&server, false}};
    for (const auto &[system, onBattery] : cases) {
        // The static ZuHostInformation calls take no machine, so the scope supplies this one. It
        // is declared after the machine and therefore ends before the machine is destroyed.
        tq::LinuxMachine machine(system->root());
        tq::ScopedPlatform scope(machine);
        EXPECT_EQ(ZuHostInformation::runsOnBattery(), onBattery);
    }
}

TEST(LinuxHost, DefaultRoutes)
{
    // This build machine's tables: IPv4 over eth0, IPv6 over eth0, and the loopback's reject
    // routes.
    const QByteArray ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT                                                       \n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0                                                                               \n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0                                                                               \n";
    // Destination and prefix length come first, flags and interface last. The second row is the
    // default route: destination zero, length 00, through a gateway. The last row has the same
    // zero destination and length but carries the reject flag (0x0200), so matching on the
    // destination alone would wrongly add lo.
    const QByteArray ipv6 =
        "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n"
        "00000000000000000000000000000001 80 00000000000000000000000000000000 00 00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    // The result is ordered by metric, lowest first: eth1 with 100 comes before wlan0 with 600,
    // although the table lists them the other way round. The tun0 row has the lowest metric, 0,
    // but its flags 0200 mark a reject route, so it is left out.
    const QByteArray twoUplinks = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                  "eth1\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                  "tun0\t00000000\t00000000\t0200\t0\t0\t0\t00000000\t0\t0\t0\n";
    // eth0 holds the default route in both tables and is still listed once.
    EXPECT_EQ(defaultRouteInterfaces(ipv4, ipv6), QStringList{"eth0"});
    EXPECT_EQ(defaultRouteInterfaces({}, ipv6), QStringList{"eth0"});
    EXPECT_EQ(defaultRouteInterfaces(twoUplinks, {}), (QStringList{"eth1", "wlan0"}));
    // Keeps just the heading line, which must not be taken for a route.
    EXPECT_EQ(defaultRouteInterfaces(ipv4.left(ipv4.indexOf('\n') + 1), {}), QStringList{});
}

TEST(LinuxHost, InterfacesAndThePrimaryOne)
{
    const QByteArray mac = QByteArray::fromHex("001a2b3c4d5e");
    const QByteArray other = QByteArray::fromHex("0242ac110002");
    // Builds the facts as the system would report them; type 1 is the kernel's number for Ethernet
    // and 772 the one for the loopback.
    auto facts = [](const QString &name, int index, unsigned flags, int type, bool hardware, const QByteArray &address) {
        InterfaceFacts f;
        f.name = name;
        f.index = index;
        f.flags = flags;
        f.type = type;
        f.hardware = hardware;
        f.hardwareAddress = address;
        return f;
    };
    const InterfaceFacts lo = facts("lo", 1, IFF_UP | IFF_LOOPBACK, 772, false, QByteArray(6, 0));
    const InterfaceFacts eth0 = facts("eth0", 2, IFF_UP, 1, true, mac);
    const InterfaceFacts docker = facts("docker0", 3, IFF_UP, 1, false, other);
    // Flags 0 mean the interface is down. It can still be the primary one when the default route
    // names it, as in the first case below.
    const InterfaceFacts wlan = facts("wlan0", 4, 0, 1, true, other);
    struct Case {
        const char *what;
        QList<InterfaceFacts> facts;
        QStringList routes;
        QString primary;
    };
    // The choice goes from the default route's interface to one with hardware, then to a virtual
    // one. The loopback is never chosen, so a list with nothing else has no primary. A route over
    // tun0, which is not among the facts, falls through to eth0.
    const Case cases[] = {
        {"the default route's interface", {docker, wlan, eth0, lo}, {"wlan0"}, "wlan0"},
        {"no route: the first with hardware", {lo, docker, eth0, wlan}, {}, "eth0"},
        {"a route over a tunnel does not make it primary", {lo, eth0}, {"tun0"}, "eth0"},
        {"only virtual ones", {lo, docker}, {}, "docker0"},
        {"only the loopback", {lo}, {}, ""},
    };
    for (const Case &c : cases) {
        const QList<tq::NetworkInterface> list = assembleInterfaces(c.facts, c.routes);
        QString primary;
        // Names are appended without stopping at the first hit, so two interfaces marked primary
        // would give a joined name such as "eth0wlan0" and fail the comparison.
        for (const tq::NetworkInterface &interface : list)
            if (interface.primary)
                primary += interface.name;
        EXPECT_EQ(primary, c.primary) << c.what;
    }
    // In the system's order, by interface index.
    QStringList order;
    // The indexes go in as 3, 4, 2, 1 and must come out ascending.
    for (const tq::NetworkInterface &interface : assembleInterfaces({docker, wlan, eth0, lo}, {}))
        order.append(interface.name);
    EXPECT_EQ(order, (QStringList{"lo", "eth0", "docker0", "wlan0"}));

    // The positions below rely on that ordering: lo, eth0, wlan0.
    const QList<tq::NetworkInterface> list = assembleInterfaces({lo, eth0, wlan}, {});
    EXPECT_TRUE(list[0].loopback && !list[0].ethernet);
    EXPECT_TRUE(list[1].up && list[1].ethernet);
    EXPECT_FALSE(list[2].up);
}

TEST(LinuxHost, HardwareAddressThroughTheInventory)
{
    // An interface without addresses, known from sysfs only, still gives its hardware address.
    FakeSystem sys;
    sys.write("/sys/class/net/lo/ifindex", "1\n");
    // 0x9 is IFF_UP (0x1) with IFF_LOOPBACK (0x8).
    sys.write("/sys/class/net/lo/flags", "0x9\n");
    sys.write("/sys/class/net/lo/type", "772\n");
    sys.write("/sys/class/net/lo/address", "00:00:00:00:00:00\n");
    sys.write("/sys/class/net/enp3s0/ifindex", "2\n");
    sys.write("/sys/class/net/enp3s0/flags", "0x1003\n");
    sys.write("/sys/class/net/enp3s0/type", "1\n");
    sys.write("/sys/class/net/enp3s0/address", "00:1a:2b:3c:4d:5e\n");
    // Writing this file creates the device folder, which in sysfs belongs to interfaces backed by
    // hardware; lo has none.
    sys.write("/sys/class/net/enp3s0/device/vendor", "0x8086\n");
    sys.write("/proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                 "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    tq::LinuxMachine machine(sys.root());
    tq::ScopedPlatform scope(machine);
    EXPECT_EQ(ZuHostInformation::macAddress(), "00:1a:2b:3c:4d:5e");
    // No interface in this tree has an IP address, and the answer is then the loopback address.
    EXPECT_EQ(ZuHostInformation::ipAddress(false), "127.0.0.1");
    EXPECT_TRUE(ZuHostInformation::isOnline());

    // 0x1003 becomes 0x1002: only the IFF_UP bit is cleared, while the default route stays in the
    // table. The same machine object must notice, so the flags have to be read again on each
    // question.
    sys.write("/sys/class/net/enp3s0/flags", "0x1002\n"); // cable pulled, interface down
    EXPECT_FALSE(ZuHostInformation::isOnline());
}

TEST(LinuxHost, NamesAndModel)
{
    // The name is cut at its first dot; one without a dot is returned unchanged.
    EXPECT_EQ(shortHostName("desk.example.org"), "desk");
    EXPECT_EQ(shortHostName("desk"), "desk");
    // Vendor and product are joined by a space unless the product already begins with the vendor,
    // as in the Dell row. Placeholder texts left in by board makers count as empty, so one
    // placeholder leaves the other part alone, and two leave nothing.
    const std::tuple<QString, QString, QString> models[] = {
        {"LENOVO", "20XW0055GE", "LENOVO 20XW0055GE"},
        {"Dell Inc.", "Dell Inc. XPS 13 9310", "Dell Inc. XPS 13 9310"},
        {"QEMU", "Standard PC (Q35 + ICH9, 2009)", "QEMU Standard PC (Q35 + ICH9, 2009)"},
        {"System manufacturer", "System Product Name", ""},
        {"ASUS", "To Be Filled By O.E.M.", "ASUS"},
        {"", "", ""},
    };
    for (const auto &[vendor, product, model] : models)
        EXPECT_EQ(modelFromDmi(vendor, product), model) << product.toStdString();

    FakeSystem sys;
    // The domain "lan" is dropped and ".local" put in its place.
    sys.write("/proc/sys/kernel/hostname", "studio.lan\n");
    // The text has 30 characters; length 32 adds the written NUL and the literal's own terminator.
    // Without a length, QByteArray would stop at the first NUL, and the test would not show that
    // trailing NULs, which device tree strings carry, are removed from the model.
    sys.write("/sys/firmware/devicetree/base/model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 32));
    tq::LinuxMachine machine(sys.root());
    tq::ScopedPlatform scope(machine);
    EXPECT_EQ(ZuHostInformation::ipName(), "studio.local");
    EXPECT_EQ(ZuHostInformation::machineType(), "Raspberry Pi 4 Model B Rev 1.4");
}
