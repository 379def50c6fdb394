// vigilon-diag check NAME --simulate FILE: one run of each check on the failing-boot example.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the built vigilon-diag executable as a child process and compares what it prints with
// fixed expectations. runDiag waits for the process and parses its standard output as JSON;
// problemDisks and historyValue then reduce that object to a list or a number that one assertion
// can compare. The tests depend on each other for nothing and share only the two paths below. The
// wrong-argument test starts the process itself, because it needs standard error instead of the
// JSON.
const QString kDiag = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon-diag");
const QString kFailingBoot = QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/failing-boot.json");

QJsonObject runDiag(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess diag;
    diag.start(kDiag, arguments);
    EXPECT_TRUE(diag.waitForFinished(60000));
    if (exitCode)
        *exitCode = diag.exitCode();
    // Output that is no JSON object becomes an empty QJsonObject, so a run that failed reaches the
    // caller as empty strings, zeros and empty arrays.
    return QJsonDocument::fromJson(diag.readAllStandardOutput()).object();
}

// Joins %D and %S of each problem with a bar, in array order, so one comparison covers number,
// order and text. A %S that is absent or no string leaves nothing after the bar.
QStringList problemDisks(const QJsonObject &result)
{
    QStringList disks;
    for (const QJsonValue &p : result["problems"].toArray())
        disks.append(p.toObject()["%D"].toString() + u'|' + p.toObject()["%S"].toString());
    return disks;
}

double historyValue(const QJsonObject &result, int kind, const QString &name)
{
    for (const QJsonValue &v : result["history"].toArray())
        if (v.toObject()["kind"].toInt() == kind && v.toObject()["name"].toString() == name)
            return v.toObject()["value"].toDouble();
    // Stands for "no such entry": 0 is an expected value in several tests, and a missing entry
    // must not pass for it.
    return -99;
}

class DiagCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all.
        if (!QFileInfo::exists(kDiag))
            GTEST_SKIP() << "vigilon-diag is not built";
    }
};

// "The whole log is read": on a journal too, not only what comes after the start.
TEST_F(DiagCheck, IoErrorCheckReadsTheWholeJournal)
{
    QFile source(kFailingBoot);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QJsonObject machine = QJsonDocument::fromJson(source.readAll()).object();
    // The log's path is relative to the example's own folder; the copy lies in a temporary one, so
    // the path is written out in full.
    const QString log = QFileInfo(kFailingBoot).absolutePath() + "/" + machine["system_log"].toObject()["path"].toString();
    machine["system_log"] = QJsonObject{{"path", log}, {"kind", "journal"}};
    QTemporaryDir dir;
    QFile copy(dir.filePath("journal.json"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(machine).toJson());
    // Closing flushes the buffered JSON before the child process opens the file by name.
    copy.close();
    const QJsonObject ioerror = runDiag({"check", "ioerror", "--simulate", copy.fileName()});
    EXPECT_EQ(problemDisks(ioerror), QStringList{"Macintosh HD (/dev/disk0)|Errorcount: 2"});
}

TEST_F(DiagCheck, EachCheckOnTheFailingBootDisk)
{
    const QJsonObject smart = runDiag({"check", "smart", "--simulate", kFailingBoot});
    EXPECT_EQ(smart["status"].toInt(), 1);
    EXPECT_EQ(smart["statusText"].toString(), "Status: Error!");
    EXPECT_EQ(smart["resultText"].toString(), "S.M.A.R.T. status check determined 1 disk(s) to be failing soon!");
    EXPECT_EQ(historyValue(smart, 3, "S.M.A.R.T. boot disk status"), 0);
    EXPECT_EQ(historyValue(smart, 3, "S.M.A.R.T. other disks status"), 1);

    const QJsonObject ioerror = runDiag({"check", "ioerror", "--simulate", kFailingBoot});
    EXPECT_EQ(problemDisks(ioerror), QStringList{"Macintosh HD (/dev/disk0)|Errorcount: 2"});
    EXPECT_EQ(historyValue(ioerror, 2, "I/O-Error total error count"), 2);

    // The threshold is given here so that the result follows from it: 4.199094 is below 5, and the
    // detail text rounds it to 4.20.
    const QJsonObject diskspace = runDiag({"check", "diskspace", "--simulate", kFailingBoot, "--set", "diskspace_threshold=5"});
    EXPECT_EQ(problemDisks(diskspace), QStringList{"Macintosh HD|4.199094"});
    EXPECT_EQ(diskspace["detailText"].toString(), "Disk-Space check discovered the boot volume has only 4.20% space free.");

    const QJsonObject raid = runDiag({"check", "raid", "--simulate", kFailingBoot});
    EXPECT_EQ(raid["status"].toInt(), 3);
    EXPECT_TRUE(raid["tooltipText"].toString().endsWith("): no RAID sets found"));

    const QJsonObject selftest = runDiag({"check", "smart-selftest", "--simulate", kFailingBoot});
    EXPECT_EQ(historyValue(selftest, 4, "Scheduled selftest"), 0);
    // Only this one entry is required, with an empty %S; the list may hold others.
    EXPECT_TRUE(problemDisks(selftest).contains("Macintosh HD (/dev/disk0)|")) << problemDisks(selftest).join(';').toStdString();

    const QJsonObject attributes = runDiag({"check", "smart-attributes", "--simulate", kFailingBoot});
    EXPECT_EQ(historyValue(attributes, 6, "Macintosh HD: Power_On_Hours"), 14516);
    EXPECT_EQ(historyValue(attributes, 5, "Macintosh HD: Temperature_Celsius"), 171);
}

// Each wrong argument gives status 1 and says only what is wrong: nothing of the settings store
// of the run, which goes with its folder ("could not lock the settings file" was seen).
TEST_F(DiagCheck, WrongArguments)
{
    for (const QStringList &arguments : {QStringList{"check", "nothing", "--simulate", kFailingBoot}, QStringList{"check", "smart", "--simulate"},
                                         QStringList{"check", "diskspace", "--simulate", kFailingBoot, "--set", "diskspace_threshold=five"},
                                         QStringList{"check", "raid", "--simulate", kFailingBoot, "--set", "raid_enabled"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess diag;
        diag.start(kDiag, arguments);
        ASSERT_TRUE(diag.waitForFinished(60000));
        EXPECT_EQ(diag.exitCode(), 1);
        // Trimming drops the final line break, which would otherwise count as a second, empty
        // line.
        const QList<QByteArray> said = diag.readAllStandardError().trimmed().split('\n');
        EXPECT_EQ(said.size(), 1) << said.join('\n').constData();
        EXPECT_FALSE(said.join('\n').contains("settings file"));
    }
}

} // namespace
