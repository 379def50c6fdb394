// The system log source of a Linux machine (syslog file or journal) and its events: mounts seen
// by polling the mount table, and no sleep events without a system bus.
#include "FakeSystem.h"

#include "platform/linux/DescriptorWatch.h"
#include "platform/linux/LinuxEvents.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxSystemLog.h"
#include "platform/linux/LogFollow.h"
#include "support/Loop.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

using namespace tq::lnx;

// The rows fix the precedence: kern.log before syslog, syslog before messages, and the journal
// when none of them is there. Each later row drops the winner of the row before it.
TEST(LinuxSystemLog, TheClassicFileWhereThereIsOne)
{
    struct Case {
        QStringList files;
        QString chosen; // empty: the journal
    };
    const Case cases[] = {
        {{"/var/log/messages", "/var/log/syslog", "/var/log/kern.log"}, "/var/log/kern.log"},
        {{"/var/log/messages", "/var/log/syslog"}, "/var/log/syslog"},
        {{"/var/log/messages"}, "/var/log/messages"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        FakeSystem sys;
        for (const QString &file : c.files)
            sys.write(file, "Jan 15 10:00:00 host kernel: hello\n");
        LinuxSystemLog log{SysRoot(sys.root())};
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(log.kind(), tq::SystemLog::Kind::Journal);
            continue;
        }
        EXPECT_EQ(log.kind(), tq::SystemLog::Kind::File);
        EXPECT_EQ(log.path(), sys.path(c.chosen));
        int error = 0;
        auto file = log.open(&error);
        ASSERT_TRUE(file);
        // Starts as true so that the check below proves that a successful read clears it.
        bool failed = true;
        // Offset 16 is just past the 15 characters of time and a space. The whole line is 35
        // bytes: those 16, then 5 for "host ", 8 for "kernel: " and 6 for "hello" and its newline.
        EXPECT_EQ(file->read(16, 4, &failed), "host");
        EXPECT_FALSE(failed);
        EXPECT_EQ(file->size(), 35);
    }
}

TEST(LinuxSystemLog, JournalReadAfterItsCursor)
{
    EXPECT_EQ(splitJournalOutput("-- No entries --\n").text, "");
    // The trailing cursor line is cut from the text, which keeps its last newline, and the cursor
    // comes without the "-- cursor: " in front.
    const JournalOutput split = splitJournalOutput("Jan 15 10:00:01 host kernel: a\n"
                                                   "Jan 15 10:00:02 host kernel: b\n"
                                                   "-- cursor: s=abc;i=2\n");
    EXPECT_EQ(split.text, "Jan 15 10:00:01 host kernel: a\nJan 15 10:00:02 host kernel: b\n");
    EXPECT_EQ(split.cursor, "s=abc;i=2");

    // A stand-in journalctl: the last entry's cursor is s=end; after s=old come two lines; a
    // cursor it does not know makes it fail, as journalctl does.
    QTemporaryDir dir;
    const QString tool = dir.filePath("journalctl");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shell takes the first pattern that fits, so the known cursors stand before the general
    // --after-cursor, and that before -n 1: a call with both is answered by its cursor. The last
    // branch, for a call with neither, prints the journal from its start.
    script.write("#!/bin/sh\n"
                 "case \"$*\" in\n"
                 "  *--after-cursor=s=old*) printf 'Jan 15 10:00:01 host kernel: sd 0:0:0:0: [sda] tag#0 FAILED\\n"
                 "Jan 15 10:00:01 host kernel: I/O error, dev sda, sector 40000\\n-- cursor: s=new\\n' ;;\n"
                 "  *--after-cursor=s=end*) : ;;\n"
                 "  *--after-cursor=*) echo 'Failed to seek to cursor: Invalid argument' >&2; exit 1 ;;\n"
                 "  *'-n 1'*) printf 'Jan 15 09:59:59 host kernel: last\\n-- cursor: s=end\\n' ;;\n"
                 "  *) printf 'Jan 15 09:59:58 host kernel: first\\nJan 15 09:59:59 host kernel: last\\n-- cursor: s=end\\n' ;;\n"
                 "esac\n");
    // Closed before it is run: Linux refuses to execute a file that is still open for writing, and
    // buffered text would be missing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FakeSystem sys;
    LinuxSystemLog log(SysRoot(sys.root()), tool);
    ASSERT_EQ(log.kind(), tq::SystemLog::Kind::Journal);
    EXPECT_EQ(log.currentCursor(), "s=end");

    struct Case {
        QString after;
        QByteArray text;
        QString cursor;
    };
    // For s=gone the script exits with 1, and the read still ends with error 0, no text and the
    // cursor s=end, so entries between the lost cursor and the end are passed over. The beginning
    // marker has to yield "first" as well, which the -n 1 branch would not print.
    const Case cases[] = {
        {"s=old", "Jan 15 10:00:01 host kernel: sd 0:0:0:0: [sda] tag#0 FAILED\nJan 15 10:00:01 host kernel: I/O error, dev sda, sector 40000\n", "s=new"},
        {"s=end", "", "s=end"},     // nothing new: the cursor stays
        {"", "", "s=end"},          // no cursor yet: from the current end on
        {"s=gone", "", "s=end"},    // rotated away: from the current end on
        {tq::SystemLog::kJournalBeginning, "Jan 15 09:59:58 host kernel: first\nJan 15 09:59:59 host kernel: last\n", "s=end"},
    };
    for (const Case &c : cases) {
        const tq::SystemLogChunk chunk = log.readAfter(c.after);
        EXPECT_EQ(chunk.error, 0) << c.after.toStdString();
        EXPECT_EQ(chunk.text, c.text) << c.after.toStdString();
        EXPECT_EQ(chunk.cursor, c.cursor) << c.after.toStdString();
    }

    // A tool that cannot be started is an error, unlike a cursor the tool rejects, which is
    // recovered from above.
    LinuxSystemLog missing(SysRoot(sys.root()), dir.filePath("no-such-journalctl"));
    EXPECT_FALSE(missing.exists());
    LogCapture capture;
    EXPECT_NE(missing.readAfter("s=old").error, 0);
}

// "logger -t kernel 'I/O error, dev sda ...'" puts a line into the syslog file that its text cannot
// tell from the kernel's: a readable journal beside the file, whose kernel messages only the
// kernel's transport brings, is read instead. The file stays the source where the journal is
// missing, cannot be read here, or journalctl is not there.
TEST(LinuxSystemLog, AJournalBesideTheSyslogFileIsPreferred)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath("journalctl");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct Case {
        const char *journal; // nullptr: none
        QString journalctl;
        tq::SystemLog::Kind kind;
    } cases[] = {
        {"/var/log/journal/0123/system.journal", tool, tq::SystemLog::Kind::Journal},
        {"/run/log/journal/0123/system.journal", tool, tq::SystemLog::Kind::Journal},
        {"/var/log/journal/0123/user-1000.journal", tool, tq::SystemLog::Kind::File}, // no kernel messages to read
        {"/var/log/journal/0123/system.journal", dir.filePath("none"), tq::SystemLog::Kind::File},
        {nullptr, tool, tq::SystemLog::Kind::File},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.journal ? c.journal : "no journal");
        FakeSystem sys;
        sys.write("/var/log/syslog", "Jan 15 10:00:00 host kernel: hello\n");
        if (c.journal)
            sys.write(QString::fromLatin1(c.journal), "LPKSHHRH");
        EXPECT_EQ(LinuxSystemLog(SysRoot(sys.root()), c.journalctl).kind(), c.kind);
    }
}

// The journal is there when it has files, and readable when the system journal, where the
// kernel's messages are, may be read.
TEST(LinuxSystemLog, JournalExistsWithFilesAndIsReadableWithTheSystemJournal)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath("journalctl");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        QStringList files;
        bool exists, readable;
    };
    // Both /var/log and /run/log count, and so does an archived system@ file. A user's journal
    // proves that a journal exists but not that the kernel's messages can be read, and
    // system.journal~ does not stand in for system.journal.
    const Case cases[] = {
        {{}, false, false},
        {{"/var/log/journal/0123/system.journal"}, true, true},
        {{"/run/log/journal/0123/system@0001-0002.journal"}, true, true},
        {{"/var/log/journal/0123/user-1000.journal"}, true, false},
        {{"/var/log/journal/0123/user-1000.journal", "/var/log/journal/0123/system.journal~"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        FakeSystem sys;
        for (const QString &file : c.files)
            sys.write(file, "LPKSHHRH");
        LinuxSystemLog log(SysRoot(sys.root()), tool);
        EXPECT_EQ(log.exists(), c.exists);
        EXPECT_EQ(log.isReadable(), c.readable);
        EXPECT_TRUE(log.accessHint().contains("systemd-journal"));
    }
    // Files without the tool are not enough for the journal to exist.
    FakeSystem sys;
    sys.write("/var/log/journal/0123/system.journal", "LPKSHHRH");
    EXPECT_FALSE(LinuxSystemLog(SysRoot(sys.root()), dir.filePath("none")).exists());
}

TEST(LinuxEvents, MountsSeenByPollingAndNoBusNoSleepEvents)
{
    // A bus address that leads nowhere, so that the result does not depend on the machine.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vigilon-test-bus", 1);
    // Declared before the machine so that its polling runs on virtual time: polls happen inside
    // advance, with no real waiting.
    tq::ScopedVirtualLoop loop;
    FakeSystem sys;
    const QString disk = "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    sys.addBlock(disk, "8:0");
    sys.addPartition(disk, "sda1", "8:1", 1);
    sys.addPartition(disk, "sda2", "8:2", 2);
    // This table has to be in place before the machine starts watching, as it is the state to
    // compare with; otherwise these two mounts would count as new.
    const QByteArray before = "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "28 27 0:30 / /run rw - tmpfs tmpfs rw\n";
    sys.mounts(before);
    tq::LinuxMachine machine(sys.root());
    QStringList mounted;
    int sleeps = 0;
    machine.events().onVolumeMounted([&](const tq::VolumeMountEvent &event) { mounted.append(event.name + " at " + event.path); });
    machine.events().onWillSleep([&] { ++sleeps; });

    LogCapture log;
    machine.startEvents();
    EXPECT_EQ(log.all().size(), 1);
    EXPECT_TRUE(log.all().join('\n').contains("No system D-Bus")) << log.all().join('\n').toStdString();

    loop->advance(10);
    EXPECT_TRUE(mounted.isEmpty()); // what was mounted before is no event

    // Of the two new lines one becomes an event: 8:2 is the partition sda2 added above, while the
    // tmpfs with device 0:31 is no volume. The \040 in the mount point is a space.
    sys.mounts(before + "29 27 8:2 / /media/Backup\\040Disk rw - ext4 /dev/sda2 rw\n"
                        "30 27 0:31 / /run/user/1000 rw - tmpfs tmpfs rw\n");
    loop->advance(2.5);
    EXPECT_EQ(mounted, QStringList{"/media/Backup Disk at /media/Backup Disk"});
    // Further polls see the same table, and a mount already reported must not be reported again.
    loop->advance(10);
    EXPECT_EQ(mounted.size(), 1);
    EXPECT_EQ(sleeps, 0);
}

// The way every event source reaches the main thread: a descriptor with data wakes the Qt loop
// and the handler runs there, once per readiness it leaves unread; the watch closes it.
TEST(LinuxEvents, DescriptorWithDataRunsItsHandlerOnTheMainLoop)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    int calls = 0;
    QByteArray read;
    {
        tq::lnx::DescriptorWatch watch(fds[0], tq::lnx::DescriptorWatch::Readiness::Read, [&] {
            ++calls;
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                read.append(buffer, n);
        });
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0); // nothing to read: nothing runs
        ASSERT_EQ(::write(fds[1], "add", 3), 3);
        QElapsedTimer waited;
        waited.start();
        while (calls == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(read, "add");
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1); // read empty: quiet again
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1); // closed with the watch
    ::close(fds[1]);
}

namespace {

// Runs the event loop until the count moved past seen (or a generous bound passed).
int waitForMore(const int &count, int seen)
{
    QElapsedTimer clock;
    clock.start();
    while (count <= seen && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // What else the same change brings is taken in too.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return count;
}

void appendTo(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text);
}

} // namespace

// The syslog file followed through writes, truncation and both kinds of rotation: each is told,
// and writes to the new file after a rotation are told as well.
TEST(LinuxSystemLog, FollowsTheFileThroughRotation)
{
    FakeSystem sys;
    sys.write("/var/log/kern.log", "Jan 15 10:00:00 host kernel: hello\n");
    LinuxSystemLog log{SysRoot(sys.root())};
    ASSERT_EQ(log.kind(), tq::SystemLog::Kind::File);
    const QString path = log.path();
    int changes = 0;
    auto follow = log.follow([&] { ++changes; });
    ASSERT_TRUE(follow);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);

    const std::pair<const char *, std::function<void()>> steps[] = {
        {"a line written", [&] { appendTo(path, "Jan 15 10:00:01 host kernel: more\n"); }},
        {"truncated", [&] { QFile(path).resize(0); }},
        {"written after the truncation", [&] { appendTo(path, "Jan 15 10:00:02 host kernel: again\n"); }},
        {"moved away and a new file made", [&] {
             QFile::rename(path, path + ".1");
             appendTo(path, "Jan 15 10:00:03 host kernel: new file\n");
         }},
        {"written to the new file", [&] { appendTo(path, "Jan 15 10:00:04 host kernel: new file again\n"); }},
        {"deleted and made anew", [&] {
             QFile::remove(path);
             appendTo(path, "Jan 15 10:00:05 host kernel: third file\n");
         }},
        {"written to the third file", [&] { appendTo(path, "Jan 15 10:00:06 host kernel: third file again\n"); }},
    };
    for (const auto &[what, step] : steps) {
        SCOPED_TRACE(what);
        const int before = changes;
        step();
        EXPECT_GT(waitForMore(changes, before), before);
    }
    // The old file, moved away, is no longer followed.
    const int before = changes;
    appendTo(path + ".1", "Jan 15 10:00:07 host kernel: old\n");
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(changes, before);
}

// The journal followed through a child that prints the kernel's new lines: every output is
// told, and the child's end is logged once, told as a change, and the child started again.
TEST(LinuxSystemLog, FollowsTheJournalThroughItsChild)
{
    tq::QtMainLoop loop;
    tq::setMainLoop(&loop);
    QTemporaryDir dir;
    const QString tool = dir.filePath("journalctl");
    const QString starts = dir.filePath("starts");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Every start prints one line and ends; -f and -k must be asked for.
    script.write(QByteArray("#!/bin/sh\ncase \"$*\" in *-k*-f*) ;; *) exit 2 ;; esac\necho x >> '") + starts.toUtf8()
                 + "'\necho 'I/O error, dev sda, sector 8'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        LogCapture capture;
        int changes = 0;
        JournalFollow follow(tool, [&] { ++changes; }, 0.05);
        // The first start's line, its end, the second start (a change: look again) and its line.
        waitForMore(changes, 0);
        waitForMore(changes, 1);
        waitForMore(changes, 2);
        EXPECT_GE(changes, 3);
        QFile startsFile(starts);
        ASSERT_TRUE(startsFile.open(QIODevice::ReadOnly));
        EXPECT_GE(startsFile.readAll().count('x'), 2);
        EXPECT_EQ(capture.all().filter("Following the journal").size(), 1) << capture.all().join('\n').toStdString();
    }
    tq::setMainLoop(nullptr);
}

// Recorded kernel uevents (as the netlink socket gives them): only whole drives added or
// removed count.
TEST(LinuxEvents, DiskUeventsFromRecordedMessages)
{
    const auto message = [](std::initializer_list<const char *> fields) {
        QByteArray m;
        for (const char *f : fields)
            m += QByteArray(f) + '\0';
        return m;
    };
    struct Case {
        QByteArray message;
        bool counts, added;
        const char *name;
    };
    const Case cases[] = {
        {message({"add@/devices/pci0000:00/0000:00:05.0/virtio2/host2/target2:0:0/2:0:0:0/block/sdb", "ACTION=add",
                  "DEVPATH=/devices/pci0000:00/0000:00:05.0/virtio2/host2/target2:0:0/2:0:0:0/block/sdb", "SUBSYSTEM=block", "MAJOR=8",
                  "MINOR=16", "DEVNAME=sdb", "DEVTYPE=disk", "DISKSEQ=12", "SEQNUM=4321"}),
         true, true, "sdb"},
        {message({"remove@/devices/pci0000:00/0000:00:04.0/nvme/nvme0/nvme0n1", "ACTION=remove", "DEVPATH=/devices/pci0000:00/0000:00:04.0/nvme/nvme0/nvme0n1",
                  "SUBSYSTEM=block", "MAJOR=259", "MINOR=0", "DEVNAME=nvme0n1", "DEVTYPE=disk", "SEQNUM=4400"}),
         true, false, "nvme0n1"},
        {message({"remove@/devices/.../block/sdb/sdb1", "ACTION=remove", "SUBSYSTEM=block", "DEVNAME=sdb1", "DEVTYPE=partition"}), false, false, ""},
        {message({"change@/devices/.../block/sdb", "ACTION=change", "SUBSYSTEM=block", "DEVNAME=sdb", "DEVTYPE=disk"}), false, false, ""},
        {message({"add@/devices/virtual/block/loop3", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=loop3", "DEVTYPE=disk"}), false, false, ""},
        {message({"add@/devices/virtual/block/md0", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=md0", "DEVTYPE=disk"}), false, false, ""},
        {message({"add@/devices/virtual/block/dm-2", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=dm-2", "DEVTYPE=disk"}), false, false, ""},
        {message({"add@/devices/.../scsi_disk/2:0:0:0", "ACTION=add", "SUBSYSTEM=scsi_disk", "DEVTYPE=disk"}), false, false, ""},
        {"libudev\0\xfe\xed\xca\xfe garbage", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.left(60).toStdString());
        const auto event = diskUevent(c.message);
        ASSERT_EQ(event.has_value(), c.counts);
        if (!event)
            continue;
        EXPECT_EQ(event->added, c.added);
        EXPECT_EQ(event->kernelName, QLatin1String(c.name));
    }
}

// What a disk holds, read while it is there: mounted through a partition or a LUKS volume on
// it, a member of an md set, or nothing in use.
TEST(LinuxEvents, DiskFactsSayWhatEachDiskHolds)
{
    FakeSystem sys;
    const QString host = "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/";
    const auto disk = [&](const QString &name, const QString &number, const QByteArray &model) {
        const QString path = host + name;
        sys.addBlock(path, number, {{"device/model", model + "\n"}});
        sys.link("/sys/block/" + name, path);
        return path;
    };
    sys.addPartition(disk("sda", "8:0", "Samsung SSD 870"), "sda1", "8:1", 1);
    const QString sdb = disk("sdb", "8:16", "WDC WD40EFRX");
    sys.addPartition(sdb, "sdb1", "8:17", 1);
    sys.addLogical("md0", "9:0", "md");
    sys.write(sdb + "/sdb1/holders/md0", "");
    const QString sdc = disk("sdc", "8:32", "TOSHIBA");
    sys.addLogical("dm-0", "254:0", "dm");
    sys.write(sdc + "/holders/dm-0", "");
    disk("sdd", "8:48", "USB Stick");
    sys.addLogical("loop0", "7:0", "loop");
    sys.link("/sys/block/loop0", "/sys/devices/virtual/block/loop0");
    const QByteArray table = "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "30 27 254:0 / /srv rw - ext4 /dev/mapper/secret rw\n"
                             "31 27 0:40 / /proc rw - proc proc rw\n";
    const QHash<QString, DiskFacts> facts = readDiskFacts(SysRoot(sys.root()), table);
    EXPECT_EQ(QStringList(facts.keyBegin(), facts.keyEnd()).size(), 4);
    EXPECT_TRUE(facts["sda"].inUse);
    EXPECT_EQ(facts["sda"].model, "Samsung SSD 870");
    EXPECT_FALSE(facts["sdb"].inUse);
    EXPECT_EQ(facts["sdb"].raidSet, "md0");
    EXPECT_TRUE(facts["sdc"].inUse);
    EXPECT_TRUE(facts["sdc"].raidSet.isEmpty());
    EXPECT_FALSE(facts["sdd"].inUse);
    EXPECT_FALSE(facts.contains("loop0"));
}
