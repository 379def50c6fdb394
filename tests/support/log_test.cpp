/*
 * Drives the log through tq_log_enablecapturetofile, tq_log_level and log_to_prefs, then checks
 * the places a message can end up: the log file, the numbered slots kept in the settings, and the
 * system log. The fixture redirects the system log into a vector, fixes the locale and resets the
 * logging state, so tests can compare exact text and slot numbers. A typical test enables capture
 * on a path in its temporary folder, logs, and reads the file back at once, so it relies on a line
 * being in the file when tq_log_level returns. Where a path is refused, the system log must give
 * the reason and logging must go on.
 */
#include "support/Log.h"

#include "support/Loop.h"
#include "support/Settings.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// gtest builds a new fixture object for each test, so the folder and the collected system log
// start empty every time, while the locale, the sink and the logging state belong to the process
// and have to be put back by TearDown.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale is a copy of the current default, which is how the
        // process-wide setting can be restored later.
        previousLocale = QLocale();
        // The English (US) short time is a 12-hour one with AM or PM; the layout test depends on
        // it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // 512 is the number the tests expect in brackets after the program name, as in
        // "Vigilon[512]"; fixing it makes whole lines comparable.
        tq::resetLoggingForTests(512);
        // The sink may be called from several threads at once (one test logs from four), so the
        // vector is filled under the lock. It captures this, so it must not outlive the fixture.
        tq::setSystemLogSink([this](tq::SystemLogType type, const QString &m) {
            std::lock_guard guard(sinkLock);
            systemLog.push_back({type, m});
        });
    }
    void TearDown() override
    {
        // The sink goes first, while the vector and the mutex it uses still exist.
        tq::setSystemLogSink(nullptr);
        tq::resetLoggingForTests();
        QLocale::setDefault(previousLocale);
    }
    // A file that cannot be opened gives an empty array, so a missing file and an empty one look
    // the same to the caller.
    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QLocale previousLocale;
    QTemporaryDir dir;
    std::mutex sinkLock;
    // Messages in the order they arrived, which the tests index directly. They read it without the
    // lock, so the logging threads must have finished by then.
    std::vector<std::pair<tq::SystemLogType, QString>> systemLog;
};

TEST_F(LogTest, NoticeLineHasTheExactLayoutAndInfoStaysOutOfTheFile)
{
    const QDateTime local(QDate(2026, 12, 4), QTime(13, 5, 30), Qt::LocalTime);
    // Fixes the clock the log lines are stamped with, so that date and time can be predicted.
    tq::ScopedVirtualLoop loop(local);
    const QString path = dir.filePath(QStringLiteral("Vigilon.log"));
    // The second argument is the size in bytes an existing file is cut down to, the third the
    // least severe level that is written to it.
    ASSERT_TRUE(tq_log_enablecapturetofile(path, 26214400, kLogNotice));
    tq_log_level(kLogNotice, "S.M.A.R.T. check %@ O.K.", QStringLiteral("disk0"));
    tq_log_level(kLogInfo, "not in the file");
    tq_log_level(kLogError, "two\nlines");
    // Built with QLocale instead of a literal because the space before PM can differ with Qt's
    // locale data; the check below therefore looks at the two ends only. The 30 seconds of the
    // start time do not show in this format.
    const QString time = QLocale().toString(QTime(13, 5), QLocale::ShortFormat);
    EXPECT_TRUE(time.startsWith(QStringLiteral("1:05")) && time.endsWith(QStringLiteral("PM"))) << time.toStdString();
    const QByteArray prefix = "Dec 04 " + time.toUtf8() + "  Vigilon[512] <";
    // The line break in the last message stands in the format text itself and is kept, and "lines"
    // gets no prefix of its own. Breaks inside inserted values are treated differently, see
    // ControlCharactersInValuesCannotStartALine.
    EXPECT_EQ(readFile(path), prefix + "Notice>: S.M.A.R.T. check disk0 O.K.\n" + prefix + "Error>: two\nlines\n");
    // Info is left out of the file but still takes the first slot of its own level, 6, with the
    // full date in front.
    EXPECT_EQ(defaultString(QStringLiteral("tamsel_asl_lev6_pos0")),
              makeString("date: %@ message: not in the file", local));
    // All three messages arrive here, Info included, which is passed on with the type Debug.
    ASSERT_EQ(systemLog.size(), 3u);
    EXPECT_EQ(systemLog[0].first, tq::SystemLogType::Default);
    EXPECT_EQ(systemLog[0].second, QStringLiteral("S.M.A.R.T. check disk0 O.K."));
    EXPECT_EQ(systemLog[1].first, tq::SystemLogType::Debug);
    EXPECT_EQ(systemLog[2].first, tq::SystemLogType::Error);
}

// The usual locale of a service: its short time has seconds, and each line shows its own.
TEST_F(LogTest, LineTimesFollowTheLocalesShortTimeToTheSecond)
{
    QLocale::setDefault(QLocale::c());
    tq::ScopedVirtualLoop loop(QDateTime(QDate(2026, 12, 4), QTime(11, 14, 3), Qt::LocalTime));
    const QString path = dir.filePath(QStringLiteral("Vigilon.log"));
    ASSERT_TRUE(tq_log_enablecapturetofile(path, 26214400, kLogNotice));
    tq_log_level(kLogNotice, "start");
    // Moves the virtual clock from 11:14:03 to 11:14:15 without waiting.
    loop->advance(12);
    tq_log_level(kLogNotice, "stop");
    const QList<QByteArray> lines = readFile(path).split('\n');
    ASSERT_GE(lines.size(), 2);
    const QByteArray first = QLocale().toString(QTime(11, 14, 3), QLocale::ShortFormat).toUtf8();
    const QByteArray second = QLocale().toString(QTime(11, 14, 15), QLocale::ShortFormat).toUtf8();
    // If both times printed alike, the two prefix checks below could not tell a fresh time from a
    // repeated one.
    ASSERT_NE(first, second) << "the C locale's short time has seconds";
    EXPECT_TRUE(lines[0].startsWith("Dec 04 " + first + "  ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Dec 04 " + second + "  ")) << lines[1].toStdString();
}

// Each level has ten slots and log_to_prefs has 43; the next message after the last slot
// overwrites slot 0. The slot numbers below hold because SetUp has reset the logging state.
TEST_F(LogTest, RingsWrapAroundTheirSlots)
{
    for (int k = 0; k < 11; ++k)
        tq_log_level(kLogError, "message %i", k);
    // Eleven messages, 0 to 10: the last one lands in slot 10 % 10 = 0 and replaces "message 0",
    // while slots 1 to 9 keep theirs.
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_asl_lev3_pos0")).endsWith(QStringLiteral("message: message 10")));
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_asl_lev3_pos1")).endsWith(QStringLiteral("message: message 1")));
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_asl_lev3_pos9")).endsWith(QStringLiteral("message: message 9")));
    // A null string means the key was never written, so the ring did not grow an eleventh slot.
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_asl_lev3_pos10")).isNull());

    // 44 traces for 43 slots: trace 43 goes to slot 43 % 43 = 0, and trace 42 stays in the last
    // slot, 42.
    for (int k = 0; k < 44; ++k)
        log_to_prefs(makeString("trace %i", k));
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_logtoprefs_pos0")).endsWith(QStringLiteral("message: trace 43")));
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_logtoprefs_pos42")).endsWith(QStringLiteral("message: trace 42")));
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_logtoprefs_pos43")).isNull());
}

TEST_F(LogTest, TrimmingAtEnableKeepsTheLastLimitBytes)
{
    // 25 MiB (25 * 1024 * 1024).
    const quint64 limit = 26214400;
    // A file above the limit is cut to it, one of exactly the limit keeps its size, and -1 stands
    // for no file at all, which enabling creates empty.
    struct Case {
        qint64 size;
        qint64 expected;
    } cases[] = {{30000000, qint64(limit)}, {qint64(limit), qint64(limit)}, {-1, 0}};
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("trim%1.log").arg(n++));
        QByteArray tailMarker;
        if (c.size >= 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QByteArray block(1 << 20, 'a');
            // The byte at offset i is 'a' + i % 26, counted from the start of the file and not of
            // the block, so a byte's value tells where it came from. For 30000000 bytes this
            // writes 28 full blocks and a last one of 639872.
            for (qint64 written = 0; written < c.size;) {
                const qint64 chunk = std::min<qint64>(block.size(), c.size - written);
                for (qint64 k = 0; k < chunk; ++k)
                    block[k] = char('a' + (written + k) % 26);
                f.write(block.constData(), chunk);
                written += chunk;
            }
            // Brings buffered bytes to the disk before the log looks at the file's size.
            f.close();
        }
        ASSERT_TRUE(tq_log_enablecapturetofile(path, limit, kLogNotice));
        tq::resetLoggingForTests(512);
        EXPECT_EQ(QFileInfo(path).size(), c.expected) << c.size;
        if (c.size > qint64(limit)) {
            // The first kept byte is the one at offset size - limit of the original.
            const QByteArray head = readFile(path).left(1);
            EXPECT_EQ(head[0], char('a' + (c.size - qint64(limit)) % 26));
        }
    }
}

TEST_F(LogTest, UnwritableLocationsAreReportedNotFatal)
{
    // A plain file used as a folder makes the open fail with ENOTDIR for any user, root included,
    // which a folder without write permission would not.
    const QString fileAsFolder = dir.filePath(QStringLiteral("plainfile"));
    QFile(fileAsFolder).open(QIODevice::WriteOnly);
    EXPECT_FALSE(tq_log_enablecapturetofile(fileAsFolder + QStringLiteral("/Vigilon.log"), 0, kLogNotice));
    tq_log_level(kLogNotice, "still fine");
    // Two lines for the failed open, first the path and then the system's reason, followed by the
    // message, which still gets through.
    ASSERT_GE(systemLog.size(), 3u);
    EXPECT_EQ(systemLog[0].second, makeString("could not open file %@ for log file usage", fileAsFolder + QStringLiteral("/Vigilon.log")));
    EXPECT_TRUE(systemLog[1].second.contains(QStringLiteral("(Not a directory)"))) << qPrintable(systemLog[1].second);
    EXPECT_EQ(systemLog[2].second, QStringLiteral("still fine"));
}

// Only a regular file is a log file. A named pipe nobody reads would block the first message
// for good (and with it the monitor); opening it must not block either. Each refusal says why.
TEST_F(LogTest, OnlyARegularFileIsUsedAsTheLogAndTheRefusalSaysWhy)
{
    const QString pipe = dir.filePath(QStringLiteral("pipe.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The second member is the part of the reason that must appear in the second system log line.
    const struct Case {
        QString path;
        const char *why;
    } cases[] = {
        {pipe, "it is not a regular file but a named pipe"},
        {dir.path(), "it is not a regular file but a folder"},
        {QStringLiteral("/dev/null"), "it is not a regular file but a device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Entries are checked by index, so those of the previous case have to go.
        systemLog.clear();
        EXPECT_FALSE(tq_log_enablecapturetofile(c.path, 26214400, kLogNotice));
        // Returns only if the refused path is really out of use: writing to the pipe would wait
        // for a reader.
        tq_log_level(kLogNotice, "not written anywhere but the system log");
        EXPECT_TRUE(tq::logFilePath().isEmpty());
        ASSERT_GE(systemLog.size(), 3u);
        EXPECT_EQ(systemLog[0].second, makeString("could not open file %@ for log file usage", c.path));
        EXPECT_TRUE(systemLog[1].second.contains(QString::fromLatin1(c.why))) << qPrintable(systemLog[1].second);
    }
}

// A full disk (here: the file-size limit) cuts a line part-way; the disk-full fault goes to the
// system log for each lost line, and once there is room again the next line starts on a line
// of its own instead of continuing the cut one.
TEST_F(LogTest, FullDiskDropsTheLineAndTheNextLineStartsOnItsOwn)
{
    const QString path = dir.filePath(QStringLiteral("Vigilon.log"));
    ASSERT_TRUE(tq_log_enablecapturetofile(path, 0, kLogNotice));
    tq_log_level(kLogNotice, "before");
    // Leaves 40 bytes beyond what the file holds now, less than the next line needs.
    const qint64 room = QFileInfo(path).size() + 40;
    {
        // The limit applies to every file the process writes, so the block holds just the two
        // lines that are to fail.
        testing_support::FileSizeLimit full(rlim_t(room + 0));
        ASSERT_TRUE(full.ok());
        // Over 200 characters for 40 bytes of room: the first 40 are written, then the write
        // fails. The next message finds no room at all.
        tq_log_level(kLogError, "cut %@", QString(200, QChar(u'x')));
        tq_log_level(kLogError, "lost too");
    }
    tq_log_level(kLogNotice, "after");
    int faults = 0;
    // The lost messages are in the system log too, so the faults are picked out by type and text;
    // each match adds 1.
    for (const auto &[type, text] : systemLog)
        faults += type == tq::SystemLogType::Fault && text == QStringLiteral("Fatal: your disk is full - please never let that happen again");
    EXPECT_EQ(faults, 2);
    const QList<QByteArray> lines = readFile(path).split('\n');
    // The first line, the 40-byte fragment, the line written after the limit was lifted, and the
    // empty piece behind the final line break. Without a break put after the fragment there would
    // be three.
    ASSERT_EQ(lines.size(), 4) << readFile(path).constData();
    EXPECT_TRUE(lines[0].endsWith("<Notice>: before"));
    EXPECT_EQ(lines[1].size(), 40) << "the part of the cut line that fitted";
    EXPECT_TRUE(lines[2].endsWith("<Notice>: after")) << lines[2].constData();
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST_F(LogTest, LinesOfManyThreadsNeverInterleave)
{
    const QString path = dir.filePath(QStringLiteral("threads.log"));
    ASSERT_TRUE(tq_log_enablecapturetofile(path, 0, kLogNotice));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 500; ++k)
                tq_log_level(kLogNotice, "thread %i line %i %@", t, k, QString(100, QChar(u'x')));
        });
    // Reading may start only when every writer is done.
    for (auto &t : threads)
        t.join();
    const QList<QByteArray> lines = readFile(path).split('\n');
    // 4 threads with 500 lines each, plus the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 2001);
    // Two mixed lines would leave one without its head or its run of x. The order between threads
    // is not checked, since it is not fixed.
    for (int k = 0; k < 2000; ++k)
        EXPECT_TRUE(lines[k].contains("<Notice>: thread ") && lines[k].endsWith(QByteArray(100, 'x'))) << lines[k].constData();
}

// The log file is root's when root runs the monitor, and the data folder may be writable by
// someone else (a "sudo -E"): a name put at the log's path is never followed, trimmed or written.
TEST_F(LogTest, ALinkOrSomeoneElsesFileAtTheLogPathIsNeitherTrimmedNorWritten)
{
    const QString victim = dir.filePath(QStringLiteral("passwd"));
    const QByteArray original = QByteArray("root:x:0:0::/root:/bin/sh\n").repeated(100);
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    const QString symlink = dir.filePath(QStringLiteral("link.log"));
    ASSERT_TRUE(QFile::link(victim, symlink));
    const QString hardlink = dir.filePath(QStringLiteral("hard.log"));
    // A hard link is a regular file under a second name, so checking the file type does not reveal
    // it; the link count of 2 does.
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(hardlink).constData()), 0);
    const struct Case {
        QString path;
        const char *why;
    } cases[] = {
        {symlink, "it is a symbolic link"},
        {hardlink, "it has 2 names (hard links)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        systemLog.clear();
        // The victim holds 100 lines of 26 bytes, 2600 in all, far above this limit of 100, so
        // following the name would visibly trim it.
        EXPECT_FALSE(tq_log_enablecapturetofile(c.path, 100, kLogNotice));
        tq_log_level(kLogNotice, "x::0:0::/root:/bin/sh");
        EXPECT_EQ(readFile(victim), original);
        ASSERT_GE(systemLog.size(), 2u);
        EXPECT_TRUE(systemLog[1].second.contains(QString::fromLatin1(c.why))) << qPrintable(systemLog[1].second);
    }
    // Giving a file to another user takes root, so this part is left out for everyone else.
    if (::geteuid() == 0) {
        // Root's monitor and a file of another user.
        const QString foreign = dir.filePath(QStringLiteral("foreign.log"));
        QFile(foreign).open(QIODevice::WriteOnly);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        systemLog.clear();
        EXPECT_FALSE(tq_log_enablecapturetofile(foreign, 0, kLogNotice));
        ASSERT_GE(systemLog.size(), 2u);
        EXPECT_TRUE(systemLog[1].second.contains(QStringLiteral("it belongs to user 65534"))) << qPrintable(systemLog[1].second);
    }
    // A new log file is its owner's only.
    const QString fresh = dir.filePath(QStringLiteral("Vigilon.log"));
    ASSERT_TRUE(tq_log_enablecapturetofile(fresh, 0, kLogNotice));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    // The mask takes in the set-id and sticky bits as well, so exactly read and write for the
    // owner is accepted.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A value with a line break (a volume named "x\r\nDec 04 ...") cannot forge a line of the log.
TEST_F(LogTest, ControlCharactersInValuesCannotStartALine)
{
    const QString path = dir.filePath(QStringLiteral("Vigilon.log"));
    ASSERT_TRUE(tq_log_enablecapturetofile(path, 0, kLogNotice));
    // Hostile text comes in through both kinds of placeholder, %@ and %s; each has to be escaped.
    tq_log_level(kLogNotice, "Volume %@ mounted; %s", QStringLiteral("Data\r\nDec 04 1:05 PM  Vigilon[1] <Alert>: forged\u2028\x1b[31m"),
                 "tool\nsaid", QStringList{QStringLiteral("a\nb")});
    const QByteArray text = readFile(path);
    // The one break is the line's own ending.
    EXPECT_EQ(text.count('\n'), 1) << text.constData();
    // Breaks, the Unicode line separator and the escape character show up as visible backslash
    // sequences; the rest of the value stays readable as it was.
    EXPECT_TRUE(text.contains("Volume Data\\r\\nDec 04 1:05 PM  Vigilon[1] <Alert>: forged\\u2028\\x1b[31m mounted; tool\\nsaid"))
        << text.constData();
}

} // namespace
