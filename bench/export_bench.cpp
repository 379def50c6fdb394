// What the metrics export costs per check run on a machine with eight disks (four SATA drives
// with full attribute tables, four NVMe drives with their health logs, each read from a real
// smartctl output of the corpus), plus two RAID sets, four volumes and the four checks: making
// the text, and making it and writing it atomically (temporary file, fsync, rename, fsync of the
// folder) into a folder. The counter "bytes" is the size of the file written per run.
#include "core/CheckRegistry.h"
#include "checks/Risk.h"
#include "checks/parsers/DriveReading.h"
#include "export/Metrics.h"
#include "export/Textfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

readings::DiskFacts diskFrom(const char *sample, int index)
{
    QFile file(QStringLiteral(VIGILON_CORPUS "/") + QString::fromLatin1(sample));
    file.open(QIODevice::ReadOnly);
    const parsers::DriveReading drive = parsers::parseDriveReading(QString::fromUtf8(file.readAll()));
    readings::DiskFacts facts;
    facts.device = QStringLiteral("/dev/sd%1").arg(QChar(u'a' + index));
    facts.name = QStringLiteral("Disk %1").arg(index);
    facts.model = drive.model;
    facts.serial = drive.serial;
    facts.smartStatus = drive.healthPassed == false ? 1 : 3;
    facts.exitStatus = 0;
    for (const parsers::AtaAttributeRow &row : drive.attributes)
        facts.attributes.append(
            {row.id, row.name, row.value, row.worst, row.threshold, row.raw, row.whenFailed == parsers::AtaAttributeRow::Failed::Now});
    for (const parsers::NvmeField &field : drive.nvmeFields)
        facts.nvmeFields.append({field.name, field.value});
    facts.powerOnHours = drive.powerOnHours;
    facts.selftestVerdict = drive.selftestVerdict;
    facts.selftestPowerOnHours = drive.selftestPowerOnHours;
    facts.counters = drive.counters;
    facts.baselines = drive.counters;
    const risk::Assessment a = risk::assess(risk::inputsFrom(drive, *facts.smartStatus, 0));
    facts.riskBand = int(a.band);
    facts.riskReasons = a.reasons;
    return facts;
}

const metrics::Input &eightDisks()
{
    static const metrics::Input input = [] {
        metrics::Input in;
        in.version = QStringLiteral("1.0");
        in.started = QDateTime::currentDateTimeUtc();
        const char *samples[] = {
            "ata_a/lhw_hgst_hus726040ale614_healthy_7.5.txt",
            "ata_a/pysmart_wdc_wuh721816ale6l4_helium_hdd_windows_smartctl7.3.txt",
            "ata_a/lhw_toshiba_mg06aca10te_PASSED_raw_read_error_rate_Past_7.1.txt",
            "ata_a/pysmart_seagate_st2000nm000a_hdd_sat_smartctl6.4.txt",
            "nvme_a/lhw_samsung_pm9a3_healthy_with_selftest_log_7.5.txt",
            "nvme_a/pysmart_wd_sn850_wds200t1x0e_smartctl7.4.txt",
            "nvme_a/lhw_dell_intel_p5520_healthy_with_selftest_log_7.4.txt",
            "nvme_a/pysmart_samsung_970evoplus_smartctl7.2_pve.txt",
        };
        int index = 0;
        for (const char *sample : samples) {
            readings::DiskFacts disk = diskFrom(sample, index++);
            in.board.ioErrors.insert(disk.device, 0);
            in.board.disks.insert(disk.device, disk);
        }
        in.board.ioErrorsRead = true;
        in.board.raidSets = QList<readings::RaidSet>{{"md0", "online", {"sda1", "sdb1"}, {}}, {"md1", "online", {"sdc1", "sdd1"}, {}}};
        in.board.volumes = QList<readings::Volume>{{"/", "root", 4e10, 1e11}, {"/home", "home", 3e11, 1e12},
                                                    {"/srv", "srv", 1e12, 4e12}, {"/var", "var", 1e10, 5e10}};
        for (const QString &check : registeredCheckNames())
            in.checks.append({check, 3, QDateTime::currentDateTimeUtc(), 0.25});
        return in;
    }();
    return input;
}

void BM_ExportRender(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = metrics::render(metrics::collect(eightDisks()));
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportRender)->Unit(benchmark::kMicrosecond);

void BM_ExportRenderAndWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = metrics::render(metrics::collect(eightDisks()));
        if (!metrics::writeAtomically(dir.path(), text).ok) {
            state.SkipWithError("the file could not be written");
            return;
        }
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportRenderAndWrite)->Unit(benchmark::kMicrosecond);

} // namespace
