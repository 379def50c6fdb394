#include "support/Settings.h"
#include "support/Tamsel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(Tamsel, SupportFolderThatIsAFileIsRefusedAndAMissingOneCreated)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vigilon"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(tq::Tamsel::checkSupportFolder(file).contains(QStringLiteral("is not a folder but a file")));
    const QString missing = dir.filePath(QStringLiteral("a/b/Vigilon"));
    EXPECT_TRUE(tq::Tamsel::checkSupportFolder(missing).isEmpty());
    EXPECT_TRUE(QFileInfo(missing).isDir());
}

TEST(Tamsel, UncaughtExceptionIsRecordedAndEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this test's home folder
    for (int k = 0; k < 11; ++k)
        EXPECT_EXIT(tq::Tamsel::exceptionHandler(QStringLiteral("std::runtime_error"), QStringLiteral("boom %1").arg(k), QString()),
                    ::testing::ExitedWithCode(1), "");
    tq::SettingsStore::resetShared();
    const QVariantList list = defaultArray(QStringLiteral("tamsel_exception_info"));
    ASSERT_EQ(list.size(), 10);
    EXPECT_TRUE(list.front().toString().contains(QStringLiteral("boom 1 ")));
    EXPECT_TRUE(list.back().toString().startsWith(QStringLiteral("Date: ")));
    EXPECT_TRUE(list.back().toString().contains(QStringLiteral("Exception: std::runtime_error boom 10 ")));
}

TEST(Headless, SimulatedMachineRunsAndStopsCleanlyOnSigterm)
{
    const QString binary = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon");
    if (!QFileInfo::exists(binary))
        GTEST_SKIP() << "vigilon is not built";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess vigilon;
    vigilon.setProcessEnvironment(env);
    vigilon.start(binary, {QStringLiteral("--headless"), QStringLiteral("--simulate"),
                           QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json")});
    ASSERT_TRUE(vigilon.waitForStarted(10000));
    const QString log = home.filePath(QStringLiteral("data/Vigilon/Vigilon.log"));
    for (int k = 0; k < 200 && !QFile(log).exists(); ++k)
        QThread::msleep(50);
    QThread::msleep(500);
    ::kill(pid_t(vigilon.processId()), SIGTERM);
    ASSERT_TRUE(vigilon.waitForFinished(20000));
    EXPECT_EQ(vigilon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vigilon.exitCode(), 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<Notice>: Vigilon ")) << text.constData();
    EXPECT_TRUE(text.contains("<Notice>: Vigilon stopping")) << text.constData();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/Vigilon/Vigilon.storedata2"))));
}

} // namespace
