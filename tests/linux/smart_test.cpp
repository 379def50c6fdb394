// The summary status of disks of a Linux machine, asked through the logic's checkDisk against
// drives that answer the pass-through like ATA and NVMe drives do: what each drive is sent, what
// it is left with, and what comes of refusals, sleep and silence.
#include "FakeSystem.h"

#include "disks/SmartStatus.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxSmart.h"
#include "support/log_capture.h"

#include <QHash>

#include <cerrno>
#include <cstring>

using namespace tq::lnx;

namespace {

// An ATA drive behind SAT, or an NVMe drive, as the pass-through sees it.
struct FakeDrive {
    // ATA
    std::uint8_t powerMode = 0xFF;
    bool smartSupported = true;
    bool smartEnabled = true;
    bool autosave = true;
    bool failing = false;
    bool checkConditionWithoutRegisters = false; // a bridge that drops the registers
    // NVMe
    std::uint8_t criticalWarning = 0;
    bool rejectBroadcastNamespace = false;
    // Both
    int refuse = 0;          // errno of every command (EPERM: no capability)
    int silentQueries = 0;   // the first this many queries time out
    // One per query, not per command: counted at CHECK POWER MODE, at an IDENTIFY DEVICE that
    // comes first, and at each GET LOG PAGE.
    int queries = 0;
    QStringList sent;
};

// Works on the machine's drive by reference, so switches and counts outlast the channel and can be
// checked afterwards. The drive is a value in a QHash, where an insertion may move it: no new
// drive may be added while a channel is in use.
class FakeChannel final : public DeviceChannel {
public:
    explicit FakeChannel(FakeDrive &drive) : drive_(drive) {}

    SgIoOutcome execute(const Cdb16 &cdb, std::span<std::uint8_t> dataIn, std::span<std::uint8_t> sense) override
    {
        SgIoOutcome outcome;
        const std::uint8_t command = cdb[14], feature = cdb[4], count = cdb[6];
        const bool checkCondition = cdb[2] & 0x20;
        if (command == 0xE5 || (command == 0xEC && drive_.sent.isEmpty()))
            ++drive_.queries;
        drive_.sent.append(name(command, feature, count));
        if (drive_.refuse) {
            outcome.ioctlErrno = drive_.refuse;
            return outcome;
        }
        // With silentQueries 2 the first and second query time out and the third is answered. A
        // drive with no query yet would time out even with 0, as 0 <= 0, so a query has to come
        // first.
        if (drive_.queries <= drive_.silentQueries) {
            outcome.hostStatus = 0x03; // DID_TIME_OUT
            return outcome;
        }
        AtaRegisters answer{0, 0, 0, 0x4F, 0xC2, 0, 0x50};
        if (command == 0xE5) {
            answer.count = drive_.powerMode;
        } else if (command == 0xEC) {
            std::fill(dataIn.begin(), dataIn.end(), 0);
            dataIn[0] = 0x40;
            // Word n starts at byte 2n: 82 at 164, 85 at 170, and the high byte of 87 at 175. 6Bh
            // and 6Ah, like 69h and 68h, differ in bit 0, the S.M.A.R.T. bit.
            dataIn[164] = drive_.smartSupported ? 0x6B : 0x6A; // word 82
            dataIn[170] = drive_.smartEnabled ? 0x69 : 0x68;   // word 85
            dataIn[175] = 0x40;                                // word 87: 85-87 valid
        } else if (command == 0xB0 && feature == 0xD8) {
            // The two switches come before the test for a drive that is off, or ENABLE OPERATIONS
            // would itself be aborted and S.M.A.R.T. could not be turned on.
            drive_.smartEnabled = true;
        } else if (command == 0xB0 && feature == 0xD9) {
            drive_.smartEnabled = false;
        } else if (command == 0xB0 && !drive_.smartEnabled) {
            answer.error = 0x04; // ABRT: S.M.A.R.T. is off
            answer.status = 0x51;
        } else if (command == 0xB0 && feature == 0xD2) {
            drive_.autosave = count == 0xF1;
        } else if (command == 0xB0 && feature == 0xDA && drive_.failing) {
            answer.lbaMid = 0xF4;
            answer.lbaHigh = 0x2C;
        }
        // Bit 0 of STATUS is ERR: set in 51h, clear in 50h. Without CK_COND a successful command
        // brings no registers back, so its caller learns nothing but that it went well.
        const bool error = answer.status & 0x01;
        if (!checkCondition && !error)
            return outcome; // GOOD
        outcome.scsiStatus = 0x02;
        outcome.driverStatus = 0x08;
        // The sense header announces no descriptors, so the registers are lost although the
        // command was carried out.
        if (drive_.checkConditionWithoutRegisters) {
            const std::uint8_t bare[] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0};
            std::memcpy(sense.data(), bare, sizeof bare);
            outcome.sense = sense.first(sizeof bare);
            return outcome;
        }
        // An error has the key 0Bh, aborted; a success that was asked for its registers has 01h
        // with the codes 00h and 1Dh. The caller's buffer needs room for these 22 bytes, as the
        // copy does not check its size.
        const std::uint8_t data[] = {0x72, std::uint8_t(error ? 0x0B : 0x01), 0x00, std::uint8_t(error ? 0x00 : 0x1D), 0, 0, 0, 14,
                                     0x09, 0x0C, 0, answer.error, 0, answer.count, 0, answer.lbaLow, 0, answer.lbaMid, 0,
                                     answer.lbaHigh, answer.device, answer.status};
        std::memcpy(sense.data(), data, sizeof data);
        outcome.sense = sense.first(sizeof data);
        return outcome;
    }

    // Answers like the ioctl: -1 with an errno when the command did not get through, a positive
    // NVMe status when the controller refused it, 0 when the page was filled.
    int nvmeAdmin(nvme_passthru_cmd &command, int *errnoValue) override
    {
        ++drive_.queries;
        drive_.sent.append(QString("GET LOG PAGE %1 nsid %2").arg(command.cdw10 & 0xFF, 2, 16, QChar('0')).arg(command.nsid, 0, 16));
        if (drive_.refuse) {
            *errnoValue = drive_.refuse;
            return -1;
        }
        if (drive_.queries <= drive_.silentQueries) {
            *errnoValue = EINTR;
            return -1;
        }
        if (drive_.rejectBroadcastNamespace && command.nsid == 0xFFFFFFFF)
            return 0x4002; // Invalid Field in Command, Do Not Retry
        auto *page = reinterpret_cast<std::uint8_t *>(std::uintptr_t(command.addr));
        std::fill(page, page + command.data_len, 0);
        page[0] = drive_.criticalWarning;
        page[1] = 0x39; // 313 K
        page[2] = 0x01;
        return 0;
    }

    int nvmeNamespaceId() override { return 1; }

private:
    static QString name(std::uint8_t command, std::uint8_t feature, std::uint8_t count)
    {
        switch (command) {
        case 0xE5: return "CHECK POWER MODE";
        case 0xEC: return "IDENTIFY DEVICE";
        case 0xB0:
            switch (feature) {
            case 0xD8: return "ENABLE OPERATIONS";
            case 0xD9: return "DISABLE OPERATIONS";
            case 0xD2: return count == 0xF1 ? "ENABLE AUTOSAVE" : "DISABLE AUTOSAVE";
            case 0xDA: return "RETURN STATUS";
            }
        }
        // An unexpected command gets a name too, so that it shows up in the compared list instead
        // of going unseen.
        return QString("command %1/%2").arg(command, 0, 16).arg(feature, 0, 16);
    }

    FakeDrive &drive_;
};

const QString kSda = "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";

// nvme0n1 disk0, sda disk1 (SATA), sr0 disk2 (DVD on SATA), sdb disk3 (USB without SAT), vda
// disk4 (virtio).
class SmartMachine {
public:
    SmartMachine()
    {
        sys.addBlock("/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "259:0", {{"device/serial", "N1\n"}});
        sys.addBlock(kSda, "8:0", {{"device/vendor", "ATA     \n"}, {"device/type", "0\n"}});
        sys.addBlock("/sys/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "11:0",
                     {{"removable", "1\n"}, {"device/type", "5\n"}});
        sys.addBlock("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "8:16",
                     {{"device/vendor", "JMicron \n"}, {"device/type", "0\n"}});
        sys.addBlock("/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "254:0");
        sys.mounts("27 1 8:0 / / rw - ext4 /dev/sda rw\n");
        // Hands out a fake channel where the device node would be opened. The path is noted
        // without the fake root, as /dev/sda, and before openError is looked at, so a failed try
        // is noted too. Its last part picks the drive; a name that no test has set gets a default
        // one, healthy and with S.M.A.R.T. on.
        machine = std::make_unique<tq::LinuxMachine>(sys.root(), [this](const QString &path, int *errnoValue) -> std::unique_ptr<DeviceChannel> {
            opened.append(path.mid(sys.root().size()));
            if (openError) {
                *errnoValue = openError;
                return nullptr;
            }
            return std::make_unique<FakeChannel>(drives[path.section('/', -1)]);
        });
        scope = std::make_unique<tq::ScopedPlatform>(*machine);
        // Retries follow one another without a wait. The pause is kept outside this object, so the
        // destructor has to clear it again for later tests.
        setSmartRetryPause([] {});
    }
    ~SmartMachine() { setSmartRetryPause({}); }

    FakeSystem sys;
    QHash<QString, FakeDrive> drives; // by kernel name
    QStringList opened;
    int openError = 0;
    std::unique_ptr<tq::LinuxMachine> machine;
    // Declared last, so destroyed first: the platform is withdrawn before the machine goes, and
    // the machine before the drives and the fake system its opener uses.
    std::unique_ptr<tq::ScopedPlatform> scope;
};

// The order matters: the power mode is asked first so that a sleeping drive is not woken, and
// S.M.A.R.T. is enabled before the status is read because a drive with it off aborts that command.
const QStringList kQueryWithSmartOn = {"CHECK POWER MODE", "IDENTIFY DEVICE", "ENABLE OPERATIONS", "ENABLE AUTOSAVE", "RETURN STATUS"};

} // namespace

TEST(LinuxSmart, AtaDrivesAreAskedAndLeftAsFound)
{
    struct Case {
        const char *what;
        FakeDrive drive;
        int status;
        QStringList sent;
        bool smartOnAfterwards;
        const char *logged; // part of a log line, or nullptr
    };
    FakeDrive healthy;
    FakeDrive failing;
    failing.failing = true;
    FakeDrive smartOff;
    smartOff.smartEnabled = false;
    FakeDrive standby;
    standby.powerMode = 0x00;
    FakeDrive idle;
    idle.powerMode = 0x82;
    FakeDrive noSmart;
    noSmart.smartSupported = false;
    noSmart.smartEnabled = false;
    FakeDrive noCapability;
    noCapability.refuse = EPERM;
    FakeDrive registersLost;
    // This bridge loses the power mode as well, and the query still goes on to the end: an unknown
    // mode is not taken for standby.
    registersLost.checkConditionWithoutRegisters = true;
    const Case cases[] = {
        {"healthy, S.M.A.R.T. was on: nothing switched off", healthy, kSmartStatusVerified, kQueryWithSmartOn, true, nullptr},
        {"past a threshold", failing, kSmartStatusFailing, kQueryWithSmartOn, true, nullptr},
        {"S.M.A.R.T. was off: switched off again; autosave, whose state cannot be read, stays on", smartOff,
         kSmartStatusVerified, kQueryWithSmartOn + QStringList{"DISABLE OPERATIONS"}, false, nullptr},
        {"in standby: not woken", standby, kSmartStatusUnknown, {"CHECK POWER MODE"}, true, "is in standby"},
        {"idle: asked", idle, kSmartStatusVerified, kQueryWithSmartOn, true, nullptr},
        {"without the feature set", noSmart, kSmartStatusUnknown, {"CHECK POWER MODE", "IDENTIFY DEVICE"}, false, nullptr},
        {"no CAP_SYS_RAWIO", noCapability, kSmartStatusUnknown, {"CHECK POWER MODE"}, true, "CAP_SYS_RAWIO"},
        {"registers lost on the way", registersLost, kSmartStatusUnknown, kQueryWithSmartOn, true, "without a status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmartMachine m;
        m.drives["sda"] = c.drive;
        LogCapture log;
        EXPECT_EQ(checkDisk(1), c.status);
        EXPECT_EQ(m.drives["sda"].sent, c.sent);
        EXPECT_EQ(m.drives["sda"].smartEnabled, c.smartOnAfterwards);
        const QString lines = log.all().join('\n');
        // A case that names a text expects exactly one line; the others must log nothing, the
        // failing drive included.
        if (c.logged) {
            EXPECT_TRUE(lines.contains(c.logged)) << lines.toStdString();
            EXPECT_EQ(log.all().size(), 1) << lines.toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.toStdString();
        }
    }
}

TEST(LinuxSmart, NvmeHealthLog)
{
    struct Case {
        const char *what;
        FakeDrive drive;
        int status;
        QStringList sent;
    };
    FakeDrive healthy;
    FakeDrive reliability;
    reliability.criticalWarning = 0x04;
    // Refuses the first command, sent with nsid ffffffff, with 4002h, upon which the same page is
    // asked for with the id 1 the channel gives.
    FakeDrive picky;
    picky.rejectBroadcastNamespace = true;
    const Case cases[] = {
        {"no critical warning", healthy, kSmartStatusVerified, {"GET LOG PAGE 02 nsid ffffffff"}},
        {"reliability degraded", reliability, kSmartStatusFailing, {"GET LOG PAGE 02 nsid ffffffff"}},
        {"a controller that wants its namespace", picky, kSmartStatusVerified, {"GET LOG PAGE 02 nsid ffffffff", "GET LOG PAGE 02 nsid 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmartMachine m;
        m.drives["nvme0n1"] = c.drive;
        EXPECT_EQ(checkDisk(0), c.status);
        EXPECT_EQ(m.drives["nvme0n1"].sent, c.sent);
    }
}

TEST(LinuxSmart, AnswerAfterSilenceIsTakenThroughTheRetries)
{
    SmartMachine m;
    // Two silent queries and an answered third make the 3 counted below. The NVMe drive is given a
    // warning because that can be known only from the answer, not from silence.
    m.drives["sda"].silentQueries = 2;
    m.drives["nvme0n1"].silentQueries = 2;
    m.drives["nvme0n1"].criticalWarning = 0x02;
    EXPECT_EQ(checkDisk(1), kSmartStatusVerified);
    EXPECT_EQ(m.drives["sda"].queries, 3);
    EXPECT_EQ(checkDisk(0), kSmartStatusFailing);
    EXPECT_EQ(m.drives["nvme0n1"].queries, 3);
}

TEST(LinuxSmart, DevicesThatAreNeverSentAnything)
{
    // The DVD drive, a USB bridge without SAT, the virtio disk, a number without a disk, and a
    // partition's name that leads to its disk (which is asked).
    SmartMachine m;
    for (int disk : {2, 3, 4, 42})
        EXPECT_EQ(checkDisk(disk), kSmartStatusUnknown) << disk;
    EXPECT_TRUE(m.opened.isEmpty()) << m.opened.join(' ').toStdString();
    int status = kSmartStatusUnknown;
    // The raw device name leads to disk1, whose node is /dev/sda. The list was empty before, so
    // its one entry comes from this call.
    EXPECT_EQ(PrintSMARTDataForBSDNode("/dev/rdisk1", &status), 0);
    EXPECT_EQ(m.opened, QStringList{"/dev/sda"});
}

TEST(LinuxSmart, NodeThatCannotBeOpened)
{
    struct Case {
        int error;
        const char *logged;
    };
    // Both codes end as unknown, and the log tells them apart: lacking permission gets advice on
    // what to grant, a missing node the plain system message with the node and the disk.
    const Case cases[] = {
        {EACCES, "Run Vigilon as root, or give it read access to the device (the 'disk' group) and the capability CAP_SYS_RAWIO"},
        {ENOENT, "cannot open /dev/sda for disk1: No such file or directory"}, // gone since the listing
    };
    for (const Case &c : cases) {
        SmartMachine m;
        m.openError = c.error;
        LogCapture log;
        EXPECT_EQ(checkDisk(1), kSmartStatusUnknown);
        ASSERT_EQ(log.all().size(), 1);
        EXPECT_TRUE(log.all().first().contains(c.logged)) << log.all().first().toStdString();
    }
}
