// The simulated machine's description: strict reading, the examples, and the parts the disk
// inventory does not exercise (system log, events, device paths, RAID listing).
#include "simulated.h"

#include "support/Loop.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Builds simulated machines from JSON, taken from the example files or written inline, and checks
// both what the reader refuses and how an accepted machine behaves. A refused description gives an
// empty result and fills the error text, so tests look at the two together. An accepted one is
// used through its interfaces for disk names, system log, events, RAID listing, S.M.A.R.T. access
// and the device tree. State such as the log's cursor or the events already delivered carries on
// within one test, so the order of steps there matters.
TEST(SimulatedMachine, ExamplesLoad)
{
    // The empty name makes exampleMachinePath give the folder itself; the same helper then turns
    // each name found there into a path.
    const QStringList examples = QDir(exampleMachinePath("")).entryList({"*.json"}, QDir::Files, QDir::Name);
    // entryList gives an empty list for a folder that does not exist, and the loop below would
    // then pass without having checked anything.
    EXPECT_GE(examples.size(), 5);
    for (const QString &name : examples) {
        QString error;
        auto machine = tq::sim::SimulatedMachine::load(exampleMachinePath(name), &error);
        EXPECT_TRUE(machine) << error.toStdString();
        // EXPECT_TRUE does not leave the test, so the empty machine must be skipped before it is
        // dereferenced; the other examples are still tried.
        if (!machine)
            continue;
        EXPECT_FALSE(machine->description().description.isEmpty()) << name.toStdString();
        // QFile::exists is false for an empty name, so an answer without an output file fails here
        // too. The path is tested as it stands: a relative one would be looked up from the working
        // directory of the test.
        for (const tq::sim::ToolAnswer &answer : machine->description().toolAnswers)
            EXPECT_TRUE(QFile::exists(answer.outputFile)) << name.toStdString() << ": " << answer.outputFile.toStdString();
    }
}

TEST(SimulatedMachine, FaultsAreNamedByTheirKey)
{
    // Each pair is a description built around one fault and the part of the message that must name
    // it. List entries are counted from 0 in the key's path: in the groups ["staff", 80] the
    // number is the second entry, hence "host.groups[1]". The byte case uses 256, the first value
    // above the range.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"volume": []})", R"(unknown key "volume")"},
        {R"({"volumes": [{"path": "/", "ejectible": true}]})", R"(unknown key "volumes[0].ejectible")"},
        {R"({"volumes": [{"path": "/", "removable": "yes"}]})", R"("volumes[0].removable" must be true or false)"},
        {R"({"volumes": [{"name": "A"}]})", R"("volumes[0]" needs a "path")"},
        {R"({"devices": {"disk0s2": {"protocl": "SATA"}}})", R"(unknown key "devices.disk0s2.protocl")"},
        {R"({"device_tree": [{"id": "a", "smart": {"fail": {"open_atta": 1}}}]})", R"(unknown key "device_tree[0].smart.fail.open_atta")"},
        {R"({"device_tree": [{"id": "a", "smart": {"fail": {"return_status": "0xZZ"}}}]})",
         R"("device_tree[0].smart.fail.return_status" must be a status code)"},
        {R"({"device_tree": [{"id": "a", "parents": ["b"]}]})", R"("device_tree[0].parents" names the unknown entry "b")"},
        {R"({"device_tree": [{"id": "a"}, {"id": "a"}]})", R"(the id "a" is used twice)"},
        {R"({"device_tree": [{"id": "a", "smart": {"kind": "scsi"}}]})", R"("device_tree[0].smart.kind" must be "ata", "nvme" or "none")"},
        {R"({"device_tree": [{"id": "a", "smart": {"critical_warning": 256}}]})", R"("device_tree[0].smart.critical_warning" must be a byte)"},
        {R"({"network": {"interfaces": [{"name": "en0", "hardware_address": "001a2b3c4d5e"}]}})",
         R"("network.interfaces[0].hardware_address" must be written as 00:1a:2b:3c:4d:5e)"},
        {R"({"network": {"interfaces": [{"name": "en0", "addresses": [{"family": "ipx"}]}]}})",
         R"("network.interfaces[0].addresses[0].family" must be "ipv4" or "ipv6")"},
        {R"({"host": {"groups": ["staff", 80]}})", R"("host.groups[1]" must be a text)"},
        {R"({"host": {"reachability": {"online": true}}})", R"(unknown key "host.reachability.online")"},
        {R"({"drive_tool": {"answers": [{"arguments": ["-a"], "output": "x", "output_file": "y"}]}})", R"(has both "output" and "output_file")"},
        {R"({"events": [{"after": 5, "kind": "reboot"}]})", R"("events[0].kind" must be "mount", "sleep" or "wake")"},
        {R"({"system_log": {"path": "x", "kind": "binary"}})", R"("system_log.kind" must be "file" or "journal")"},
        {R"({"device_paths": {"zero": "/dev/sda"}})", R"("device_paths.zero" must map a disk number to a path)"},
        {R"([1, 2])", "the description must be a JSON object"},
        {R"({"volumes": [})", "not valid JSON"},
    };
    for (const auto &[json, expected] : cases) {
        QString error;
        // The second argument is the folder against which relative paths in the description are
        // resolved; no case here gets as far as needing a file in it.
        EXPECT_FALSE(tq::sim::SimulatedMachine::fromJson(json, QDir::tempPath(), &error)) << json;
        // Only a part of the message is compared, so its surroundings may be reworded, but the
        // path to the key and the reason must stay.
        EXPECT_TRUE(error.contains(QString::fromUtf8(expected))) << json << "\n  gave: " << error.toStdString();
    }
}

TEST(SimulatedMachine, LoadErrorsNameTheFile)
{
    QString error;
    EXPECT_FALSE(tq::sim::SimulatedMachine::load("/nonexistent/machine.json", &error));
    EXPECT_TRUE(error.contains("/nonexistent/machine.json")) << error.toStdString();
    // A file without end is read no further than a description can be long.
    EXPECT_FALSE(tq::sim::SimulatedMachine::load("/dev/zero", &error));
    // The device reports no useful size, so the limit has to come from counting what was read. The
    // string was used for the first failure as well, which is why the words looked for are ones
    // that only this second failure can give.
    EXPECT_TRUE(error.contains("/dev/zero: it holds more than 16 MiB")) << error.toStdString();
}

TEST(SimulatedMachine, DevicePathsAndKernelNames)
{
    Simulated sim = Simulated::example("nvme.json");
    ASSERT_TRUE(sim.valid());
    tq::DiskNames &names = sim.machine().diskNames();
    // Disk 1 has a path in the kernel's own style, while disk 4 comes out in the plain /dev/diskN
    // form.
    EXPECT_EQ(names.devicePathForDisk(1), "/dev/nvme1n1");
    EXPECT_EQ(names.devicePathForDisk(4), "/dev/disk4");
    // The drive tool is given the diskN name even for a disk whose device path looks different.
    EXPECT_EQ(names.driveToolDevice(1), "disk1");
    // The partition's suffix is dropped on the way back to the number: "nvme1n1p1" gives 1 and
    // "disk3s2" gives 3. An unknown name must give nullopt and not 0, because 0 is itself a valid
    // disk number.
    EXPECT_EQ(names.diskNumberForKernelName("nvme1n1p1"), 1);
    EXPECT_EQ(names.diskNumberForKernelName("disk3s2"), 3);
    EXPECT_EQ(names.diskNumberForKernelName("sdz"), std::nullopt);
}

TEST(SimulatedMachine, SystemLogFileAndJournal)
{
    QTemporaryDir dir;
    QFile log(dir.filePath("system.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("Jan 15 09:00:00 host kernel[0]: first\n");
    // QFile buffers its writes, and the machine opens the file by its path on its own; without the
    // flush it would find the file still empty. The same holds for the later flushes.
    log.flush();
    const QByteArray file = R"({"system_log": {"path": "system.log"}})";
    const QByteArray journal = R"({"system_log": {"path": "system.log", "kind": "journal"}})";
    QString error;
    auto asFile = tq::sim::SimulatedMachine::fromJson(file, dir.path(), &error);
    auto asJournal = tq::sim::SimulatedMachine::fromJson(journal, dir.path(), &error);
    ASSERT_TRUE(asFile && asJournal) << error.toStdString();

    tq::SystemLog &fileLog = asFile->systemLog();
    EXPECT_EQ(fileLog.kind(), tq::SystemLog::Kind::File);
    EXPECT_TRUE(fileLog.exists() && fileLog.isReadable());
    int openError = -1;
    auto opened = fileLog.open(&openError);
    ASSERT_TRUE(opened);
    // The line has 32 bytes up to and including the blank after "kernel[0]:", then "first" and the
    // newline: 32 + 6 = 38. The read below therefore starts at 32 and takes 6.
    EXPECT_EQ(opened->size(), 38);
    // Starts as true so that the check after the read proves that read itself cleared it.
    bool failed = true;
    EXPECT_EQ(opened->read(32, 6, &failed), "first\n");
    EXPECT_FALSE(failed);

    tq::SystemLog &journalLog = asJournal->systemLog();
    // Taken before anything is appended, so the cursor stands behind "first" and that line must
    // not come back in the next chunk.
    const QString start = journalLog.currentCursor();
    log.write("Jan 15 09:01:00 host kernel[0]: second\nJan 15 09:02:00 host kernel[0]: half a li");
    log.flush();
    const tq::SystemLogChunk chunk = journalLog.readAfter(start);
    EXPECT_EQ(chunk.error, 0);
    // The appended text ends in the middle of a line. Only the part up to the last newline is
    // handed out, and the chunk's cursor stays in front of the unfinished line.
    EXPECT_EQ(chunk.text, "Jan 15 09:01:00 host kernel[0]: second\n");
    log.write("ne\n");
    log.flush();
    // Going on from the chunk's cursor gives the line whole, with its first half from the earlier
    // write. A cursor set to the end of the file would have lost "half a li".
    EXPECT_EQ(journalLog.readAfter(chunk.cursor).text, "Jan 15 09:02:00 host kernel[0]: half a line\n");
    // A cursor the journal does not know reads nothing and starts at the end.
    const tq::SystemLogChunk unknown = journalLog.readAfter("elsewhere");
    EXPECT_TRUE(unknown.text.isEmpty());
    EXPECT_EQ(unknown.cursor, journalLog.currentCursor());
}

TEST(SimulatedMachine, MissingAndUnreadableSystemLog)
{
    QTemporaryDir dir;
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(dir.filePath("present.log")).open(QIODevice::WriteOnly);
    // The columns are the description, whether the log exists, whether it can be read, and the
    // errno that open reports. A description without a log is still valid and behaves like one
    // whose file is gone. The last case refuses a file that is really there, so the result does
    // not depend on file permissions or on the user running the test.
    const std::tuple<QByteArray, bool, bool, int> cases[] = {
        {R"({})", false, false, ENOENT},
        {R"({"system_log": {"path": "gone.log"}})", false, false, ENOENT},
        {R"({"system_log": {"path": "present.log", "readable": false}})", true, false, EACCES},
    };
    for (const auto &[json, exists, readable, errorNumber] : cases) {
        QString error;
        auto machine = tq::sim::SimulatedMachine::fromJson(json, dir.path(), &error);
        ASSERT_TRUE(machine) << error.toStdString();
        EXPECT_EQ(machine->systemLog().exists(), exists) << json.constData();
        EXPECT_EQ(machine->systemLog().isReadable(), readable) << json.constData();
        // 0 is none of the expected codes, so a failing open that left the number unset would be
        // noticed.
        int openError = 0;
        EXPECT_FALSE(machine->systemLog().open(&openError));
        EXPECT_EQ(openError, errorNumber) << json.constData();
    }
}

TEST(SimulatedMachine, TimedEventsArriveOnTheMainLoopInOrder)
{
    // Declared before the machine, so it is in place when the events are set up and is destroyed
    // after the machine.
    tq::ScopedVirtualLoop loop;
    // Listed out of order on purpose: delivery has to follow the "after" values 60, 120, 300 and
    // not the order in the description.
    Simulated sim = Simulated::fromJson(R"({"events": [
        {"after": 120, "kind": "wake"},
        {"after": 60, "kind": "sleep"},
        {"after": 300, "kind": "mount", "name": "Backup", "path": "/Volumes/Backup"}]})");
    ASSERT_TRUE(sim.valid());
    QStringList seen;
    tq::Events &events = sim.machine().events();
    events.onWillSleep([&] { seen << "sleep"; });
    const tq::Events::Token wake = events.onDidWake([&] { seen << "wake"; });
    events.onVolumeMounted([&](const tq::VolumeMountEvent &e) { seen << "mount " + e.name + " " + e.path; });
    // The events start only once the callbacks are registered.
    sim.machine().startEvents();
    // At 100 only the event at 60 is due.
    loop->advance(100);
    EXPECT_EQ(seen, QStringList{"sleep"});
    // The wake event is due at 120 and is still pending at this point; unsubscribing must keep it
    // from the callback.
    events.unsubscribe(wake);
    // Moves the time to 1100, past both 120 and 300, so the missing "wake" cannot be put down to
    // its time not having come.
    loop->advance(1000);
    EXPECT_EQ(seen, (QStringList{"sleep", "mount Backup /Volumes/Backup"}));
}

TEST(SimulatedMachine, RaidListing)
{
    Simulated none = Simulated::fromJson("{}");
    // A machine without sets still answers with a sentence, not with empty output.
    EXPECT_EQ(none.machine().raid().listRAID(30).output, "No AppleRAID sets found\n");
    Simulated sets = Simulated::example("raid-zfs.json");
    const tq::RaidListingResult listing = sets.machine().raid().listRAID(30);
    EXPECT_TRUE(listing.launched);
    EXPECT_FALSE(listing.timedOut);
    // The match takes in the blanks between key and value, and that the "Unique ID:" line follows
    // directly, so a change of the layout fails here.
    EXPECT_TRUE(listing.output.contains("Name:                 R\nUnique ID:"));
    EXPECT_TRUE(listing.output.contains("Status:               Online\n"));
}

// The pass-through walks up the first parents to the drive; where they lead round in a cycle
// (an entry that is its own parent) there is no drive, and the walk ends with one Error line.
TEST(SimulatedMachine, PassThroughWalkEndsInACycleOfParents)
{
    // In the first tree the medium is its own parent. In the second the walk goes from disk0 to a,
    // to b and back to a, so the cycle does not contain the starting point and comparing with the
    // start alone would not end it.
    const char *const trees[] = {
        R"({"device_tree": [{"id": "disk0", "class": "IOMedia", "parents": ["disk0"], "properties": {"BSD Name": "disk0"}}]})",
        R"({"device_tree": [{"id": "a", "parents": ["b"]}, {"id": "b", "parents": ["a"]},
                            {"id": "disk0", "class": "IOMedia", "parents": ["a"], "properties": {"BSD Name": "disk0"}}]})",
    };
    for (const char *json : trees) {
        SCOPED_TRACE(json);
        Simulated sim = Simulated::fromJson(json);
        ASSERT_TRUE(sim.valid());
        LogCapture log;
        qint32 status = 0;
        EXPECT_EQ(sim.machine().smart().openDevice("disk0", &status), nullptr);
        // One line for the whole walk, not one for each time round.
        EXPECT_EQ(log.errors().size(), 1);
        // value(0) gives an empty text when nothing was logged, where first() would not be allowed
        // on an empty list.
        EXPECT_TRUE(log.errors().value(0).contains("round in a cycle")) << qPrintable(log.errors().value(0));
    }
}

TEST(DeviceTree, NearestPropertyDepthFirstThroughEveryParent)
{
    // a has two parents; the value sits above the second. A cycle must not hang the search.
    Simulated sim = Simulated::fromJson(R"({"device_tree": [
        {"id": "top", "properties": {"Serial Number": "TOP"}},
        {"id": "left", "parents": ["loop"]},
        {"id": "loop", "parents": ["left"]},
        {"id": "right", "parents": ["top"], "properties": {"BSD Name": "disk9"}},
        {"id": "a", "parents": ["left", "right"]}]})");
    ASSERT_TRUE(sim.valid());
    const tq::DeviceTree &tree = sim.machine().deviceTree();
    // The search goes from a to left and loop, meets left again and gives up that branch, then
    // tries right, which has no serial number, and finds it in top.
    EXPECT_EQ(tree.searchProperty("a", "Serial Number").toString(), "TOP");
    EXPECT_EQ(tree.searchProperty("a", "BSD Name").toString(), "disk9");
    // The search only goes upwards: from left it reaches loop and nothing else, so the name held
    // by right stays out of reach.
    EXPECT_FALSE(tree.searchProperty("left", "BSD Name").isValid());
    // No entry has the class IOMedia; a "BSD Name" alone does not make right a storage medium.
    EXPECT_TRUE(tree.storageMedia().isEmpty());
}
