// The RAID kinds beyond md: zpool status over the corpus, Btrfs's sysfs counters and tool outputs
// as recorded on loop devices, and lvs JSON reports; each as the set the check lists.
#include "CorpusSupport.h"

#include "checks/parsers/BtrfsOutputs.h"
#include "checks/parsers/LvmReport.h"
#include "checks/parsers/RaidListingParser.h"
#include "checks/parsers/ZpoolStatus.h"

#include <gtest/gtest.h>

#include <vector>

using namespace parsers;

namespace {

// Decodes a recorded output as UTF-8, for the parsers that take text. BtrfsFacts takes raw bytes
// instead, so that test calls corpusBytes directly.
QString corpusText(const char *file) { return QString::fromUtf8(corpusBytes(QString::fromUtf8(file))); }

// The status line the check reads for one set.
RaidSetStatus listed(const RaidSet &set)
{
    // A round trip: the set writes its own listing lines and the listing parser reads them back,
    // so a change to either format shows up here. The lines pass through Latin-1, so the names
    // used in these tests must stay within it.
    const RaidListingReading reading = parseRaidListing(set.listingLines().toLatin1(), false);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
    // void.
    EXPECT_TRUE(reading.usable);
    EXPECT_EQ(reading.setCount(), 1);
    // value(0) returns a default status when nothing was parsed, so a failed expectation above is
    // reported without an index out of range.
    return reading.sets.value(0);
}

} // namespace

// Takes each recorded output through the whole chain: recognition, parseZpoolStatus, zpoolSet,
// then the listing line read back by listed(). Every file holds exactly one pool.
TEST(ZpoolStatus, EveryPoolOfTheCorpus)
{
    // One expected device row. The state is empty for a healthy device, so only the devices that
    // need attention carry a word.
    struct Device {
        const char *name;
        const char *state; // "" for ONLINE
        // In the order of zpool's READ, WRITE and CKSUM columns; {"sda", "", 0, 1, 0} is one write
        // error.
        qint64 read, write, cksum;
    };
    // The expectations for one file. The pool's state is kept as zpool prints it, while word is
    // the health the check shows: ONLINE becomes Online, DEGRADED becomes Degraded and UNAVAIL
    // becomes Offline.
    struct Case {
        const char *file;
        const char *pool;
        const char *state;
        const char *word; // Online, Degraded, Offline
        // A pool without redundancy is a "stripe", even when it has a single device, as pool1
        // does.
        const char *level;
        // The running operation with its progress to two decimals. A scrub at 0.00% still counts
        // as running, while a finished resilver leaves this empty.
        const char *activity; // "" none
        // Here -1 is not the same as 0: it is expected for two of the pools, and a parser that
        // turned it into 0 would claim that there are no data errors.
        qint64 dataErrors;
        // The devices of the whole pool as one flat list, compared by position. Grouping rows such
        // as a mirror's own row are not devices; one that slipped in would break the size check.
        std::vector<Device> devices;
    };
    // Health follows the pool's state and not its counters: jeremy with 1 data error and
    // alpha-centauri with errors on all six devices are both still Online.
    const std::vector<Case> cases = {
        {"zpool/mirrors-degraded-corrupted-label.txt", "dummy", "DEGRADED", "Degraded", "mirror", "", -1,
         {{"loop0", "", 0, 0, 0}, {"loop1", "", 0, 0, 0}, {"loop2", "", 0, 0, 0}, {"loop3", "UNAVAIL", 0, 0, 0}}},
        {"zpool/mirrors-resilvered.txt", "dummy", "ONLINE", "Online", "mirror", "", 0,
         {{"loop0", "", 0, 0, 0}, {"loop1", "", 0, 0, 0}, {"loop2", "", 0, 0, 0}, {"loop3", "", 0, 0, 0}}},
        {"zpool/mirror-scrub-in-progress-by-id.txt", "neptune", "ONLINE", "Online", "mirror", "scrub in progress 0.00%", 0,
         {{"wwn-0x5000c500af8ec287-part2", "", 0, 0, 0}, {"ata-TOSHIBA_HDWQ140_50SRK3F3FBJG-part1", "", 0, 0, 0}}},
        {"zpool/mirror-removed.txt", "dummy", "DEGRADED", "Degraded", "mirror", "", 0,
         {{"drive0-part1", "REMOVED", 0, 0, 0}, {"drive1-part1", "", 0, 0, 0}}},
        {"zpool/mirror-unavail-was-by-id.txt", "mypool", "DEGRADED", "Degraded", "mirror", "", 0,
         {{"12345678901234567890", "UNAVAIL", 0, 0, 100980},
          {"ata-ST8000VN004-xxxxxx_redacted-part1", "", 0, 0, 0},
          {"ata-ST8000VN004-xxxxxx_redacted", "", 0, 0, 0}}},
        {"zpool/mirror-data-errors.txt", "jeremy", "ONLINE", "Online", "mirror", "", 1,
         {{"ata-ST8000DM004-2CX188_ZCT0ZR05-part1", "", 0, 0, 0}, {"ata-ST8000VN004-2M2101_WKD02XPR-part1", "", 0, 0, 0}}},
        {"zpool/mirrors-counters.txt", "alpha-centauri", "ONLINE", "Online", "mirror", "", 0,
         {{"wwn-0x1111111111111111-part2", "", 2, 12, 22},
          {"ata-2222222222222222222222222222-part1", "", 3, 13, 23},
          {"wwn-0x3333333333333333-part2", "", 5, 15, 25},
          {"ata-4444444444444444444444444444-part1", "", 6, 16, 26},
          {"wwn-0x5555555555555555-part2", "", 8, 18, 28},
          {"ata-6666666666666666666666666666-part1", "", 9, 19, 29}}},
        {"zpool/raidz2-write-error.txt", "tank", "ONLINE", "Online", "raidz2", "", 0,
         {{"sde", "", 0, 0, 0}, {"sdd", "", 0, 0, 0}, {"sdc", "", 0, 0, 0}, {"sdb", "", 0, 0, 0}, {"sda", "", 0, 1, 0}}},
        // Log and cache devices are devices of the pool too.
        {"zpool/mirror-logs-cache-resilver.txt", "tank", "ONLINE", "Online", "mirror", "resilver in progress 0.39%", 0,
         {{"sdc", "", 0, 0, 0}, {"sdd", "", 0, 0, 0}, {"sda3", "", 0, 0, 0}, {"sdb3", "", 0, 0, 0}, {"sda4", "", 0, 0, 0}, {"sdb4", "", 0, 0, 0}}},
        {"zpool/stripe-unavail-faulted.txt", "dozer", "UNAVAIL", "Offline", "stripe", "scrub in progress 75.44%", -1,
         {{"sdc", "", 0, 0, 0}, {"sdd", "FAULTED", 6, 0, 0}}},
        {"zpool/single-unavail-data-errors.txt", "pool1", "UNAVAIL", "Offline", "stripe", "", 5, {{"sdc", "UNAVAIL", 0, 0, 0}}},
        // The publisher cut the list with "." lines; what is there is read.
        {"zpool/raidz2-resilver-replacing-paths.txt", "storage", "DEGRADED", "Degraded", "raidz2", "resilver in progress 46.64%", 1,
         {{"/dev/sdt1", "", 0, 0, 9}, {"/dev/sdu1", "", 0, 0, 14}, {"11687508470009778260", "UNAVAIL", 0, 0, 0}, {"/dev/sdv1", "", 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        // Adds the file name to each failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.file);
        const QString text = corpusText(c.file);
        EXPECT_TRUE(looksLikeZpoolStatus(text));
        const QList<ZpoolPool> pools = parseZpoolStatus(text);
        // Must be an ASSERT, as pools[0] is read next. It leaves the whole test, so the files
        // after a failing one are not checked in that run.
        ASSERT_EQ(pools.size(), 1);
        EXPECT_EQ(pools[0].name, QString::fromUtf8(c.pool));
        EXPECT_EQ(pools[0].state, QString::fromUtf8(c.state));
        // From here on the checks are on the RaidSet, the form that ZFS, Btrfs and LVM have in
        // common.
        const RaidSet set = zpoolSet(pools[0]);
        EXPECT_EQ(set.level, QString::fromUtf8(c.level));
        EXPECT_EQ(set.activity, QString::fromUtf8(c.activity));
        EXPECT_EQ(set.dataErrors, c.dataErrors);
        // Guards the indexing below. The cast is there because Qt sizes are signed and std::vector
        // sizes are not.
        ASSERT_EQ(set.devices.size(), qsizetype(c.devices.size()));
        for (size_t i = 0; i < c.devices.size(); ++i) {
            const RaidDevice &d = set.devices[qsizetype(i)];
            EXPECT_EQ(d.name, QString::fromUtf8(c.devices[i].name));
            EXPECT_EQ(d.state, QString::fromUtf8(c.devices[i].state));
            // The default of -1 makes a counter that was never stored fail; without it the map
            // would return 0, which is what most rows expect.
            EXPECT_EQ(d.errors.value(QStringLiteral("read"), -1), c.devices[i].read);
            EXPECT_EQ(d.errors.value(QStringLiteral("write"), -1), c.devices[i].write);
            EXPECT_EQ(d.errors.value(QStringLiteral("cksum"), -1), c.devices[i].cksum);
        }
        const RaidSetStatus status = listed(set);
        // The kind of RAID is part of the listed name, so the pool "tank" is listed as "tank
        // (ZFS)".
        EXPECT_EQ(status.name, QStringLiteral("%1 (ZFS)").arg(QString::fromUtf8(c.pool)));
        // The health word must come first, directly after "Status: ", with the kind following it.
        // For the pool dozer the line starts with "Status: Offline - ZFS ".
        EXPECT_TRUE(status.statusLine.startsWith(QStringLiteral("Status: %1 - ZFS ").arg(QString::fromUtf8(c.word)))) << qPrintable(status.statusLine);
        // Only the health word may be one of the check's words.
        for (const char *word : {"Online", "Degraded", "Offline"})
            if (qstrcmp(word, c.word) != 0)
                EXPECT_FALSE(status.statusLine.contains(QString::fromUtf8(word))) << qPrintable(status.statusLine);
    }
}

// Covers what the table above leaves out: the missing and failed flags, the notes, and how single
// counts are read.
TEST(ZpoolStatus, NamesTheBadDevicesAndCountsAbbreviatedAndExact)
{
    const RaidSet set = zpoolSet(parseZpoolStatus(corpusText("zpool/mirror-unavail-was-by-id.txt")).value(0));
    EXPECT_TRUE(set.devices[0].missing); // UNAVAIL, "was /dev/…": the device is gone
    // The number zpool shows in place of a lost device says little to a person, so the note must
    // also carry the path the device had before.
    EXPECT_TRUE(set.notes.contains(QStringLiteral("12345678901234567890 unavail (was /dev/disk/by-id/ata-ST8000DM004-xxxxxx_redacted-part1)")));
    const RaidSet faulted = zpoolSet(parseZpoolStatus(corpusText("zpool/stripe-unavail-faulted.txt")).value(0));
    // FAULTED and UNAVAIL are kept apart: sdd is still there but failed, while an UNAVAIL device
    // with a former path counts as missing.
    EXPECT_TRUE(faulted.devices[1].failed);
    EXPECT_FALSE(faulted.devices[1].missing);

    // Without -p, zpool abbreviates large counts; with -p it prints them exactly.
    for (const auto &[text, value] : std::vector<std::pair<const char *, qint64>>{
             {"0", 0}, {"100980", 100980}, {"13.4M", 13400000}, {"1.2K", 1200}, {"7", 7}, {"-", -1}, {"x", -1}})
        EXPECT_EQ(parseZfsCount(QString::fromUtf8(text)), value) << text;

    // Having no pools is a valid answer. The list is empty but the text is still recognised, so an
    // empty list alone does not mean that the output was unreadable.
    EXPECT_TRUE(parseZpoolStatus(QStringLiteral("no pools available\n")).isEmpty());
    EXPECT_TRUE(looksLikeZpoolStatus(QStringLiteral("no pools available\n")));
}

TEST(BtrfsOutputs, CountersAndDevicesAsRecordedOnLoopDevices)
{
    // sysfs names the counters without "_io"; they are read under the tool's names.
    const QMap<QString, qint64> sysfs = parseBtrfsErrorStats(corpusText("btrfs/sysfs-error_stats-corruption.txt"));
    EXPECT_EQ(sysfs.value(btrfs::kCorruptionErrors), 64);
    // The default of -1 tells a counter that was read as 0 from one that was not found at all.
    EXPECT_EQ(sysfs.value(btrfs::kWriteErrors, -1), 0);
    // Btrfs keeps five counters per device: write, read, flush, corruption and generation. A
    // larger size would mean that a counter was stored under two names.
    EXPECT_EQ(sysfs.size(), 5);

    // Expected rows of "btrfs device stats", in the order of the output. A part the output does
    // not give is -1 for the devid and empty for the path.
    struct Case {
        const char *file;
        std::vector<std::tuple<const char *, int, qint64>> devices; // path, devid, corruption_errs
    };
    // The plain form names a present device by its path alone and a missing one by its devid
    // alone, so each entry has just one of the two. The table form gives the devid for both and
    // leaves only the missing device without a path.
    const std::vector<Case> cases = {
        {"btrfs/device-stats-ok.txt", {{"/dev/loop0", -1, 0}, {"/dev/loop1", -1, 0}}},
        {"btrfs/device-stats-corruption.txt", {{"/dev/loop0", -1, 0}, {"/dev/loop1", -1, 64}}},
        {"btrfs/device-stats-missing.txt", {{"/dev/loop0", -1, 0}, {"", 2, 80}}},
        {"btrfs/device-stats-table.txt", {{"/dev/loop0", 1, 0}, {"/dev/loop1", 2, 80}}},
        {"btrfs/device-stats-table-missing.txt", {{"/dev/loop0", 1, 0}, {"", 2, 80}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = corpusText(c.file);
        EXPECT_TRUE(looksLikeBtrfsDeviceStats(text));
        const QList<BtrfsDeviceStats> stats = parseBtrfsDeviceStats(text);
        // Also shows that a missing device keeps its entry, with its counters, instead of being
        // dropped.
        ASSERT_EQ(stats.size(), qsizetype(c.devices.size()));
        for (size_t i = 0; i < c.devices.size(); ++i) {
            EXPECT_EQ(stats[qsizetype(i)].device, QString::fromUtf8(std::get<0>(c.devices[i])));
            EXPECT_EQ(stats[qsizetype(i)].devid, std::get<1>(c.devices[i]));
            EXPECT_EQ(stats[qsizetype(i)].errors.value(btrfs::kCorruptionErrors, -1), std::get<2>(c.devices[i]));
            // All five counters must be there in both output forms, also for the missing device.
            EXPECT_EQ(stats[qsizetype(i)].errors.size(), 5);
        }
    }

    const QList<BtrfsShownFilesystem> missing = parseBtrfsFilesystemShow(corpusText("btrfs/fi-show-missing.txt"));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].uuid, QStringLiteral("148b9e1c-7951-44ac-8311-e632a3ca4457"));
    // btrfs prints the word none for a file system without a label; that must not end up as its
    // label.
    EXPECT_TRUE(missing[0].label.isEmpty());
    EXPECT_EQ(missing[0].totalDevices, 2);
    // The missing device is listed as well, so the number of entries still equals totalDevices.
    ASSERT_EQ(missing[0].devices.size(), 2);
    EXPECT_FALSE(missing[0].devices[0].missing);
    EXPECT_EQ(missing[0].devices[0].path, QStringLiteral("/dev/loop0"));
    EXPECT_TRUE(missing[0].devices[1].missing);
    // Only the flag marks the device as missing; the path stays empty so that no placeholder can
    // be taken for a real device.
    EXPECT_TRUE(missing[0].devices[1].path.isEmpty());
    EXPECT_TRUE(looksLikeBtrfsFilesystemShow(corpusText("btrfs/fi-show-ok.txt")));
    EXPECT_EQ(parseBtrfsFilesystemShow(corpusText("btrfs/fi-show-all.txt")).value(0).devices.size(), 2);

    const BtrfsScrub clean = parseBtrfsScrubStatus(corpusText("btrfs/scrub-ok.txt"));
    // Both are asked: that the output was understood, and that it reports no errors.
    EXPECT_TRUE(clean.read && clean.clean());
    EXPECT_EQ(clean.status, QStringLiteral("finished"));
    const BtrfsScrub corrected = parseBtrfsScrubStatus(corpusText("btrfs/scrub-corrected.txt"));
    // The summary keeps the tool's own wording, while the totals are read as numbers. Here all 16
    // checksum errors were corrected and none is left over.
    EXPECT_EQ(corrected.errorSummary, QStringLiteral("csum=16"));
    EXPECT_EQ(corrected.corrected, 16);
    EXPECT_EQ(corrected.uncorrectable, 0);
    // A scrub that never ran has its own flag, so it is not mixed up with one that finished
    // without errors.
    EXPECT_TRUE(parseBtrfsScrubStatus(corpusText("btrfs/scrub-never-run.txt")).neverRun);
}

// Builds one file system from sysfs facts and tool outputs, then changes the same facts object
// step by step: healthy, read without privileges, and degraded. Each step keeps what the one
// before it set, so the order of the steps matters.
TEST(BtrfsOutputs, TheSetOfAFileSystem)
{
    BtrfsFacts facts;
    facts.uuid = QStringLiteral("148b9e1c-7951-44ac-8311-e632a3ca4457");
    facts.dataProfile = QStringLiteral("raid1");
    // Kernel names without "/dev/". The list does not say which devid belongs to which name, as
    // the unprivileged step below shows.
    facts.blockDevices = {QStringLiteral("loop0"), QStringLiteral("loop1")};
    // Each entry holds the devid, whether the device is missing, and the raw text of its sysfs
    // counters.
    facts.devices = {{1, false, corpusBytes(QStringLiteral("btrfs/sysfs-error_stats-zero.txt"))},
                     {2, false, corpusBytes(QStringLiteral("btrfs/sysfs-error_stats-corruption.txt"))}};
    facts.deviceStats = corpusBytes(QStringLiteral("btrfs/device-stats-corruption.txt"));
    facts.scrubStatus = corpusBytes(QStringLiteral("btrfs/scrub-corrected.txt"));
    RaidSet set = btrfsSet(facts);
    // 64 corruption errors on one device do not lower the health; they stay in that device's
    // counters.
    EXPECT_EQ(set.health, RaidSet::Health::Online);
    EXPECT_EQ(set.name, facts.uuid); // no label
    ASSERT_EQ(set.devices.size(), 2);
    EXPECT_EQ(set.devices[1].name, QStringLiteral("/dev/loop1"));
    EXPECT_EQ(set.devices[1].errors.value(btrfs::kCorruptionErrors), 64); // sysfs before the tool
    // The scrub result follows the profile. The count of uncorrectable errors is 0 here and is
    // left out.
    EXPECT_EQ(listed(set).statusLine,
              QStringLiteral("Status: Online - Btrfs raid1, last scrub finished, csum=16, 16 corrected"));

    // Unprivileged: no tool output, so only a lone present device has a name.
    facts.deviceStats.clear();
    // The set is built anew, as it does not follow later changes of the facts.
    set = btrfsSet(facts);
    // Two block devices and two devids are known but not how they pair up, so the devid is shown
    // rather than a guessed path.
    EXPECT_EQ(set.devices[0].name, QStringLiteral("devid 1"));
    // The counters come from sysfs and therefore remain without the tool's output.
    EXPECT_EQ(set.devices[1].errors.value(btrfs::kCorruptionErrors), 64);

    // The drive removed, mounted degraded: devid 2 is missing.
    facts.label = QStringLiteral("data");
    facts.blockDevices = {QStringLiteral("loop0")};
    facts.devices[1].missing = true;
    facts.mountedDegraded = true;
    facts.deviceStats = corpusBytes(QStringLiteral("btrfs/device-stats-missing.txt"));
    set = btrfsSet(facts);
    // The missing device makes the set degraded, unlike the counted errors above.
    EXPECT_EQ(set.health, RaidSet::Health::Degraded);
    EXPECT_EQ(set.devices[0].name, QStringLiteral("/dev/loop0"));
    EXPECT_TRUE(set.devices[1].missing);
    const RaidSetStatus status = listed(set);
    // Once there is a label it replaces the uuid as the name.
    EXPECT_EQ(status.name, QStringLiteral("data (Btrfs)"));
    EXPECT_TRUE(status.degraded);
    // The cause comes first and the mount state after it, joined by a comma.
    EXPECT_TRUE(status.statusLine.contains(QStringLiteral("devid 2 missing, mounted degraded"))) << qPrintable(status.statusLine);
}

// Runs made-up reports through parseLvmReport, changing only the fields that decide health,
// activity and a lost image. One RAID1 volume with two images is enough for all cases.
TEST(LvmReport, RaidVolumesTheirImagesAndHealth)
{
    // The shape lvs --reportformat json -a prints (lvm2 2.03), every value a text.
    auto report = [](const char *topAttr, const char *health, const char *action, const char *copy, const char *image1Devices,
                     const char *image1Attr) {
        // The raw string needs a delimiter of its own, because device texts such as
        // mirror_rimage_1(0) end in a bracket and a quote, which would close a plain one. The
        // placeholders are numbered by the order of the arguments, so %6 stands before %5 in the
        // text. lvs puts hidden volumes in square brackets; the image and metadata volumes belong
        // to their lv_parent and are no sets of their own.
        return QString::fromUtf8(R"json({
  "report": [
      {
          "lv": [
              {"lv_name":"mirror", "vg_name":"vg", "lv_parent":"", "segtype":"raid1", "lv_attr":"%1", "lv_health_status":"%2", "raid_sync_action":"%3", "raid_mismatch_count":"0", "copy_percent":"%4", "devices":"mirror_rimage_0(0),mirror_rimage_1(0)"},
              {"lv_name":"[mirror_rimage_0]", "vg_name":"vg", "lv_parent":"mirror", "segtype":"linear", "lv_attr":"iwi-aor---", "lv_health_status":"", "raid_sync_action":"", "raid_mismatch_count":"", "copy_percent":"", "devices":"/dev/vdb(1)"},
              {"lv_name":"[mirror_rimage_1]", "vg_name":"vg", "lv_parent":"mirror", "segtype":"linear", "lv_attr":"%6", "lv_health_status":"", "raid_sync_action":"", "raid_mismatch_count":"", "copy_percent":"", "devices":"%5"},
              {"lv_name":"[mirror_rmeta_0]", "vg_name":"vg", "lv_parent":"mirror", "segtype":"linear", "lv_attr":"ewi-aor---", "lv_health_status":"", "raid_sync_action":"", "raid_mismatch_count":"", "copy_percent":"", "devices":"/dev/vdb(0)"},
              {"lv_name":"root", "vg_name":"vg", "lv_parent":"", "segtype":"linear", "lv_attr":"-wi-ao----", "lv_health_status":"", "raid_sync_action":"", "raid_mismatch_count":"", "copy_percent":"", "devices":"/dev/vda2(0)"}
          ]
      }
  ]
  }
)json")
            .arg(QString::fromUtf8(topAttr), QString::fromUtf8(health), QString::fromUtf8(action), QString::fromUtf8(copy),
                 QString::fromUtf8(image1Devices), QString::fromUtf8(image1Attr));
    };
    struct Case {
        const char *what;
        QString text;
        RaidSet::Health health;
        const char *activity;
        bool image1Missing;
    };
    // The fifth character of lv_attr is "a" for an active volume, and the ninth is "p" for partial
    // or "r" for refresh needed. A capital "I" marks an image out of sync, which is normal during
    // a resync and does not mean that it is missing. A volume that needs a refresh is Degraded
    // although both its images have a device.
    const std::vector<Case> cases = {
        {"in sync", report("rwi-a-r---", "", "idle", "100.00", "/dev/vdc(1)", "iwi-aor---"), RaidSet::Health::Online, "", false},
        {"a resync with both images", report("rwi-a-r---", "", "resync", "42.50", "/dev/vdc(1)", "Iwi-aor---"), RaidSet::Health::Online,
         "resync 42.50%", false},
        {"an image lost", report("rwi-a-r-p-", "partial", "idle", "100.00", "[unknown](1)", "Iwi-aor-p-"), RaidSet::Health::Degraded, "", true},
        {"refresh needed", report("rwi-a-r-r-", "refresh needed", "idle", "100.00", "/dev/vdc(1)", "iwi-aor-r-"), RaidSet::Health::Degraded,
         "", false},
        {"not active", report("rwi---r---", "", "", "", "/dev/vdc(1)", "iwi---r---"), RaidSet::Health::Offline, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(looksLikeLvmReport(c.text));
        // Starts out as false, so the expectation below fails if the parser never sets it.
        bool usable = false;
        const QList<RaidSet> sets = parseLvmReport(c.text, &usable);
        EXPECT_TRUE(usable);
        ASSERT_EQ(sets.size(), 1); // the linear root is no set
        EXPECT_EQ(sets[0].name, QStringLiteral("vg/mirror"));
        EXPECT_EQ(sets[0].level, QStringLiteral("raid1"));
        EXPECT_EQ(sets[0].health, c.health);
        EXPECT_EQ(sets[0].activity, QString::fromUtf8(c.activity));
        ASSERT_EQ(sets[0].devices.size(), 2);
        // The extent number is cut off: "/dev/vdb(1)" becomes "/dev/vdb". The metadata volume on
        // the same drive adds no device, which is why two are expected.
        EXPECT_EQ(sets[0].devices[0].name, QStringLiteral("/dev/vdb"));
        EXPECT_EQ(sets[0].devices[1].missing, c.image1Missing);
        // Without a device path, a lost image goes by its volume name, with the square brackets
        // removed.
        EXPECT_EQ(sets[0].devices[1].name, c.image1Missing ? QStringLiteral("mirror_rimage_1") : QStringLiteral("/dev/vdc"));
        // Called only for the expectations inside it: each set must come back as exactly one
        // usable entry.
        listed(sets[0]);
    }
    // Starts out as true this time, so the parser has to clear it. The empty list alone would read
    // as a machine without RAID volumes.
    bool usable = true;
    EXPECT_TRUE(parseLvmReport(QStringLiteral("  WARNING: Running as a non-root user."), &usable).isEmpty());
    EXPECT_FALSE(usable);
}

// lvs of lvm2 2.03.16 in the VM rig's guest: a new RAID1 resyncing, then with its second drive gone.
TEST(LvmReport, RecordedReports)
{
    const QList<RaidSet> resync = parseLvmReport(corpusText("lvm/lvs-raid1-resync.json"));
    ASSERT_EQ(resync.size(), 1);
    EXPECT_EQ(resync[0].health, RaidSet::Health::Online);
    // Only the start is compared, so the test does not depend on the progress at the moment of
    // recording.
    EXPECT_TRUE(resync[0].activity.startsWith(QStringLiteral("resync "))) << qPrintable(resync[0].activity);
    const QList<RaidSet> lost = parseLvmReport(corpusText("lvm/lvs-raid1-image-lost.json"));
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0].health, RaidSet::Health::Degraded);
    ASSERT_EQ(lost[0].devices.size(), 2);
    EXPECT_EQ(lost[0].devices[0].name, QStringLiteral("/dev/sdc"));
    EXPECT_TRUE(lost[0].devices[1].missing);
    // The full line for a lost image, from the recorded report to the text the check reads.
    EXPECT_EQ(listed(lost[0]).statusLine, QStringLiteral("Status: Degraded - LVM RAID raid1, mirror_rimage_1 missing"));
}
