// vigilon-diag history shows what the store holds: the names of each kind and a name's newest
// entries, read without changing the files.
#include "core/CheckRegistry.h"
#include "HistoryTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// Runs the built vigilon-diag as a child process on a store that the test has just written, and
// compares its JSON output and exit code with those entries. The writing store lives in an inner
// scope, so it is saved and gone before the tool starts. The bytes of the database and its backup
// are read before the first run and again after the queries, which shows whether looking changed
// them.
class DiagHistoryTest : public HistoryTest {
protected:
    QJsonObject run(const QStringList &arguments, int *exitCode = nullptr)
    {
        const QString program = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-diag");
        QProcess diag;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path()); // where this test's settings file lies
        diag.setProcessEnvironment(env);
        diag.start(program, QStringList{"history", "--folder", folder()} + arguments);
        EXPECT_TRUE(diag.waitForFinished(30000));
        if (exitCode)
            *exitCode = diag.exitCode();
        // Output that is not valid JSON parses to an empty object, so a failed run shows up in the
        // checks of the caller as missing arrays.
        return QJsonDocument::fromJson(diag.readAllStandardOutput()).object();
    }
};

TEST_F(DiagHistoryTest, NamesPerKindAndNewestEntriesOfAName)
{
    if (!QFileInfo::exists(VIGILON_BUILD_DIR "/src/app/vigilon-diag"))
        GTEST_SKIP() << "vigilon-diag is not built";
    {
        auto store = openStore();
        // The clock moves 600 seconds after each value, so the three have distinct times and
        // "newest first" has one answer: 37, 36, 35.
        for (float v : {35.0f, 36.0f, 37.0f}) {
            store->addEntry(kCheckSMARTAttributeRaw, "disk0: Temperature_Celsius", v, "disk0");
            loop->advance(600);
        }
        store->addEntry(kCheckDiskSpace, "Macintosh HD", 40);
        store->saveAction();
    }
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray database = contents(databasePath());
    // Empty if there is no backup yet; a backup taken by the tool would then differ from it.
    const QByteArray backup = contents(databasePath() + ".bak");

    const QJsonObject all = run({});
    const QJsonArray kinds = all["kinds"].toArray();
    // Fatal, because the lines below index into the array by kind number.
    ASSERT_EQ(kinds.size(), historyKindCount());
    EXPECT_EQ(kinds[6].toObject()["kindName"].toString(), "kCheckSMARTAttributeRaw");
    EXPECT_EQ(kinds[6].toObject()["names"].toArray(), QJsonArray{"disk0: Temperature_Celsius"});
    EXPECT_EQ(kinds[6].toObject()["entries"].toInt(), 3);
    EXPECT_EQ(kinds[0].toObject()["names"].toArray(), QJsonArray{"Macintosh HD"});

    // Two of the three entries are asked for, so 35 must be missing. No kind is given: the output
    // has to name it for each entry.
    const QJsonObject newest = run({"--limit", "2", "disk0: Temperature_Celsius"});
    const QJsonArray entries = newest["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()["value"].toDouble(), 37);
    EXPECT_EQ(entries[1].toObject()["value"].toDouble(), 36);
    EXPECT_EQ(entries[0].toObject()["kind"].toInt(), kCheckSMARTAttributeRaw);

    // Looking changes nothing: no backup is taken, nothing is written.
    EXPECT_EQ(contents(databasePath()), database);
    EXPECT_EQ(contents(databasePath() + ".bak"), backup);
    int status = 0;
    run({"--kind", "9"}, &status);
    EXPECT_EQ(status, 1);
}
