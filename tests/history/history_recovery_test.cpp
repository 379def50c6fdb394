// Opening the store from damaged, missing or unusable files, a full disk, and a writer killed at
// random moments.
#include "HistoryTestSupport.h"
#include "history/Sqlite.h"
#include "support/file_size_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The number of entries in a database file, read with plain SQLite; -1 when it cannot be read.
qint64 entriesIn(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entry", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

class HistoryRecoveryTest : public HistoryTest {
protected:
    // A store with `saved` entries in its database and `backedUp` of them in its backup (the
    // backup is taken when the store opens).
    void makeStore(int backedUp, int saved)
    {
        for (int round = 0; round < 2; ++round) {
            HistoryStore store(folder());
            ASSERT_TRUE(store.isOpen());
            const int upTo = round == 0 ? backedUp : saved;
            for (qint64 i = store.entryCounts()[kCheckSMARTAttributeRaw]; i < upTo; ++i)
                store.addEntry(kCheckSMARTAttributeRaw, QStringLiteral("disk0: Attribute_%1").arg(i % 50), float(i));
            ASSERT_TRUE(store.saveAction());
        }
        ASSERT_EQ(entriesIn(databasePath()), saved);
        ASSERT_EQ(entriesIn(databasePath() + ".bak"), backedUp);
    }

    qint64 entriesOf(HistoryStore &store) { return store.entryCounts()[kCheckSMARTAttributeRaw]; }
};

// Damage of every sort, with and without a readable backup.
TEST_F(HistoryRecoveryTest, DamagedDatabaseIsReplacedByTheBackupElseStartsEmpty)
{
    using Damage = void (*)(const QString &);
    const struct {
        const char *what;
        Damage damage;
    } damages[] = {
        {"random bytes", [](const QString &p) { writeFile(p, randomBytes(QFileInfo(p).size())); }},
        {"truncated", [](const QString &p) { QFile::resize(p, QFileInfo(p).size() / 2); }},
        {"empty", [](const QString &p) { writeFile(p, {}); }},
        {"pages overwritten behind an intact header", [](const QString &p) {
             QByteArray bytes = contentsOf(p);
             const QByteArray noise = randomBytes(bytes.size() - 4096);
             bytes.replace(4096, noise.size(), noise);
             writeFile(p, bytes);
         }},
        {"a database of another kind", [](const QString &p) {
             QFile::remove(p);
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        // Planted by someone who can write the data folder: it would run inside the monitor.
        {"a trigger beside the history", [](const QString &p) {
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TRIGGER wipe AFTER INSERT ON entry BEGIN DELETE FROM entry; END", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a table and an index of another kind beside the history", [](const QString &p) {
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text); CREATE INDEX entry_value ON entry(value)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    const QString corrupted = "Database Vigilon.storedata corrupted, deleting it and trying to load backup!";
    const QString backupFailed = "Could not load backup database Vigilon.storedata.bak - starting from scratch!";
    for (const auto &damage : damages) {
        for (const char *backup : {"good", "none", "damaged too"}) {
            SCOPED_TRACE(testing::Message() << damage.what << ", backup " << backup);
            QDir(folder()).removeRecursively();
            makeStore(1200, 1500);
            damage.damage(databasePath());
            if (QByteArray(backup) == "none")
                QFile::remove(databasePath() + ".bak");
            else if (QByteArray(backup) == "damaged too")
                damage.damage(databasePath() + ".bak");
            logs.clear();

            HistoryStore store(folder());
            ASSERT_TRUE(store.isOpen());
            EXPECT_EQ(logsContaining(corrupted).size(), 1);
            EXPECT_EQ(entriesOf(store), QByteArray(backup) == "good" ? 1200 : 0);
            EXPECT_EQ(logsContaining(backupFailed).size(), QByteArray(backup) == "damaged too" ? 1 : 0);
            EXPECT_TRUE(QFileInfo::exists(databasePath() + ".damaged")); // set aside, not destroyed
            // The store works on.
            store.addEntry(kCheckSMARTAttributeRaw, "disk0: Attribute_0", 1);
            EXPECT_TRUE(store.saveAction());
        }
    }
}

// The backup holds the state of the end of the previous run; it is taken before the first
// write of a run (not at open, so the first check does not wait for it), and not at all when the
// database was not written since the last one.
TEST_F(HistoryRecoveryTest, BackupIsTheStateBeforeTheFirstWriteOfARun)
{
    makeStore(0, 300);
    {
        HistoryStore store(folder());
        store.addEntry(kCheckRAID, "R.A.I.D. status", 1);
        ASSERT_TRUE(store.saveAction());
        EXPECT_EQ(entriesIn(databasePath() + ".bak"), 300);
        store.addEntry(kCheckRAID, "R.A.I.D. status", 1);
        ASSERT_TRUE(store.saveAction());
        EXPECT_EQ(entriesIn(databasePath() + ".bak"), 300);
    }
    EXPECT_EQ(entriesIn(databasePath()), 302);

    // A run that writes nothing leaves the backup alone; the next that writes brings it up to date.
    { HistoryStore store(folder()); }
    const auto identity = [&] {
        const QFileInfo info(databasePath() + ".bak");
        return std::make_pair(info.lastModified().toMSecsSinceEpoch(), info.fileTime(QFileDevice::FileMetadataChangeTime));
    };
    {
        HistoryStore store(folder());
        store.addEntry(kCheckRAID, "R.A.I.D. status", 1);
        ASSERT_TRUE(store.saveAction());
    }
    EXPECT_EQ(entriesIn(databasePath() + ".bak"), 302);
    // The run above wrote after its backup, so the next one takes a new one; one more run
    // without a write then finds that backup current.
    {
        HistoryStore store(folder());
        store.purgeEntries(); // a write-free purge takes the due backup
    }
    const auto before = identity();
    EXPECT_EQ(entriesIn(databasePath() + ".bak"), 303);
    for (int run = 0; run < 2; ++run) {
        HistoryStore store(folder());
        store.purgeEntries();
    }
    EXPECT_EQ(identity(), before);
}

TEST_F(HistoryRecoveryTest, UnusableFilesAreLeftAloneAndTheApplicationRunsWithout)
{
    // The support folder is a file.
    QDir().mkpath(dir.path());
    writeFile(folder(), "not a folder");
    {
        HistoryStore store(folder());
        EXPECT_FALSE(store.isOpen());
        EXPECT_EQ(logsContaining(makeString("Expected a folder to store application data, found a file (%@).", folder())).size(), 2)
            << logs.join('\n').toStdString(); // logged, and presented (the panel of a test is the log)
        store.addEntry(kCheckRAID, "R.A.I.D. status", 1);
        EXPECT_EQ(store.pendingCount(), 0);
        EXPECT_TRUE(store.fetchEntries(kCheckRAID, "R.A.I.D. status", loop->now().addDays(-1), loop->now()).empty());
    }
    EXPECT_EQ(contentsOf(folder()), "not a folder");

    // The database is a folder.
    QFile::remove(folder());
    QDir().mkpath(databasePath());
    logs.clear();
    {
        HistoryStore store(folder());
        EXPECT_FALSE(store.isOpen());
        EXPECT_EQ(logsContaining("cannot be used").size(), 1) << logs.join('\n').toStdString();
        EXPECT_TRUE(logsContaining("corrupted").isEmpty());
    }
    EXPECT_TRUE(QFileInfo(databasePath()).isDir());
}

// File permissions do not bind root (and CI runs as root): there the file is made immutable,
// which binds everyone.
static bool makeReadOnly(const QString &path, bool readOnly)
{
    if (geteuid() != 0)
        return QFile::setPermissions(path, readOnly ? QFileDevice::ReadOwner : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

TEST_F(HistoryRecoveryTest, ReadOnlyDatabaseIsNotTouched)
{
    makeStore(10, 20);
    if (!makeReadOnly(databasePath(), true))
        GTEST_SKIP() << "this file system cannot make the file read-only";
    const QByteArray before = contentsOf(databasePath());
    bool open = true;
    {
        HistoryStore store(folder());
        open = store.isOpen();
    }
    makeReadOnly(databasePath(), false);
    EXPECT_FALSE(open);
    EXPECT_EQ(logsContaining("read-only").size(), 1) << logs.join('\n').toStdString();
    EXPECT_EQ(contentsOf(databasePath()), before);
    EXPECT_EQ(entriesIn(databasePath() + ".bak"), 10);
}

TEST_F(HistoryRecoveryTest, LegacyStoreIsLeftInPlaceWithOneLine)
{
    QDir().mkpath(folder());
    const QByteArray legacy = "<?xml version=\"1.0\"?><database/>";
    writeFile(folder() + "/Vigilon.storedata", legacy);
    HistoryStore store(folder());
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(logsContaining("Vigilon.storedata holds the history of an earlier version").size(), 1);
    EXPECT_EQ(contentsOf(folder() + "/Vigilon.storedata"), legacy);
}

TEST_F(HistoryRecoveryTest, SharedStoreIsAbsentWhenItCannotBeCreated)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    writeFile(folder(), "a file where the support folder belongs");
    HistoryStore::resetShared();
    EXPECT_EQ(HistoryStore::shared(), nullptr);
    QFile::remove(folder());
    HistoryStore::resetShared();
    ASSERT_NE(HistoryStore::shared(), nullptr);
    EXPECT_EQ(HistoryStore::shared()->databasePath(), databasePath());
    HistoryStore::resetShared();
    qputenv("XDG_DATA_HOME", saved);
}

// A full disk, made real with a file-size limit: the save fails with a log line, what was saved
// before stays readable, and the entries go in with the next save once there is room.
TEST_F(HistoryRecoveryTest, FullDiskKeepsSavedEntriesAndRetries)
{
    makeStore(0, 100);
    HistoryStore store(folder());
    ASSERT_TRUE(store.isOpen());
    // The names exist already, so that the settings file is not written under the limit.
    for (int i = 0; i < 5000; ++i)
        store.addEntry(kCheckSMARTAttributeRaw, QStringLiteral("disk0: Attribute_%1").arg(i % 50), float(i));

    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before;
    limit.rlim_cur = rlim_t(QFileInfo(databasePath()).size());
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = store.saveAction();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(logsContaining("could not save 5000 entries").size(), 1) << logs.join('\n').toStdString();
    EXPECT_EQ(entriesIn(databasePath()), 100);
    EXPECT_EQ(store.pendingCount(), 5000);
    EXPECT_TRUE(store.saveAction());
    EXPECT_EQ(entriesOf(store), 5100);
}

// A damaged database on a full disk (here: the file-size limit) whose backup opens: the backup
// cannot be copied in its place, and it is kept, not deleted. The store shows the backup's
// history, keeps new values in memory, and puts the backup in place once there is room again.
TEST_F(HistoryRecoveryTest, DamagedDatabaseOnAFullDiskKeepsTheBackupAndRetriesLater)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "room again after a restart" : "room again in the same run");
        QDir(folder()).removeRecursively();
        makeStore(1200, 1500);
        QFile::resize(databasePath(), QFileInfo(databasePath()).size() / 2);
        const QByteArray backup = contentsOf(databasePath() + ".bak");
        logs.clear();

        std::unique_ptr<HistoryStore> store;
        {
            testing_support::FileSizeLimit full(rlim_t(backup.size() / 2));
            ASSERT_TRUE(full.ok());
            store = std::make_unique<HistoryStore>(folder());
            ASSERT_TRUE(store->isOpen());
            EXPECT_EQ(entriesOf(*store), 1200) << "the backup's history is shown";
            store->addEntry(kCheckSMARTAttributeRaw, "disk0: Attribute_0", 7);
            EXPECT_FALSE(store->saveAction());
        }
        EXPECT_EQ(contentsOf(databasePath() + ".bak"), backup);
        EXPECT_TRUE(logsContaining("starting from scratch").isEmpty()) << logs.join('\n').toStdString();
        EXPECT_EQ(logsContaining("could not be put in place of the damaged database (the backup could not be copied: File too large)").size(), 1)
            << logs.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(databasePath())) << "no part of a copy is left behind";
        EXPECT_EQ(store->pendingCount(), 1);

        if (restart) {
            // The values of the run that could not write are lost with it; the backup is not.
            store.reset();
            EXPECT_EQ(contentsOf(databasePath() + ".bak"), backup);
            store = std::make_unique<HistoryStore>(folder());
            ASSERT_TRUE(store->isOpen());
            EXPECT_EQ(logsContaining("is missing; its backup").size(), 1);
            store->addEntry(kCheckSMARTAttributeRaw, "disk0: Attribute_0", 7);
        } else {
            EXPECT_FALSE(store->saveAction()) << "not before the retry interval";
            loop->advance(600);
        }
        EXPECT_TRUE(store->saveAction());
        EXPECT_EQ(store->pendingCount(), 0);
        EXPECT_EQ(entriesIn(databasePath()), 1201);
        EXPECT_EQ(entriesIn(databasePath() + ".bak"), 1200);
        if (!restart) {
            EXPECT_EQ(logsContaining("was put in place of the damaged database; the history is recorded again").size(), 1);
        }
    }
}

// SQLite's own text of the error (not "not an error" of a connection whose latest call
// succeeded), its code, and what it means for the user.
TEST(SqliteError, NamesTheErrorItsCodeAndWhatItMeans)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {SQLITE_CORRUPT, "database disk image is malformed, code 11: the database file is damaged"},
        {SQLITE_READONLY_DIRECTORY, "attempt to write a readonly database, code 1544: the folder of the history cannot be written"},
        {SQLITE_FULL, "database or disk is full, code 13: the disk that holds the history is full"},
        {SQLITE_IOERR_WRITE, "disk I/O error, code 778: the disk that holds the history could not be read or written"},
    };
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_extended_result_codes(db, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(history::sqliteError(db, c.code).startsWith(QString::fromLatin1(c.text))) << qPrintable(history::sqliteError(db, c.code));
        EXPECT_TRUE(history::sqliteError(nullptr, c.code).startsWith(QString::fromLatin1(c.text)));
    }
    // The connection's own message is more precise when it belongs to the code.
    EXPECT_NE(sqlite3_exec(db, "SELECT * FROM entry", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(history::sqliteError(db), QStringLiteral("no such table: entry, code 1"));
    sqlite3_close(db);
}

// The writer of the crash test: runs only when started by it, as a child process.
TEST(HistoryCrashWriter, Run)
{
    const QString folder = qEnvironmentVariable("VIGILON_HISTORY_WRITER_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "started by HistoryRecoveryTest.WriterKilledAtRandomMomentsLosesNothingSaved";
    tq::setSystemLogSink([](tq::SystemLogType, const QString &m) { fprintf(stderr, "%s\n", qPrintable(m)); });
    HistoryStore store(folder);
    ASSERT_TRUE(store.isOpen());
    qint64 batch = store.entryCounts()[kCheckSMARTAttribute] / 60;
    for (;; ++batch) {
        for (int i = 0; i < 60; ++i)
            store.addEntry(kCheckSMARTAttribute, QStringLiteral("disk0: Attribute_%1").arg(i), float(batch), "disk0");
        ASSERT_TRUE(store.saveAction());
        printf("saved %lld\n", batch);
        fflush(stdout);
    }
}

// Kills a writing process at random moments, then opens what it left: every batch it reported
// saved is there, in full, and no batch is there in part.
TEST_F(HistoryRecoveryTest, WriterKilledAtRandomMomentsLosesNothingSaved)
{
    QRandomGenerator random(QRandomGenerator::global()->generate());
    qint64 reported = -1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VIGILON_HISTORY_WRITER_FOLDER", folder());
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HistoryCrashWriter.Run"});
        ASSERT_TRUE(writer.waitForStarted());
        const int savesBeforeKill = 1 + random.bounded(40);
        QByteArray out;
        while (out.count("saved ") < savesBeforeKill && writer.state() == QProcess::Running)
            if (writer.waitForReadyRead(10000))
                out += writer.readAllStandardOutput();
        QThread::usleep(random.bounded(3000)); // somewhere inside the next save
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
        out += writer.readAllStandardOutput();
        ASSERT_GE(out.count("saved "), savesBeforeKill) << writer.readAllStandardError().toStdString();
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("saved "))
                reported = std::max(reported, line.mid(6).toLongLong());

        logs.clear();
        HistoryStore store(folder());
        ASSERT_TRUE(store.isOpen());
        EXPECT_TRUE(logsContaining("corrupted").isEmpty());
        const qint64 entries = store.entryCounts()[kCheckSMARTAttribute];
        EXPECT_EQ(entries % 60, 0) << "a save is there in part";
        const qint64 batches = entries / 60;
        EXPECT_GE(batches, reported + 1);  // every reported save
        EXPECT_LE(batches, reported + 2);  // at most the one being reported when killed
        // Each batch complete: its 60 names each carry the batch number once.
        const auto sample = store.fetchEntries(kCheckSMARTAttribute, "disk0: Attribute_59", QDateTime::fromSecsSinceEpoch(0), QDateTime::currentDateTimeUtc().addDays(1));
        EXPECT_EQ(qint64(sample.size()), batches);
        reported = batches - 1;
    }
}

// Rows a hand-edited or foreign file may hold: times no clock of this program wrote, a text for
// a number, an unknown kind. The purge treats them like any other row, and nothing crashes.
TEST_F(HistoryRecoveryTest, RowsFromAHandEditedFile)
{
    makeStore(0, 10);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO entry(kind, name, value, time) VALUES"
                           " (6, 'disk0: Attribute_0', 1, -9000000000000000),"  // 283,000 years ago
                           " (6, 'disk0: Attribute_0', 2, -5000000000000),"     // 1811
                           " (6, 'disk0: Attribute_0', 3, -4999999999000),"     // the same day
                           " (6, 'disk0: Attribute_0', 'text', 0),"
                           " (6, 'disk0: Attribute_0', 4, 9000000000000000),"   // far in the future
                           " (42, 'unknown kind', 1, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    setDefaultInt("erase_database_entries_olderthan", 365000); // a thousand years

    HistoryStore store(folder());
    ASSERT_TRUE(store.isOpen());
    const auto counts = store.purgeEntries();
    EXPECT_EQ(counts.erased, 1);
    EXPECT_EQ(counts.compressed, 1);
    EXPECT_EQ(entriesOf(store), 10 + 3);
    EXPECT_EQ(store.fetchEntries(kCheckSMARTAttributeRaw, "disk0: Attribute_0", QDateTime::fromMSecsSinceEpoch(-6000000000000),
                                 QDateTime::fromMSecsSinceEpoch(0)).size(), 2u);
}
