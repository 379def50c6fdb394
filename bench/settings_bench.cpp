// Typed reads are on every hot path (checks, logging, the window's bindings), from the main
// thread and the background pool at once; a write must stay an in-memory update.
#include "support/Settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

namespace {

// One store for all benchmarks, in a folder of its own; never the user's settings.
void useBenchmarkStore()
{
    static std::once_flag once;
    static QTemporaryDir *dir = nullptr;
    std::call_once(once, [] {
        dir = new QTemporaryDir(QDir::tempPath() + "/vigilon-bench-XXXXXX");
        auto store = std::make_unique<tq::SettingsStore>(dir->filePath("com.quorvex.Vigilon.plist"));
        QVariantMap defaults;
        for (int i = 0; i < 300; ++i)
            defaults.insert(QString("registered_%1").arg(i), i);
        defaults.insert("smart_interval", 30);
        store->registerDefaults(defaults);
        for (int i = 0; i < 100; ++i)
            store->setValue(QString("written_%1").arg(i), QString("value %1").arg(i));
        store->setValue("display_option", 3);
        store->synchronize();
        tq::SettingsStore::resetShared(std::move(store));
    });
}

void BM_DefaultIntRegistered(benchmark::State &state)
{
    useBenchmarkStore();
    const QString key = QStringLiteral("smart_interval");
    for (auto _ : state)
        benchmark::DoNotOptimize(defaultInt(key));
}
BENCHMARK(BM_DefaultIntRegistered)->Threads(1)->Threads(2)->UseRealTime();

void BM_DefaultIntWritten(benchmark::State &state)
{
    useBenchmarkStore();
    const QString key = QStringLiteral("display_option");
    for (auto _ : state)
        benchmark::DoNotOptimize(defaultInt(key));
}
BENCHMARK(BM_DefaultIntWritten)->Threads(1)->Threads(2)->UseRealTime();

void BM_SetDefaultString(benchmark::State &state)
{
    useBenchmarkStore();
    const QString key = QStringLiteral("tamsel_asl_lev5_pos0");
    const QString value = QStringLiteral("date: 2026-01-15 10:00:00 +0000 message: S.M.A.R.T. check O.K.");
    for (auto _ : state)
        setDefaultString(key, value);
}
BENCHMARK(BM_SetDefaultString);

} // namespace
