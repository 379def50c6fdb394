/*
 * Covers the settings store on real files in a temporary folder: the layering of written over
 * registered values, typed reads, the property list on disk, several writers on one file, and the
 * vigilon-defaults tool run as a separate process. A store keeps its values in memory and merges
 * its changed keys into the file on synchronize, after the flush delay, or when it is destroyed;
 * it also watches for edits by others. Many tests therefore set a delay of an hour to choose the
 * moment of writing themselves, and open a second store or decode the file to see what was really
 * stored. Files that are damaged, read-only or no settings file at all must lose nothing.
 */
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

using tq::SettingsStore;

namespace {

// 1970-01-01 00:00 UTC, a valid date that must not be confused with "no date", which is an invalid
// QDateTime.
const QDateTime kTimeZero = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);

// Collects what goes to the system log while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // The store's background thread can log as well, hence the mutex. There is one sink for
        // the process, so a second capture would take over from the first.
        tq::setSystemLogSink([this](tq::SystemLogType type, const QString &text) {
            std::lock_guard guard(mutex_);
            lines_.push_back({type, text});
        });
    }
    ~LogCapture() { tq::setSystemLogSink(nullptr); }

    // Looks at lines of type Error alone and returns copies, so a test can count how often a
    // problem was reported.
    QStringList errorsContaining(const QString &part) const
    {
        std::lock_guard guard(mutex_);
        QStringList found;
        for (const auto &[type, text] : lines_) {
            if (type == tq::SystemLogType::Error && text.contains(part))
                found << text;
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<tq::SystemLogType, QString>> lines_;
};

// A missing file gives an empty map without failing the test, which lets callers poll for a file
// that is yet to come. A file that is there but does not parse is a failure, so a poll also
// catches a half-written file.
QVariantMap readPlist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVariantMap values;
    QString problem;
    EXPECT_TRUE(tq::decodePropertyList(file.readAll(), &values, &problem)) << problem.toStdString();
    return values;
}

// Overwrites the file in place, so it stays the same inode; a file that did not exist is created.
// A failed ASSERT leaves just this helper, not the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList damagedCopies(const QString &path)
{
    const QFileInfo info(path);
    // The copies stand beside the original with a suffix after its full name. File names are
    // returned, not paths.
    return info.dir().entryList({info.fileName() + ".damaged-*"}, QDir::Files);
}

// Waits for something the store's background thread does; the limit only stops a broken
// build from hanging.
template <typename Predicate>
bool eventually(Predicate done)
{
    // At most 1000 rounds of 20 ms, about 20 seconds plus the time the predicate takes; the call
    // after the loop gives it one last chance.
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Gives each test a folder of its own and a settings path in it. The file itself is not created,
// so a test begins without any stored settings.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("com.quorvex.Vigilon.plist");
    }
    // The typed accessors work on the shared store: point it at this test's file.
    SettingsStore &useSharedStore()
    {
        // Replaces the store behind the free functions such as defaultInt and setDefaultInt. A
        // test has to call this before it uses them, or they would work on another file.
        SettingsStore::resetShared(std::make_unique<SettingsStore>(path));
        return SettingsStore::shared();
    }
    // gtest calls this before the members are destroyed, so the shared store, which writes when it
    // goes, still finds its folder.
    void TearDown() override { SettingsStore::resetShared(); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(SettingsTest, ReadsFallBackFromWrittenToRegisteredToNone)
{
    SettingsStore &store = useSharedStore();
    // These values form the lower layer: they answer a read when nothing was written under the
    // key.
    store.registerDefaults({{"display_option", 1}, {"smart_interval", 30}, {"diskspace_threshold", 0.5},
                            {"email_subject", "Problem (%C check)"}, {"smart_exclude_list", QVariantList()},
                            {"lastTestDate", kTimeZero}});

    EXPECT_EQ(defaultInt("display_option"), 1);
    EXPECT_EQ(defaultInt("smart_interval"), 30);
    EXPECT_FLOAT_EQ(defaultFloat("diskspace_threshold"), 0.5f);
    EXPECT_EQ(defaultString("email_subject"), "Problem (%C check)");
    // The registered list is empty, so its type is checked; defaultArray could not tell it from a
    // missing key.
    EXPECT_EQ(defaultObject("smart_exclude_list").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(defaultDate("lastTestDate"), kTimeZero);

    // Never registered, never written: none of every kind.
    EXPECT_EQ(defaultInt("notification_interval_email"), 0);
    EXPECT_EQ(defaultFloat("notification_interval_email"), 0.0f);
    EXPECT_TRUE(defaultString("notification_interval_email").isNull());
    EXPECT_FALSE(defaultObject("notification_interval_email").isValid());
    EXPECT_TRUE(defaultArray("notification_interval_email").isEmpty());
    EXPECT_TRUE(defaultDict("notification_interval_email").isEmpty());
    EXPECT_FALSE(defaultURL("notification_interval_email").isValid());
    EXPECT_FALSE(defaultDate("notification_interval_email").isValid());

    // A written value hides the default; removing it shows the default again.
    setDefaultInt("display_option", 3);
    EXPECT_EQ(defaultInt("display_option"), 3);
    // Writing puts a value on top of the registered one and leaves that one as it was, which is
    // why removing the key brings 1 back.
    EXPECT_EQ(store.registeredDefaults().value("display_option").toInt(), 1);
    removeDefault("display_option");
    EXPECT_EQ(defaultInt("display_option"), 1);

    // The registered layer never reaches the file.
    setDefaultInt("smart_interval", 45);
    ASSERT_TRUE(store.synchronize());
    const QVariantMap onDisk = readPlist(path);
    // Integers come back from the file as qlonglong, whatever integer type was set.
    EXPECT_EQ(onDisk.value("smart_interval"), QVariant(qlonglong(45)));
    // Written once but removed before the synchronize, so it must not be stored;
    // diskspace_threshold was registered and never written.
    EXPECT_FALSE(onDisk.contains("display_option"));
    EXPECT_FALSE(onDisk.contains("diskspace_threshold"));
}

TEST_F(SettingsTest, TypedReadsOfMismatchedValues)
{
    useSharedStore();
    // One stored value and what each typed accessor must make of it. The four flags say whether
    // the text, list, dictionary and date accessors find something.
    struct Row {
        const char *what;
        QVariant stored;
        qint64 asInt;
        float asFloat;
        bool isText, isList, isDict, isDate;
    };
    // Reals lose their fraction towards zero (3.9 gives 3, -3.9 gives -3), and 1e300 becomes the
    // largest integer and infinity as a float. Text is trimmed and must be a whole number to count
    // as an integer: " 17 " gives 17, "2.5" gives 0 but 2.5 as a float. Numbers are not turned
    // into text, and the data "12" is not read as a number.
    const Row rows[] = {
        {"integer", qlonglong(-42), -42, -42.0f, false, false, false, false},
        {"boolean", true, 1, 1.0f, false, false, false, false},
        {"real", 3.9, 3, 3.9f, false, false, false, false},
        {"negative real", -3.9, -3, -3.9f, false, false, false, false},
        {"huge real", 1e300, std::numeric_limits<qint64>::max(), std::numeric_limits<float>::infinity(), false, false, false, false},
        {"integer text", QString(" 17 "), 17, 17.0f, true, false, false, false},
        {"real text", QString("2.5"), 0, 2.5f, true, false, false, false},
        {"word", QString("seven"), 0, 0.0f, true, false, false, false},
        {"list", QVariantList {1, 2}, 0, 0.0f, false, true, false, false},
        {"dictionary", QVariantMap {{"a", 1}}, 0, 0.0f, false, false, true, false},
        {"date", kTimeZero.addDays(1), 0, 0.0f, false, false, false, true},
        {"data", QByteArray("12"), 0, 0.0f, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The same key is used throughout, so each row also replaces a value of another type.
        setDefaultObject("key", row.stored);
        EXPECT_EQ(defaultInt("key"), row.asInt);
        EXPECT_FLOAT_EQ(defaultFloat("key"), row.asFloat);
        EXPECT_EQ(!defaultString("key").isNull(), row.isText);
        // Empty stands for "not a list" here and "not a dictionary" below, so the list and
        // dictionary rows must hold at least one element.
        EXPECT_EQ(!defaultArray("key").isEmpty(), row.isList);
        EXPECT_EQ(!defaultDict("key").isEmpty(), row.isDict);
        EXPECT_EQ(defaultDate("key").isValid(), row.isDate);
    }
}

TEST_F(SettingsTest, UrlIsStoredAsItsText)
{
    useSharedStore();
    // The blank in the file name has to be percent-encoded in the stored text and come back as a
    // blank.
    const QUrl app = QUrl::fromLocalFile("/usr/share/applications/Disk Utility.desktop");
    setDefaultURL("notification_launch_url", app);
    EXPECT_EQ(defaultURL("notification_launch_url"), app);
    EXPECT_EQ(defaultObject("notification_launch_url"), QVariant(app.toString(QUrl::FullyEncoded)));
    // An invalid URL removes the setting instead of storing an empty text.
    setDefaultURL("notification_launch_url", QUrl());
    EXPECT_FALSE(defaultObject("notification_launch_url").isValid());
}

TEST_F(SettingsTest, AddToArrayAppendsAndDropsTheOldest)
{
    useSharedStore();
    struct Row {
        const char *what;
        QVariant before;
        int maximum;
        QVariantList after;
    };
    QVariantList ten;
    for (int i = 1; i <= 10; ++i)
        ten << i;
    QVariantList twoToEleven = ten.mid(1);
    twoToEleven << 11;
    // The value 11 is appended first, then the front is cut until the maximum fits: 1 to 10 with a
    // maximum of 3 becomes 9, 10, 11. A value that is not a list counts as an empty one.
    const Row rows[] = {
        {"missing key", QVariant(), 10, {11}},
        {"a text is replaced", QString("old text"), 10, {11}},
        {"a number is replaced", qlonglong(5), 10, {11}},
        {"full list drops the oldest", ten, 10, twoToEleven},
        {"room left", QVariantList {1, 2}, 10, {1, 2, 11}},
        {"over-full list is cut down", ten, 3, {9, 10, 11}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // An invalid QVariant in the row stands for a key without a value.
        setDefaultObject("tamsel_exception_info", row.before);
        tq_defaults_addtoarray("tamsel_exception_info", 11, row.maximum);
        EXPECT_EQ(defaultArray("tamsel_exception_info"), row.after);
    }
}

TEST_F(SettingsTest, EveryValueTypeSurvivesTheFile)
{
    // Contains each byte value once, zero included, so data that is treated as text anywhere on
    // the way would be noticed.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    // 8 MiB with varying contents, so that lost or shifted blocks would show, as they would not in
    // a run of equal bytes.
    QByteArray huge(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < huge.size(); ++i)
        huge[i] = char((i * 7919) >> 3);
    // The file keeps dates to the second, so the 750 ms are expected to be cut off, not rounded
    // up.
    const QDateTime withMilliseconds = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 5, 750), Qt::UTC);

    struct Row {
        const char *key;
        QVariant written;
        QVariant read; // invalid: the same as written
    };
    // Most values return unchanged. Others come back as the nearest type a property list has: int
    // as qlonglong, float as double, a string list as a plain list, a URL as its text. The control
    // characters matter because XML 1.0 does not allow them as characters, so the text has to be
    // stored in some other way.
    const Row rows[] = {
        {"integer", qlonglong(1234567890123), {}},
        {"smallest integer", std::numeric_limits<qlonglong>::min(), {}},
        {"largest integer", std::numeric_limits<qlonglong>::max(), {}},
        {"int becomes integer", int(-7), qlonglong(-7)},
        {"real", 0.1, {}},
        {"float becomes real", 0.5f, 0.5},
        {"true", true, {}},
        {"false", false, {}},
        {"text", QString("Grüße, 日本 ✓ <&> \"quoted\"\ttab\nline"), {}},
        {"control characters", QString("a\x01" "b\x1f" "c"), {}},
        {"empty text", QString(""), {}},
        {"huge text", QString(300000, QChar(u'ß')), {}},
        {"date", kTimeZero.addSecs(1768471200), {}},
        {"time 0", kTimeZero, {}},
        {"date before 1970", QDateTime(QDate(1950, 6, 1), QTime(12, 0), Qt::UTC), {}},
        {"date keeps whole seconds", withMilliseconds, withMilliseconds.addMSecs(-750)},
        {"data", binary, {}},
        {"huge data", huge, {}},
        {"empty list", QVariantList(), {}},
        {"list", QVariantList {qlonglong(1), QString("two"), 3.5, QVariantList {true}}, {}},
        {"string list", QStringList {"disk0", "disk1"}, QVariantList {QString("disk0"), QString("disk1")}},
        {"dictionary", QVariantMap {{"attribute", QString("Temperature")}, {"lowerBound", qlonglong(0)},
                                    {"nested / key ü", QVariantMap {{"when", kTimeZero}}}},
         {}},
        {"url becomes text", QUrl("file:///opt/My%20App/run"), QString("file:///opt/My%20App/run")},
    };

    {
        // The block ends the writer before the reader opens the file, so nothing can come from the
        // writer's memory.
        SettingsStore writer(path);
        for (const Row &row : rows)
            writer.setValue(row.key, row.written);
        ASSERT_TRUE(writer.synchronize());
    }
    SettingsStore reader(path);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QVariant expected = row.read.isValid() ? row.read : row.written;
        const QVariant actual = reader.persistentValue(row.key);
        // QVariant's comparison converts between number types, so an int 1 would equal a qlonglong
        // 1; the type has to be checked separately.
        EXPECT_EQ(actual.typeId(), expected.typeId());
        EXPECT_TRUE(actual == expected);
    }
    // No row was dropped and no key was added on the way.
    EXPECT_EQ(reader.persistentValues().size(), qsizetype(std::size(rows)));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Settings can hold passwords, so the file must be readable and writable for its owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, UnusualKeysSurviveTheFile)
{
    // A slash must not be taken as a path into nested dictionaries, blanks at the ends and line
    // breaks must not be trimmed, markup must be escaped, and the empty key is a key like the
    // others.
    const QString keys[] = {
        "a/b/c", "/leading/slash", "with space", " ", "", "ünïcödé ✓ 日本語", "<tag attr=\"x\">&amp;</tag>",
        "line\nbreak", "tab\tkey", "dots.in.the.key", "%@_last_notification_%@", QString(2000, u'k'),
    };
    {
        // There is no synchronize here: the end of the block destroys the store, and that writes
        // the file.
        SettingsStore writer(path);
        int i = 0;
        for (const QString &key : keys)
            writer.setValue(key, ++i);
    }
    SettingsStore reader(path);
    // Counts again from the start, so key number n must hold n and no two keys may have been
    // merged.
    int i = 0;
    for (const QString &key : keys) {
        SCOPED_TRACE(key.left(40).toStdString());
        EXPECT_EQ(reader.persistentValue(key), QVariant(qlonglong(++i)));
    }
}

TEST_F(SettingsTest, ChangesReachTheFileWithoutSynchronize)
{
    {
        SettingsStore store(path);
        // 50 ms, so the background thread writes the value while the store is still alive.
        store.setFlushDelay(0.05);
        store.setValue("batched", 1);
        // The file is read while the store may be writing it, and readPlist fails on one that does
        // not parse, so the new contents must appear in one step.
        EXPECT_TRUE(eventually([&] { return readPlist(path).contains("batched"); }));

        // With an hour to wait the timer cannot be what writes the next value; the destructor has
        // to.
        store.setFlushDelay(3600);
        store.setValue("at_destruction", 2);
    }
    EXPECT_EQ(readPlist(path).value("at_destruction"), QVariant(qlonglong(2)));
}

TEST_F(SettingsTest, EditsOfAnotherWriterArePickedUpWhileRunning)
{
    SettingsStore running(path);
    running.setValue("unchanged", "kept");
    ASSERT_TRUE(running.synchronize());

    {
        // Plays the part of another program: its own store on the same path, written when the
        // block ends.
        SettingsStore other(path);
        other.setValue("from_other", 7);
    }
    // There is no synchronize on the running store before this, so the value can arrive only
    // through its watch on the file.
    EXPECT_TRUE(eventually([&] { return running.value("from_other") == QVariant(qlonglong(7)); }));
    EXPECT_EQ(running.value("unchanged"), QVariant("kept"));

    {
        SettingsStore other(path);
        other.remove("from_other");
    }
    // A key that vanished from the file has to vanish from memory too, and must not be written
    // back as if it were a change of this store. Calling synchronize makes it happen now instead
    // of when the watch reports it.
    ASSERT_TRUE(running.synchronize());
    EXPECT_FALSE(running.value("from_other").isValid());
}

// The running store waits on the folder's events, not on a poll: every way an editor or a tool
// replaces the file must reach it.
TEST_F(SettingsTest, EditsAreSeenHoweverTheFileIsReplaced)
{
    QByteArray plist;
    ASSERT_TRUE(tq::encodePropertyList({{"from_other", qlonglong(7)}}, &plist));
    struct Row {
        const char *name;
        bool linked;   // the settings file is a symbolic link into another folder
        bool late;     // its folder does not exist when the store starts
        std::function<void(const QString &file)> edit;
    };
    // The inode stays the same and its contents change.
    const auto inPlace = [&](const QString &file) { writeBytes(file, plist); };
    // A new inode takes over the name. A watch tied to the old file would be left with one that
    // has no name any more.
    const auto byRename = [&](const QString &file) {
        writeBytes(file + ".new", plist);
        ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
    };
    const std::vector<Row> rows = {
        {"written in place", false, false, inPlace},
        {"replaced by rename", false, false, byRename},
        {"link target written in place", true, false, inPlace},
        {"link target replaced by rename", true, false, byRename},
        {"folder made after the start", false, true, byRename},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A home of its own for each row, so that the stores and watches of earlier rows are not
        // involved.
        QTemporaryDir home;
        const QString folder = home.filePath("config");
        const QString file = folder + "/com.quorvex.Vigilon.plist";
        QString edited = file;
        if (!row.late)
            ASSERT_TRUE(QDir().mkpath(folder));
        // The target lies in another folder than the link, so watching just the folder of the link
        // would miss these edits.
        if (row.linked) {
            ASSERT_TRUE(QDir().mkpath(home.filePath("elsewhere")));
            edited = home.filePath("elsewhere/settings.plist");
            writeBytes(edited, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
            ASSERT_TRUE(QFile::link(edited, file));
        }
        // The store has to exist before the edit; one opened later would simply read the new
        // contents.
        SettingsStore running(file);
        ASSERT_FALSE(running.value("from_other").isValid());
        // Made after the store has started, so the store has to notice the folder appearing and
        // then the file in it.
        if (row.late)
            ASSERT_TRUE(QDir().mkpath(folder));
        row.edit(edited);
        EXPECT_TRUE(eventually([&] { return running.value("from_other") == QVariant(qlonglong(7)); }));
        // Taking in the edit must not replace the link by a regular file.
        if (row.linked)
            EXPECT_TRUE(QFileInfo(file).isSymLink());
    }
}

TEST_F(SettingsTest, WritersMergeOnlyTheKeysTheyChanged)
{
    {
        SettingsStore seed(path);
        seed.setValue("shared", "original");
        seed.setValue("doomed", 1);
    }
    // Both stores are opened before either changes anything, so they start from the same values
    // and each is out of date once the other writes.
    SettingsStore a(path);
    SettingsStore b(path);
    // Rules out writes by the timer, so the order is exactly that of the synchronize calls below.
    a.setFlushDelay(3600);
    b.setFlushDelay(3600);

    b.setValue("shared", "changed by b");
    b.setValue("only_b", 2);
    ASSERT_TRUE(b.synchronize());

    // a still holds the old "shared" in memory, but did not change it: b's value stays.
    a.setValue("only_a", 1);
    a.remove("doomed");
    // Reads the file as b left it and applies a's own two changes, the new key and the removal.
    // Writing a's whole memory instead would undo both of b's changes.
    ASSERT_TRUE(a.synchronize());

    const QVariantMap onDisk = readPlist(path);
    EXPECT_EQ(onDisk, (QVariantMap {{"shared", QString("changed by b")}, {"only_a", qlonglong(1)}, {"only_b", qlonglong(2)}}));
    // The merge works both ways: after the write, a also holds b's values.
    EXPECT_EQ(a.persistentValues(), onDisk);
    // b has nothing new to store, but picks up a's key and the removal.
    ASSERT_TRUE(b.synchronize());
    EXPECT_EQ(b.persistentValues(), onDisk);
}

TEST_F(SettingsTest, DamagedFileIsSetAsideAndLogged)
{
    QByteArray good;
    ASSERT_TRUE(tq::encodePropertyList({{"display_option", 2}, {"emailaddress", "me@example.org"}}, &good));
    // Each of these must count as damaged: text that is no XML, a valid list whose root is an
    // array and not a dictionary, a file cut in half, and one of zero bytes.
    const struct {
        const char *what;
        QByteArray bytes;
    } rows[] = {
        {"not XML", "display_option = 2\n"},
        {"wrong root type", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
                            "\t<integer>2</integer>\n</array>\n</plist>\n"},
        {"truncated", good.left(good.size() / 2)},
        {"empty", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        const QString file = folder.filePath("com.quorvex.Vigilon.plist");
        writeBytes(file, row.bytes);
        // Made before the store, so it catches what is logged on opening, and is destroyed after
        // it.
        LogCapture log;

        SettingsStore store(file);
        EXPECT_TRUE(store.persistentValues().isEmpty());
        // One line per damaged file, not one for each later access.
        EXPECT_EQ(log.errorsContaining("damaged").size(), 1);
        const QStringList copies = damagedCopies(file);
        ASSERT_EQ(copies.size(), 1);
        // The suffix is eight digits, a hyphen and six digits.
        EXPECT_TRUE(copies[0].contains(QRegularExpression("\\.damaged-\\d{8}-\\d{6}$"))) << copies[0].toStdString();
        QFile copy(folder.filePath(copies[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy must be the file byte for byte, so its owner can still repair it by hand.
        EXPECT_EQ(copy.readAll(), row.bytes); // nothing of it is lost

        // The store goes on with a fresh file and leaves the damaged copy alone.
        store.setValue("display_option", 3);
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readPlist(file).value("display_option"), QVariant(qlonglong(3)));
        // The same names as before: the fresh file was not set aside in its turn.
        EXPECT_EQ(damagedCopies(file), copies);
    }
}

TEST_F(SettingsTest, FileDamagedWhileRunningIsSetAsideAndRewrittenFromMemory)
{
    SettingsStore store(path);
    // Keeps the timer from writing between the damage and the synchronize.
    store.setFlushDelay(3600);
    store.setValue("welcome_assistant_finished", 1);
    ASSERT_TRUE(store.synchronize());

    LogCapture log;
    writeBytes(path, "garbage written by an editor");
    // Succeeds although the file cannot be parsed: the garbage is moved out of the way and a new
    // file is written.
    ASSERT_TRUE(store.synchronize());

    // The store's own watch may have seen the damage first: then its worker said so.
    EXPECT_TRUE(eventually([&] { return !log.errorsContaining("damaged").isEmpty(); }));
    // The watch and the synchronize may both come across the damage, but it is reported and set
    // aside once.
    EXPECT_EQ(log.errorsContaining("damaged").size(), 1);
    EXPECT_EQ(damagedCopies(path).size(), 1);
    // This value had already been stored and was not changed since, so the new file has to be made
    // from everything in memory, not just from pending changes.
    EXPECT_EQ(readPlist(path).value("welcome_assistant_finished"), QVariant(qlonglong(1)));
    EXPECT_EQ(store.value("welcome_assistant_finished"), QVariant(qlonglong(1)));
}

TEST_F(SettingsTest, ThreadsReadAndWriteAtOnce)
{
    SettingsStore store(path);
    // At 10 ms the background writes fall in between the threads' own calls.
    store.setFlushDelay(0.01);
    store.registerDefaults({{"smart_interval", 30}});
    // The threads just raise this flag, and the check is made once after they have ended.
    std::atomic<bool> wrongRead {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // 500 writes to 50 keys, so each key is written ten times; the thread number in
                // the key keeps the threads from overwriting each other.
                store.setValue(QString("thread%1_%2").arg(t).arg(i % 50), i);
                if (tq::integerValue(store.value("smart_interval")) != 30)
                    wrongRead = true;
                // Five times per thread, at 0, 100, 200, 300 and 400, so several synchronize calls
                // can meet.
                if (i % 100 == 0)
                    store.synchronize();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_FALSE(wrongRead);
    ASSERT_TRUE(store.synchronize());
    const QVariantMap onDisk = readPlist(path);
    for (int t = 0; t < 4; ++t) {
        // The last round runs from i = 450 to 499, so key k must end with 450 + k; an older value
        // would mean that a later write was lost.
        for (int k = 0; k < 50; ++k)
            EXPECT_EQ(onDisk.value(QString("thread%1_%2").arg(t).arg(k)), QVariant(qlonglong(450 + k)));
    }
}

// The settings tool in other processes and this process write different keys at the same time.
TEST_F(SettingsTest, ToolAndRunningStoreLoseNoWrite)
{
    const QString tool = VIGILON_BUILD_DIR "/src/app/vigilon-defaults";
    if (!QFileInfo(tool).isExecutable())
        GTEST_SKIP() << "vigilon-defaults is not built";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the tool at this test's folder, where it uses the same file name as the fixture's
    // path.
    env.insert("XDG_CONFIG_HOME", dir.path());

    SettingsStore running(path);
    // Writes every few milliseconds, so that the store and the tool are likely to want the file at
    // the same moment.
    running.setFlushDelay(0.005);
    constexpr int kToolWrites = 24;
    constexpr int kOwnWrites = 400;

    // Spreads 400 writes over at least 0.2 seconds, half of a millisecond apart, to keep the store
    // busy while tools start and end.
    std::thread own([&] {
        for (int i = 0; i < kOwnWrites; ++i) {
            running.setValue(QString("app_%1").arg(i), i);
            if (i % 25 == 0)
                running.synchronize();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    int failures = 0;
    // Eight batches of three tools, so the tools also compete with each other and not just with
    // the running store.
    for (int i = 0; i < kToolWrites; i += 3) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (int j = i; j < i + 3; ++j) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(tool, {"write", QString("tool_%1").arg(j), "-int", QString::number(j)});
            batch.push_back(std::move(p));
        }
        for (auto &p : batch) {
            // Counts a tool that did not finish within a minute as well as one that reported an
            // error.
            if (!p->waitForFinished(60000) || p->exitCode() != 0)
                ++failures;
        }
    }
    // The thread uses local variables by reference and must have finished before the final
    // synchronize, or its last values might be missing from it.
    own.join();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(running.synchronize());

    const QVariantMap onDisk = readPlist(path);
    for (int i = 0; i < kToolWrites; ++i)
        EXPECT_EQ(onDisk.value(QString("tool_%1").arg(i)), QVariant(qlonglong(i))) << i;
    for (int i = 0; i < kOwnWrites; ++i)
        EXPECT_EQ(onDisk.value(QString("app_%1").arg(i)), QVariant(qlonglong(i))) << i;
    // The running store must have taken in the tool's 24 keys as well as kept its own.
    EXPECT_EQ(running.persistentValues(), onDisk);
}

TEST_F(SettingsTest, ToolReadsWritesAndDeletes)
{
    const QString tool = VIGILON_BUILD_DIR "/src/app/vigilon-defaults";
    if (!QFileInfo(tool).isExecutable())
        GTEST_SKIP() << "vigilon-defaults is not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    // Runs the tool once and returns its exit status; standard output is handed over only if the
    // caller passes a string for it.
    const auto run = [&](const QStringList &args, QString *out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        p.waitForFinished(60000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };

    struct Row {
        QStringList write;
        QString printed;
    };
    // The arguments after "write" and what "read" must print afterwards. Output can differ from
    // input: YES is printed as 1, and JSON is laid out anew with one element per line.
    const Row rows[] = {
        {{"n", "-int", "-12"}, "-12\n"},
        {{"r", "-float", "0.25"}, "0.25\n"},
        {{"b", "-bool", "YES"}, "1\n"},
        {{"s", "-string", "two words ü"}, "two words ü\n"},
        {{"d", "-date", "1970-01-01T00:00:00Z"}, "1970-01-01T00:00:00Z\n"},
        {{"j", "-json", "[1, \"x\"]"}, "[\n    1,\n    \"x\"\n]\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.write.join(' ').toStdString());
        EXPECT_EQ(run(QStringList {"write"} + row.write), 0);
        QString out;
        EXPECT_EQ(run({"read", row.write[0]}, &out), 0);
        EXPECT_EQ(out, row.printed);
    }
    // Printed text does not show the stored type, so the file is opened with the store: the date
    // must be a real date and the JSON array a list, not strings.
    SettingsStore store(path);
    EXPECT_EQ(store.persistentValue("d"), QVariant(kTimeZero));
    EXPECT_EQ(store.persistentValue("j"), QVariant(QVariantList {qlonglong(1), QString("x")}));

    // Wrong usage and wrong values alike must end with status 1: no command, an unknown one, a
    // missing key, a value that does not fit its type, an unknown type, or no value at all. JSON
    // null is refused too.
    const QStringList failing[] = {
        {},
        {"read", "missing"},
        {"delete", "missing"},
        {"write", "n", "-int", "twelve"},
        {"write", "n", "-date", "yesterday"},
        {"write", "n", "-json", "[1,"},
        {"write", "n", "-json", "null"},
        {"write", "n", "-color", "red"},
        {"write", "n", "-int"},
        {"frobnicate"},
    };
    for (const QStringList &args : failing) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(run(args), 1);
    }
    // Works because none of the failed writes took away the "n" stored earlier; after it, reading
    // the key fails.
    EXPECT_EQ(run({"delete", "n"}), 0);
    EXPECT_EQ(run({"read", "n"}), 1);
}

// The file at the settings path that cannot be read (a folder, a pipe, one far too large): the
// store runs on the registered values and the values set in memory, says why once, never sets
// the thing aside and never replaces it.
TEST_F(SettingsTest, WhatIsNotASettingsFileIsNeitherReadNorReplaced)
{
    // How to put the thing at the path, and the reason the store must give for not using it.
    const struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        const char *why;
    } cases[] = {
        {"a folder", [](const QString &p) { QDir().mkpath(p); }, "it is a folder, not a file"},
        {"a named pipe", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }, "it is not a regular file"},
        {"a file of 50 MB", [](const QString &p) { QFile f(p); f.open(QIODevice::WriteOnly); f.resize(50'000'000); },
         "it holds 50000000 bytes, more than the 16 MiB a settings file may have"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The distance from the start of the array is the index of the case, so each gets its own
        // path: odd-0, odd-1, odd-2.
        const QString at = dir.filePath(QStringLiteral("odd-%1.plist").arg(&c - cases));
        c.make(at);
        const QFileInfo before(at);
        LogCapture log;
        {
            SettingsStore store(at);
            store.setValue("kept", qlonglong(1));
            // Reports that nothing was stored, while the value just set stays readable from
            // memory.
            EXPECT_FALSE(store.synchronize());
            EXPECT_EQ(store.value("kept"), QVariant(qlonglong(1)));
            EXPECT_TRUE(store.lastProblem().contains(QString::fromUtf8(c.why))) << store.lastProblem().toStdString();
        }
        // Opening, setting, synchronizing and destroying the store can each run into the problem,
        // yet it is logged once.
        EXPECT_EQ(log.errorsContaining(QString::fromUtf8(c.why)).size(), 1);
        // Setting aside is for damaged settings; these things are something else and stay under
        // their name.
        EXPECT_TRUE(damagedCopies(at).isEmpty());
        const QFileInfo after(at);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
    }
}

// A symbolic link at the settings path (dotfile managers make them) stays a link; its target
// gets the changes, also when the target does not exist yet.
TEST_F(SettingsTest, WritesGoThroughASymbolicLinkToItsTarget)
{
    QDir().mkpath(dir.filePath("dotfiles"));
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists);
        const QString target = dir.filePath(targetExists ? "dotfiles/vigilon.plist" : "dotfiles/new.plist");
        // Removes the link of the previous round and not the file it points to.
        QFile::remove(path);
        if (targetExists) {
            // Writes the target before the link exists, to show later that its old value is merged
            // and not lost.
            SettingsStore first(target);
            first.setValue("before", qlonglong(1));
        }
        // The link text is relative, so it counts from the folder of the link and not from the
        // working directory; the store has to resolve it that way.
        ASSERT_EQ(::symlink(QFile::encodeName(targetExists ? "dotfiles/vigilon.plist" : "dotfiles/new.plist").constData(),
                            QFile::encodeName(path).constData()), 0);
        {
            SettingsStore store(path);
            store.setValue("after", qlonglong(2));
            EXPECT_TRUE(store.synchronize());
        }
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        const QVariantMap values = readPlist(target);
        EXPECT_EQ(values.value("after"), QVariant(qlonglong(2)));
        // The old value is there in the first round and absent in the second, where the target was
        // made by the store.
        EXPECT_EQ(values.contains("before"), targetExists);
        // A temporary file would be made next to the target, so that is where leftovers are looked
        // for, hidden ones included.
        EXPECT_TRUE(QDir(dir.filePath("dotfiles")).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A settings file its owner made read-only is respected (also by root): it is not replaced, the
// changed values live in memory, one line says why they are not stored, and edits that reach
// the file are still picked up.
TEST_F(SettingsTest, ReadOnlyFileIsRespectedAndTheValuesKeptInMemory)
{
    {
        SettingsStore first(path);
        first.setValue("old", qlonglong(1));
    }
    // The folder stays writable, so renaming a new file over this one would succeed; the store has
    // to look at the file's permissions to respect them.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    LogCapture log;
    {
        SettingsStore store(path);
        store.setValue("new", qlonglong(2));
        EXPECT_FALSE(store.synchronize());
        store.setValue("newer", qlonglong(3));
        // Fails again without a second log line, and neither failure drops a value from memory.
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(store.value("old"), QVariant(qlonglong(1)));
        EXPECT_EQ(store.value("new"), QVariant(qlonglong(2)));
        EXPECT_EQ(store.value("newer"), QVariant(qlonglong(3)));
        EXPECT_TRUE(store.lastProblem().contains("is read-only"));
    }
    // Counted after the store is gone, so its last attempt on destruction is covered too.
    EXPECT_EQ(log.errorsContaining("is read-only; changed settings are kept in memory and not stored").size(), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Together with the permission check below: neither the contents nor the mode have been
    // touched.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

// vigilon-defaults read of a file it cannot use: the reason on standard error, status 1, and
// nothing of it printed as settings. A write that cannot be stored says why.
TEST_F(SettingsTest, ToolSaysWhyItCannotReadOrWrite)
{
    const QString tool = VIGILON_BUILD_DIR "/src/app/vigilon-defaults";
    if (!QFileInfo(tool).isExecutable())
        GTEST_SKIP() << "vigilon-defaults is not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    struct Result {
        int status;
        QByteArray out, err;
    };
    // Keeps the two output streams apart, because the reason belongs on standard error and the
    // settings on standard output.
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        p.waitForFinished(60000);
        return Result{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    // Each case puts something at the same path, runs the tool with its arguments and looks for a
    // part of the message.
    const struct Case {
        const char *what;
        std::function<void()> make;
        QStringList args;
        const char *said;
    } cases[] = {
        {"damaged", [&] { writeBytes(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key>"); }, {"read"}, "is damaged"},
        {"a folder", [&] { QDir().mkpath(path); }, {"read"}, "it is a folder, not a file"},
        {"read-only", [&] { writeBytes(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
                            QFile::setPermissions(path, QFileDevice::ReadOwner); },
         {"write", "k", "-int", "1"}, "is read-only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left at the path, which may be a folder, a damaged file or
        // a read-only one; each of the three calls does nothing useful where it does not apply, so
        // their results are not looked at.
        QDir(path).removeRecursively();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path);
        c.make();
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.constData();
        // A caller that reads the output must not take an error text for a setting.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
}

// A writer killed at any moment leaves a file that parses, with values from one complete write,
// and at least the last write it reported as done.
TEST_F(SettingsTest, KilledWriterLeavesAWholeFile)
{
    const QString helper = VIGILON_BUILD_DIR "/tests/helpers/settings_writer";
    if (!QFileInfo(helper).isExecutable())
        GTEST_SKIP() << "settings_writer is not built";
    // A fixed seed gives the same series of delays in each run, though where the kill falls in the
    // writer's work still varies.
    std::mt19937 random(20260115);
    // The path is the same in all rounds, so each writer starts from the file its killed
    // predecessor left.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(helper, {path});
        // The first output means that one write has been reported, so there is a file to check and
        // a number to compare with.
        ASSERT_TRUE(writer.waitForReadyRead(60000));
        // Up to 60 ms more, so that the kill can fall at any stage of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Once the process has ended, no more output can follow and the list of reported writes is
        // final.
        writer.waitForFinished(60000);
        const QStringList reported = QString::fromUtf8(writer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(reported.isEmpty());

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QVariantMap values;
        QString problem;
        ASSERT_TRUE(tq::decodePropertyList(file.readAll(), &values, &problem)) << problem.toStdString();
        const qint64 counter = values.value("counter").toLongLong();
        // The file may be ahead of the last report, if the kill came after a write but before its
        // line was printed; being behind would mean that a finished write was lost.
        EXPECT_GE(counter, reported.last().toLongLong());
        // The payload is one letter chosen by the counter, 100000 times: counter 27 gives 27 % 26
        // = 1, so all 'b'. Parts of two writes in one file would not match.
        EXPECT_EQ(values.value("payload").toString(), QString(100000, QChar(char16_t(u'a' + counter % 26))));
    }
    SettingsStore after(path);
    // After all the kills the file must still be usable for a normal change, with no lock or
    // damage in the way.
    after.setValue("next", 1);
    EXPECT_TRUE(after.synchronize());
    EXPECT_TRUE(damagedCopies(path).isEmpty());
    // Temporary files of killed writers do not pile up.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
