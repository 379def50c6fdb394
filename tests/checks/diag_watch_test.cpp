// vigilon-diag exitstatus, watch and baseline: the decoded exit bits, one reading against the
// stored baseline, and accepting the current values, as a person runs them.
#include "CheckFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The trailing slash matters, because run() appends the bare program name to this path.
const QString kBuild = QStringLiteral(VIGILON_BUILD_DIR "/src/app/");

class DiagWatch : public ::testing::Test {
protected:
    // GTEST_SKIP and a failed ASSERT both return from SetUp, and the test body is then not run. A
    // build without the tool therefore reports skipped tests instead of a row of failed process
    // starts.
    void SetUp() override
    {
        if (!QFileInfo::exists(kBuild + "vigilon-diag"))
            GTEST_SKIP() << "vigilon-diag is not built";
        ASSERT_TRUE(home.isValid());
    }
    // A program of the build with its own configuration folder.
    QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
    {
        QProcess p;
        // The copy of the system environment keeps what the programs need to start, and the two
        // XDG folders then point into the temporary folder. Since each call uses the same two
        // folders, a value written by vigilon-defaults in one process is there for vigilon-diag in
        // the next, and the user's own settings stay out of the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(kBuild + program, arguments);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (exitCode)
            *exitCode = p.exitCode();
        // Standard output alone is returned. QProcess keeps the channels apart by default, so
        // messages on standard error cannot break the JSON that diag() parses.
        return p.readAllStandardOutput();
    }
    QJsonObject diag(const QStringList &arguments, int *exitCode = nullptr)
    {
        // Output that is no JSON object gives an empty object here. Lookups in it then yield
        // defaults such as 0 or an empty string, so the caller's expectations fail without a
        // crash.
        return QJsonDocument::fromJson(run("vigilon-diag", arguments, exitCode)).object();
    }
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // The returned path includes the temporary folder. The file is flushed and closed when the
        // local QFile is destroyed on return, before a program is started to read it.
        return file.fileName();
    }
    QTemporaryDir home;
};

QList<int> bitsOf(const QJsonValue &list)
{
    QList<int> bits;
    for (const QJsonValue &b : list.toArray())
        bits.append(b.toObject()["bit"].toInt());
    return bits;
}

} // namespace

TEST_F(DiagWatch, ExitStatusDecoded)
{
    // The statuses are given in decimal and in hex: 12 is 4 + 8, so bits 2 and 3, and 0x18 is 8 +
    // 16, so bits 3 and 4. Bit 3 appears in both, but together with bit 2 the verdict is "unknown"
    // and not "failing". 192 is 64 + 128, bits 6 and 7, which leave the answer usable.
    const struct {
        const char *status;
        QList<int> bits;
        const char *verdict;
    } cases[] = {{"0", {}, "usable"}, {"12", {2, 3}, "unknown"}, {"0x18", {3, 4}, "failing"}, {"192", {6, 7}, "usable"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const QJsonObject out = diag({"exitstatus", c.status});
        EXPECT_EQ(bitsOf(out["bits"]), c.bits);
        EXPECT_EQ(out["verdict"].toString(), QLatin1String(c.verdict));
    }
    int status = 0;
    // 256 is one more than eight bits can hold, so the tool has to refuse it with exit code 1.
    diag({"exitstatus", "256"}, &status);
    EXPECT_EQ(status, 1);
}

// One reading of a disk of the simulated machine: its exit bits, counters, the growth it would
// raise against the stored baseline and the failure-risk band; then the current values accepted.
TEST_F(DiagWatch, ReadingAgainstTheBaselineThenAccepted)
{
    writeFile("scheduled.txt", "Serial Number:    A1\nSMART overall-health self-assessment test result: PASSED\n\n"
                               "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
                               "  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       3\n\n");
    const QString machine = writeFile(
        "machine.json", disksMachine({{"Macintosh HD", "{}"}},
                                     R"("drive_tool": {"answers": [{"device": "disk0", "arguments": ["-n", "standby", "-a"], )"
                                     R"("output_file": "scheduled.txt", "exit_status": 64}]})"));
    const QByteArray baseline =
        R"({"A1": {"device": "/dev/disk0", "serial": "A1", "counters": {"ata5": {"baseline": 0, "current": 0, "reported": -1}}}})";
    int status = -1;
    // The baseline is stored by a separate program, so the reading below has to find it in the
    // shared configuration folder. The ASSERT on the status stops the test here if nothing was
    // stored.
    run("vigilon-defaults", {"write", "smart_watch_disks", "-json", QString::fromLatin1(baseline)}, &status);
    ASSERT_EQ(status, 0);

    const QJsonObject reading = diag({"watch", "0", "--simulate", machine});
    // 64 is bit 6 alone, which does not spoil the answer: the health line still gives "verified"
    // and the table still gives its raw value 3 for attribute 5.
    EXPECT_EQ(reading["exit_status"].toInt(), 64);
    EXPECT_EQ(bitsOf(reading["exit_bits"]), QList<int>{6});
    EXPECT_EQ(reading["status"].toString(), "verified");
    EXPECT_EQ(reading["counters"].toObject()["ata5"].toInt(), 3);
    EXPECT_EQ(reading["baseline"].toObject()["counters"].toObject()["ata5"].toObject()["baseline"].toInt(), 0);
    EXPECT_EQ(reading["growth"].toArray().first().toString(), QStringLiteral("reallocated sectors (ATA 5): 0 → 3"));
    // Grown past its baseline: the band is high, with the reason.
    EXPECT_EQ(reading["failure_risk"].toObject()["band"].toString(), "high");
    EXPECT_TRUE(reading["failure_risk"].toObject()["reasons"].toArray().first().toString().contains(QStringLiteral("grew since the baseline")));

    // The stored record had "current" 0; accepting takes it (the monitor's next run stores 3).
    const QJsonObject accepted = diag({"baseline", "accept", "A1"}, &status);
    EXPECT_EQ(status, 0);
    const QJsonObject disk = accepted["disks"].toArray().first().toObject();
    EXPECT_EQ(disk["identity"].toString(), "A1");
    EXPECT_FALSE(disk["grown"].toBool());
    // This is a new process, so a date found here was written to the settings by the accept run
    // and not just printed by it.
    EXPECT_TRUE(diag({"baseline", "show"})["disks"].toArray().first().toObject()["baseline_date"].toString().size() > 0);

    diag({"baseline", "accept", "nobody"}, &status);
    EXPECT_EQ(status, 1);
}

// A disk number that 'disks' does not list (a loop device, a USB stick, a number of nothing) is
// refused by 'status' and 'watch', with the disks there are; a listed one answers.
TEST_F(DiagWatch, StatusAndWatchRefuseDisksThatAreNotListed)
{
    const QString machine = QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json");
    const QJsonArray listed = diag({"disks", "--simulate", machine})["disks"].toArray();
    ASSERT_FALSE(listed.isEmpty());
    for (const char *command : {"status", "watch"}) {
        int status = -1;
        diag({command, QString::number(listed.first().toObject()["number"].toInt()), "--simulate", machine}, &status);
        EXPECT_EQ(status, 0) << command;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(kBuild + "vigilon-diag", {command, "9", "--simulate", machine});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << command;
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << command;
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("disk 9 (/dev/disk9) is not one of the disks Vigilon watches"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("see 'vigilon-diag disks'"))) << said.toStdString();
    }
}
