// A second start of the monitor for the same user hands over and exits; a lock left by a killed
// monitor does not keep the next one from starting.
#include "core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

struct Home {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Home()
    {
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    }
    QString log() const { return dir.filePath(QStringLiteral("data/Vigilon/Simulated/Vigilon.log")); } // a simulated run's own folder
    QByteArray logText() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool waitForLog(const QByteArray &text) const
    {
        for (int k = 0; k < 400; ++k) {
            if (logText().contains(text))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

const QString kBinary = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon");
const QStringList kHeadlessSim{QStringLiteral("--headless"), QStringLiteral("--simulate"),
                               QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json")};

TEST(SingleInstance, SecondStartHandsOverAndExitsWithoutTouchingTheLog)
{
    if (!QFileInfo::exists(kBinary))
        GTEST_SKIP() << "vigilon is not built";
    Home home;
    QProcess first;
    first.setProcessEnvironment(home.env);
    first.start(kBinary, kHeadlessSim);
    ASSERT_TRUE(first.waitForStarted(10000));
    // A started process has not necessarily got as far as its log. Without this wait the second
    // start could overtake the first.
    ASSERT_TRUE(home.waitForLog("starting")) << home.logText().constData();

    QProcess second;
    second.setProcessEnvironment(home.env);
    second.start(kBinary, kHeadlessSim);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    // processId() is 0 once a process has ended, so the first must still be running here.
    EXPECT_TRUE(said.contains(QStringLiteral("already running for this user (process %1)").arg(first.processId()))) << said.toStdString();
    EXPECT_TRUE(home.waitForLog("Vigilon was started again (headless)")) << home.logText().constData();
    // Both processes have the same log path, so a count of one shows that the second added no
    // start line.
    EXPECT_EQ(home.logText().count("starting ("), 1) << home.logText().constData();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstance, LockOfAKilledMonitorIsTakenOver)
{
    if (!QFileInfo::exists(kBinary))
        GTEST_SKIP() << "vigilon is not built";
    Home home;
    QProcess first;
    first.setProcessEnvironment(home.env);
    first.start(kBinary, kHeadlessSim);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(home.waitForLog("starting")) << home.logText().constData();
    first.kill(); // SIGKILL: the lock file and the socket stay behind
    ASSERT_TRUE(first.waitForFinished(10000));
    // Makes sure that a lock really was left behind; otherwise the takeover would not be tested.
    ASSERT_FALSE(QDir(home.dir.path()).entryList({QStringLiteral("vigilon-*.lock")}).isEmpty());

    QProcess next;
    next.setProcessEnvironment(home.env);
    next.start(kBinary, kHeadlessSim);
    ASSERT_TRUE(next.waitForStarted(10000));
    // Up and running: its first runs have set the status.
    auto secondRunStatus = [&home] {
        const QByteArray text = home.logText();
        // Both runs append to one log. Searching from the last start line keeps a status of the
        // killed run from counting.
        const qsizetype second = text.lastIndexOf("starting (");
        return text.count("starting (") == 2 && text.indexOf("Status: ", second) > 0;
    };
    for (int k = 0; k < 400 && !secondRunStatus(); ++k)
        QThread::msleep(50);
    EXPECT_TRUE(secondRunStatus()) << home.logText().constData();
    // A start that had handed over would have exited by now.
    EXPECT_EQ(next.state(), QProcess::Running);
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(20000));
    EXPECT_EQ(next.exitCode(), 0);
}

// Only a process holding the lock counts as running: what a power loss, a crash or another host
// left in the file is taken over, and the file then names us.
TEST(SingleInstance, LockFileWithoutALiveHolderIsTakenOver)
{
    const QByteArray cases[] = {
        "",                                  // a power loss right after creating it
        "garbage\n\x01\xff",                // anything else
        "0\n",                               // process 0
        "999999\nanother-host\nvigilon\n",   // a process of another host name
        QByteArray::number(qint64(::getppid())) + "\n\nvigilon\n", // a live process not holding it
    };
    for (const QByteArray &content : cases) {
        QTemporaryDir folder;
        const QString path = SingleInstance::lockPath(folder.path());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        SingleInstance first(folder.path());
        QString error;
        EXPECT_EQ(first.claim(&error), SingleInstance::Claim::First) << content.toStdString() << " " << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().trimmed().toLongLong(), qint64(::getpid())) << content.toStdString();

        // While held, another claim finds it running; after the release it is free again.
        SingleInstance second(folder.path());
        EXPECT_EQ(second.claim(&error), SingleInstance::Claim::Running) << content.toStdString();
        first.release();
        SingleInstance third(folder.path());
        EXPECT_EQ(third.claim(&error), SingleInstance::Claim::First) << content.toStdString();
        QFile::remove(path);
    }
}

} // namespace
