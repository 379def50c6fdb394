// The RAID listing as the R.A.I.D. check reads it, and /proc/mdstat rendered into that listing.
#include "CorpusSupport.h"

#include "checks/parsers/Mdstat.h"
#include "checks/parsers/RaidListingParser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace parsers;

// Real listings in several layouts must give the sets, names and counts the table states. A
// listing without sets is still usable, which keeps "no sets" apart from "could not be read".
TEST(RaidListing, MacListingsOfTheCorpus)
{
    struct Case {
        const char *file;
        std::vector<std::pair<const char *, const char *>> sets; // trimmed name, status word
        int degraded;
        int offline;
    };
    const std::vector<Case> cases = {
        {"macos/appleraid_checkRAID_2010_online_plus_spare_old_4col_layout.txt", {{"Backup", "Online"}}, 0, 0},
        {"macos/appleraid_checkraid_2found_but_one_listed_online_single_member.txt", {{"RAID_set_2", "Online"}}, 0, 0},
        {"macos/appleraid_checkraid_degraded_failed_member_no_header_line.txt", {{"RAID_set_2", "Degraded"}}, 1, 0},
        {"macos/appleraid_checkraid_rebuilding_5pct_status_glued_to_size.txt", {{"RAID_set_2", "Degraded"}}, 1, 0},
        // "Status:" indented inside "diskutil info" is no set of a listing.
        {"macos/diskutil_info_raid_set_volume_online.txt", {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // False switches off "warn only for degraded sets", so a set in any state but online would
        // show up among the problems.
        const RaidListingReading reading = parseRaidListing(corpusBytes(QString::fromUtf8(c.file)), false);
        EXPECT_TRUE(reading.usable);
        // Stops the test on a wrong count, because the loop below indexes the sets by the table's
        // positions.
        ASSERT_EQ(reading.setCount(), int(c.sets.size()));
        for (size_t i = 0; i < c.sets.size(); ++i) {
            EXPECT_EQ(reading.sets[i].name.trimmed(), QString::fromUtf8(c.sets[i].first));
            // statusLine is the whole line, label included, and may have more text after the
            // status word, hence a search and not a comparison.
            EXPECT_TRUE(reading.sets[i].statusLine.contains(QString::fromUtf8(c.sets[i].second)));
        }
        EXPECT_EQ(reading.degradedCount, c.degraded);
        EXPECT_EQ(reading.offlineCount, c.offline);
        EXPECT_EQ(reading.problems.size(), c.degraded); // no set there is offline or otherwise
    }
}

TEST(RaidListing, NameIsTheTextFromTheEighthCharacterUntrimmed)
{
    const RaidListingReading reading = parseRaidListing(corpusBytes("macos/appleraid_checkRAID_2010_online_plus_spare_old_4col_layout.txt"), false);
    ASSERT_EQ(reading.setCount(), 1);
    // The value stands in column 23 of this layout: "Name:" takes 5 characters and 17 blanks
    // follow. Cutting at the eighth character drops two of the blanks and leaves 15.
    EXPECT_EQ(reading.sets[0].name, QString(15, u' ') + "Backup");
}

// Three rules meet here: the counts follow the words "Degraded" and "Offline" whatever the
// setting; with the setting off, each set that is not "Online" is a problem; with it on, only
// degraded sets are. So "Rebuilding" gives counts 0 and 0 and one problem when off, and no problem
// when on.
TEST(RaidListing, ProblemsByTheSetting)
{
    struct Case {
        const char *what;
        const char *status;
        bool warnOnlyForDegraded;
        bool degraded, offline, problem;
        // The short status the problem carries as %S; null where no problem is expected.
        const char *shortStatus;
    };
    const std::vector<Case> cases = {
        {"online", "Online", false, false, false, false, nullptr},
        {"degraded", "Degraded", false, true, false, true, "DEGRADED"},
        {"degraded, setting on", "Degraded", true, true, false, true, "DEGRADED"},
        {"offline", "Offline", false, false, true, true, "OFFLINE"},
        {"offline, setting on: counted, not reported", "Offline", true, false, true, false, nullptr},
        {"rebuilding: in neither count, reported as offline", "Rebuilding", false, false, false, true, "OFFLINE"},
        {"rebuilding, setting on", "Rebuilding", true, false, false, false, nullptr},
        {"the words are case-sensitive", "online", false, false, false, true, "OFFLINE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly two blanks after "Name:" put the name at the eighth character, so %D is "Mirror"
        // without any trimming.
        const QByteArray listing = QByteArray("Name:  Mirror\nStatus:               ") + c.status + "\n";
        const RaidListingReading reading = parseRaidListing(listing, c.warnOnlyForDegraded);
        ASSERT_EQ(reading.setCount(), 1);
        EXPECT_EQ(reading.degradedCount, c.degraded ? 1 : 0);
        EXPECT_EQ(reading.offlineCount, c.offline ? 1 : 0);
        // Has to hold before first() is called below, which needs a list that is not empty.
        ASSERT_EQ(reading.problems.size(), c.problem ? 1 : 0);
        if (c.problem) {
            const QVariantMap &problem = reading.problems.first();
            EXPECT_EQ(problem.value("%D").toString(), "Mirror");
            EXPECT_EQ(problem.value("%C").toString(), "R.A.I.D.");
            EXPECT_EQ(problem.value("%S").toString(), QString::fromUtf8(c.shortStatus));
            EXPECT_EQ(problem.value("%F").toString(), QString::fromLatin1(listing));
            // The problem's status line is kept with its inner blanks and its line end, so lines
            // of several problems can simply follow each other.
            EXPECT_EQ(reading.problemLines, QStringLiteral("Status:               %1\n").arg(c.status));
        } else {
            EXPECT_TRUE(reading.problemLines.isEmpty());
        }
    }
}

TEST(RaidListing, OddOutputs)
{
    // A status line before any name: the set has an empty name.
    const RaidListingReading early = parseRaidListing("Status: Degraded\nName:  Later\n", false);
    // One set, not two: only a status line makes a set, so "Later", which has none after it, is
    // dropped.
    ASSERT_EQ(early.setCount(), 1);
    EXPECT_EQ(early.sets[0].name, "");

    // CR LF: the name has no CR in it.
    const RaidListingReading crlf = parseRaidListing("Name:  Mirror\r\nStatus: Online\r\n", false);
    ASSERT_EQ(crlf.setCount(), 1);
    EXPECT_EQ(crlf.sets[0].name, "Mirror");

    // Lines but no status line: a successful reading of no sets.
    const RaidListingReading none = parseRaidListing("No RAID sets found\n", false);
    // Usable with no sets is the good outcome of a machine without RAID, unlike the empty output
    // below.
    EXPECT_TRUE(none.usable);
    EXPECT_EQ(none.setCount(), 0);

    // Nothing, or bytes outside ASCII: not usable (the check's warning).
    EXPECT_FALSE(parseRaidListing("", false).usable);
    EXPECT_FALSE(parseRaidListing("Name:  Caf\xc3\xa9\nStatus: Online\n", false).usable);
    // One byte outside ASCII discards the whole reading, even though the status line here is plain
    // ASCII.
    EXPECT_EQ(parseRaidListing("Name:  Caf\xc3\xa9\nStatus: Online\n", false).setCount(), 0);
}

namespace {

// One mdstat file and the sets expected from it, in the order of the file. Containers are not
// listed, since they are not sets.
struct MdCase {
    const char *file;
    std::vector<std::pair<const char *, const char *>> sets; // name, the listing's status
};

// Shared by the two tests below, so the parsed arrays and the rendered listing are held to the
// same expectations. The status begins with the word the listing parser looks for and may go on
// with progress: a missing member under recovery is "Degraded (recovery 12.6%)", while a complete
// array being checked is "Online (check 94.3%)".
const std::vector<MdCase> &mdstatCases()
{
    static const std::vector<MdCase> cases = {
        {"emulated/mdstat-healthy.txt", {{"md0", "Online"}}},
        {"emulated/mdstat-degraded.txt", {{"md0", "Degraded"}}},
        {"emulated/mdstat-kernel-failed.txt", {{"md1", "Degraded"}, {"md0", "Degraded"}}},
        {"mdstat/pymdstat_01_no_arrays_no_trailing_newline.txt", {}},
        {"mdstat/pymdstat_03_raid5_degraded_UUU_.txt", {{"md0", "Degraded"}}},
        {"mdstat/pymdstat_05_raid5_recovery.txt", {{"md127", "Degraded (recovery 12.6%)"}}},
        {"mdstat/pymdstat_07_raid1_6way_failed_F_degraded.txt", {{"md1", "Degraded"}}},
        {"mdstat/pymdstat_08_raid5_inactive_with_level.txt", {{"md0", "Offline"}}},
        {"mdstat/pymdstat_09_inactive_no_level_all_spares.txt", {{"md0", "Online"}, {"md1", "Online"}, {"md2", "Offline"}}},
        {"mdstat/pymdstat_11_inactive_raid0_spare.txt", {{"md127", "Offline"}}},
        {"mdstat/pymdstat_13_raid4_reshape_degraded_UU__.txt", {{"md127", "Degraded (reshape 2.1%)"}}},
        {"mdstat/pymdstat_14_raid0_two_disks.txt", {{"md127", "Online"}}},
        {"mdstat/pymdstat_15_raid6_raid1_8disk_no_indent.txt", {{"md3", "Online"}, {"md2", "Online"}, {"md1", "Online"}, {"md0", "Online"}}},
        {"mdstat/pymdstat_16_raid5_8disk_no_unused_devices_line.txt", {{"md1", "Online"}}},
        {"mdstat/telegraf_raid10_12disk_check_in_progress_plus_raid1.txt", {{"md2", "Online (check 94.3%)"}, {"md1", "Online"}, {"md0", "Online"}}},
        {"mdstat/telegraf_raid5_degraded_missing_member_UUU_.txt", {{"md0", "Degraded"}}},
        // A member marked (F) while the map still shows every slot up.
        {"mdstat/otus_raid10_centos7_failed_member_replaced_by_spare_still_UUUU_whitespace_line.txt", {{"md0", "Degraded"}}},
        {"mdstat/node_exporter_2015_raid1_raid6_recovery_resync_whitespace_only_separator_lines.txt",
         {{"md3", "Online"}, {"md127", "Online"}, {"md0", "Online"}, {"md4", "Offline"},
          {"md6", "Degraded (recovery 8.5%)"}, {"md8", "Online (resync 8.5%)"}, {"md7", "Degraded"}}},
        // The imsm container md219 is no set and is left out.
        {"mdstat/node_exporter_2018_tab_indent_resync_DELAYED_PENDING_imsm_linear.txt",
         {{"md3", "Online"}, {"md127", "Online"}, {"md0", "Online"}, {"md4", "Offline"},
          {"md6", "Degraded (recovery 8.5%)"}, {"md8", "Online (resync 8.5%)"}, {"md7", "Degraded"},
          {"md9", "Online (resync delayed)"}, {"md10", "Online"}, {"md11", "Online (resync pending)"},
          {"md12", "Online"}, {"md126", "Online"}, {"md00", "Online"}, {"md120", "Online"}}},
        {"mdstat/node_exporter_invalid_personality_hand_made.txt", {{"md3", "Unknown (md state: invalid)"}}},
    };
    return cases;
}

} // namespace

TEST(Mdstat, ArraysAsTheListingShowsThem)
{
    for (const MdCase &c : mdstatCases()) {
        SCOPED_TRACE(c.file);
        const QString text = QString::fromUtf8(corpusBytes(QString::fromUtf8(c.file)));
        // Holds for the file without arrays too: mdstat has to be recognised even when there is
        // nothing to list.
        EXPECT_TRUE(looksLikeMdstat(text));
        QList<std::pair<QString, QString>> sets;
        // Leaves out containers as the rendered listing does, so both tests can use one table.
        for (const MdArray &array : parseMdstat(text))
            if (!array.isContainer())
                sets.append({array.name, array.listingStatus()});
        QList<std::pair<QString, QString>> expected;
        for (const auto &[name, status] : c.sets)
            expected.append({QString::fromUtf8(name), QString::fromUtf8(status)});
        EXPECT_EQ(sets, expected);
    }
}

// The rendered listing, read back by the listing parser, gives the check the same sets and
// counts as the arrays: the one format the check reads on Linux.
TEST(Mdstat, RenderedListingReadsBackThroughTheCheck)
{
    // The expected counts are derived from the status texts, not written down again. For the 2015
    // file with seven sets, md6 and md7 are degraded and md4 is offline, which gives 2, 1 and 3
    // problems.
    for (const MdCase &c : mdstatCases()) {
        SCOPED_TRACE(c.file);
        const QString listing = renderRaidListing(parseMdstat(QString::fromUtf8(corpusBytes(QString::fromUtf8(c.file)))));
        const RaidListingReading reading = parseRaidListing(listing.toLatin1(), false);
        ASSERT_TRUE(reading.usable);
        ASSERT_EQ(reading.setCount(), int(c.sets.size()));
        int degraded = 0, offline = 0, problems = 0;
        for (size_t i = 0; i < c.sets.size(); ++i) {
            const QString status = QString::fromUtf8(c.sets[i].second);
            // Compared without trimming: the renderer has to place the name exactly at the eighth
            // character, where the parser starts reading it.
            EXPECT_EQ(reading.sets[i].name, QString::fromUtf8(c.sets[i].first));
            EXPECT_TRUE(reading.sets[i].statusLine.endsWith(status)) << qPrintable(reading.sets[i].statusLine);
            // A prefix test, because progress may follow the word. "Offline" is compared whole,
            // and everything that does not begin with "Online" is a problem, so "Unknown (md
            // state: invalid)" adds to the problems but to neither count.
            degraded += status.startsWith(u"Degraded");
            offline += status == u"Offline";
            problems += !status.startsWith(u"Online");
        }
        EXPECT_EQ(reading.degradedCount, degraded);
        EXPECT_EQ(reading.offlineCount, offline);
        EXPECT_EQ(reading.problems.size(), problems);
        // The header counts the sets without containers: 14 for the 2018 file, although md219 is
        // in it as well.
        EXPECT_TRUE(listing.startsWith(QStringLiteral("md RAID sets (%1 found)\n").arg(c.sets.size())));
    }
}

TEST(Mdstat, MembersAndCounts)
{
    const QList<MdArray> arrays = parseMdstat(QString::fromUtf8(
        corpusBytes("mdstat/procfs_fixture_composite_raid0_1_5_6_linear_recovery_resync_reshape_inactive.txt")));
    // Gives a pointer into arrays, valid as long as that list lives unchanged, or null for an
    // unknown name; hence the null assertion before each use.
    const auto byName = [&](const QString &name) -> const MdArray * {
        for (const MdArray &array : arrays)
            if (array.name == name)
                return &array;
        return nullptr;
    };
    const MdArray *md9 = byName("md9");
    ASSERT_NE(md9, nullptr);
    EXPECT_EQ(md9->level, "raid1");
    // Failed and spare members stay in the list: seven members here, while the array wants four
    // and has four working. The member count therefore says nothing about the array's health.
    ASSERT_EQ(md9->members.size(), 7);
    EXPECT_EQ(md9->members[4].device, "sde");
    EXPECT_EQ(md9->members[4].number, 4);
    EXPECT_TRUE(md9->members[4].failed);
    EXPECT_TRUE(md9->members[6].spare);
    EXPECT_EQ(md9->wantedMembers, 4);
    EXPECT_EQ(md9->workingMembers, 4);
    // The word is kept in capitals here; in the listing's status the same state appears in small
    // letters, as in "Online (resync delayed)".
    EXPECT_EQ(md9->syncProgress, "DELAYED");

    const MdArray *md11 = byName("md11");
    ASSERT_NE(md11, nullptr);
    EXPECT_EQ(md11->readOnly, "auto-read-only");

    const MdArray *md219 = byName("md219");
    ASSERT_NE(md219, nullptr);
    // A container is inactive and has no level, yet it must not be reported as an offline set.
    // Telling it apart from an ordinary inactive array is what isContainer is for.
    EXPECT_TRUE(md219->isContainer());
    EXPECT_EQ(md219->state, "inactive");
    EXPECT_TRUE(md219->level.isEmpty());

    const MdArray *md126 = byName("md126"); // a volume inside the container is a set
    ASSERT_NE(md126, nullptr);
    EXPECT_FALSE(md126->isContainer());
}

TEST(Mdstat, ListingIsAsciiAndFormatsAreTold)
{
    // The device name holds a character outside ASCII. The listing parser rejects a listing with
    // any such byte, so without the replacement by "?" one odd name would cost the reading of all
    // sets.
    const QString listing = renderRaidListing(parseMdstat(u"Personalities : [raid1]\nmd0 : active raid1 sd\u00e9[0] sdb[1]\n"
                                                          u"      100 blocks [2/2] [UU]\n\nunused devices: <none>\n"));
    for (const QChar c : listing)
        EXPECT_LT(c.unicode(), 0x80);
    EXPECT_TRUE(listing.contains(u"sd?"));
    EXPECT_TRUE(parseRaidListing(listing.toLatin1(), false).usable);

    // No arrays means a header without status lines, which reads back as zero sets.
    EXPECT_EQ(renderRaidListing({}).count(u"Status:"), 0);

    // Words of mdstat never pass for the check's words (found by fuzzing).
    const QList<MdArray> odd = parseMdstat(u"md1 : activOnline1 sdb2[2]\n      100 blocks [2/2] [UU]\n"
                                           u"md2 : active raid1 sda[0] sdb[1]\n      100 blocks [2/1] [U_]\n      resync=Online\n");
    const RaidListingReading read = parseRaidListing(renderRaidListing(odd).toLatin1(), false);
    ASSERT_EQ(read.setCount(), 2);
    // "activOnline1" stands where the state belongs and "Online" where the progress belongs. Had
    // either been copied into the status line as it is, the parser would have found its word there
    // and taken a broken array for an online one.
    EXPECT_FALSE(read.sets[0].online);
    EXPECT_FALSE(read.sets[1].online);
    EXPECT_EQ(read.problems.size(), 2);
    EXPECT_FALSE(looksLikeMdstat(QString::fromUtf8(corpusBytes("macos/appleraid_checkraid_degraded_failed_member_no_header_line.txt"))));
    // A rendered listing must not look like mdstat itself, or it would be parsed a second time as
    // arrays.
    EXPECT_FALSE(looksLikeMdstat(QString::fromUtf8(renderRaidListing({}).toLatin1())));

    // The check's one call: mdstat becomes a listing, a listing stays as it is.
    const QByteArray mdstat = corpusBytes("emulated/mdstat-degraded.txt");
    // Compared as bytes with the separate steps of parsing and rendering, so the single call may
    // add nothing of its own.
    EXPECT_EQ(raidListingFromOutput(mdstat), renderRaidListing(parseMdstat(QString::fromUtf8(mdstat))).toLatin1());
    const QByteArray mac = corpusBytes("macos/appleraid_checkraid_degraded_failed_member_no_header_line.txt");
    EXPECT_EQ(raidListingFromOutput(mac), mac);
    // Empty output has to stay empty. Rendered as a listing of zero sets it would be usable, and
    // the check would report O.K. instead of its warning.
    EXPECT_TRUE(raidListingFromOutput("").isEmpty());
}
