// The export after check runs: one file per turn of the loop however many checks ended in it, a
// folder that goes bad logged once (not at every run) while the runs go on, and its recovery.
#include "core/Defaults.h"
#include "core/Vigilon.h"
#include "export/MetricsExporter.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class MetricsExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("settings.plist"))));
        registerDefaults();
        tq::setSystemLogSink([this](tq::SystemLogType, const QString &text) {
            std::lock_guard guard(lock);
            if (text.contains(QStringLiteral("Metrics export")) || text.contains(QStringLiteral("Metrics endpoint")))
                lines.append(text);
        });
        controller = std::make_unique<Vigilon>([] { return std::vector<std::unique_ptr<Check>>(); }, nullptr);
    }
    void TearDown() override
    {
        exporter.reset();
        controller.reset();
        loop->settle(5);
        tq::setSystemLogSink(nullptr);
        tq::SettingsStore::resetShared();
    }
    // Some checks end their runs in the same turn of the loop.
    void runsEnd(int count)
    {
        for (int i = 0; i < count; ++i)
            tq::NotificationCenter::defaultCenter().post(kCheckPerformedNotification);
        ASSERT_TRUE(loop->settle(5));
    }
    QStringList logged()
    {
        std::lock_guard guard(lock);
        return lines;
    }

    tq::ScopedVirtualLoop loop;
    QTemporaryDir dir;
    std::mutex lock;
    QStringList lines;
    std::unique_ptr<Vigilon> controller;
    std::unique_ptr<metrics::MetricsExporter> exporter;
};

} // namespace

TEST_F(MetricsExporterTest, BadFolderIsLoggedOnceAndRecovers)
{
    const QString folder = dir.filePath(QStringLiteral("textfile"));
    setDefaultString(metrics::kTextfileFolderKey, folder);
    exporter = std::make_unique<metrics::MetricsExporter>(*controller);
    runsEnd(3);
    runsEnd(1);
    ASSERT_EQ(logged().size(), 1) << logged().join(u'\n').toStdString();
    EXPECT_TRUE(logged().first().contains(QStringLiteral("does not exist"))) << logged().first().toStdString();
    EXPECT_FALSE(exporter->lastWriteError().isEmpty());
    EXPECT_FALSE(exporter->text().isEmpty()); // the endpoint still has its text

    ASSERT_TRUE(QDir().mkpath(folder));
    runsEnd(1);
    ASSERT_EQ(logged().size(), 2);
    EXPECT_TRUE(logged().last().contains(QStringLiteral("is written again")));
    QFile file(folder + QStringLiteral("/vigilon.prom"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), exporter->text());
}

TEST_F(MetricsExporterTest, NoFolderNoFile)
{
    exporter = std::make_unique<metrics::MetricsExporter>(*controller);
    runsEnd(2);
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_TRUE(exporter->lastWriteError().isEmpty());
    EXPECT_TRUE(exporter->text().contains("vigilon_build_info"));
}

// A port in use: logged once with the reason, tried again every minute without a new line, and
// taken once it is free; the export goes on meanwhile.
TEST_F(MetricsExporterTest, PortInUseIsTriedAgain)
{
    auto taken = std::make_unique<QTcpServer>();
    ASSERT_TRUE(taken->listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken->serverPort();
    exporter = std::make_unique<metrics::MetricsExporter>(*controller);
    EXPECT_FALSE(exporter->startEndpoint({QStringLiteral("127.0.0.1"), port}));
    EXPECT_EQ(exporter->endpointPort(), 0);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port))) << logged().first().toStdString();
    EXPECT_TRUE(logged().first().contains(QStringLiteral("in use"), Qt::CaseInsensitive));

    loop->advance(61);
    ASSERT_TRUE(loop->settle(5));
    EXPECT_EQ(logged().size(), 1);
    runsEnd(1);
    EXPECT_TRUE(exporter->text().contains("vigilon_build_info"));

    taken.reset();
    loop->advance(61);
    ASSERT_TRUE(loop->settle(5));
    ASSERT_EQ(logged().size(), 2);
    EXPECT_TRUE(logged().last().contains(QStringLiteral("listening on http://127.0.0.1:%1/metrics now").arg(port)));
    EXPECT_EQ(exporter->endpointPort(), port);
}
