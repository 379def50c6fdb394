// tq_log_level at level Notice with the log file enabled, against appending the same formatted
// line to a file with write(2), in the same run.
#include "support/Log.h"
#include "support/Settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Times one log line in three ways that share a temporary folder, each with its own file in it.
// The logger does everything itself, the second benchmark formats the line and calls write, and
// the third only writes a finished line, so the gap between the last two is the price of
// formatting.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The static initialiser sets up logging once, however often the library calls this function.
// XDG_CONFIG_HOME is changed before the first tq call, so that what looks up the configuration
// folder afterwards finds the temporary one.
void BM_LogLevelNotice(benchmark::State &state)
{
    static bool enabled = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch().filePath(QStringLiteral("config"))));
        QDir().mkpath(scratch().filePath(QStringLiteral("config")));
        tq::setSystemLogSink(nullptr);
        return tq_log_enablecapturetofile(scratch().filePath(QStringLiteral("bench.log")), 0, kLogNotice);
    }();
    if (!enabled) {
        state.SkipWithError("log file could not be enabled");
        return;
    }
    int k = 0;
    for (auto _ : state)
        tq_log_level(kLogNotice, "S.M.A.R.T. check of disk%i (%@) O.K., %i attributes saved", k++ % 8, QStringLiteral("Macintosh HD"), 42);
}
BENCHMARK(BM_LogLevelNotice);

void BM_RawAppendWrite(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(scratch().filePath(QStringLiteral("raw.log")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int k = 0;
    for (auto _ : state) {
        // Formatting and the conversion to UTF-8 are inside the loop on purpose, as the logger has
        // to do both for each line too.
        const QByteArray line = makeString("Dec 04 1:05 PM  Vigilon[512] <Notice>: S.M.A.R.T. check of disk%i (%@) O.K., %i attributes saved\n",
                                           k++ % 8, QStringLiteral("Macintosh HD"), 42).toUtf8();
        benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
    }
    ::close(fd);
}
BENCHMARK(BM_RawAppendWrite);

void BM_RawAppendWritePreformatted(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(scratch().filePath(QStringLiteral("raw2.log")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const QByteArray line = "Dec 04 1:05 PM  Vigilon[512] <Notice>: S.M.A.R.T. check of disk3 (Macintosh HD) O.K., 42 attributes saved\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
    ::close(fd);
}
BENCHMARK(BM_RawAppendWritePreformatted);

} // namespace
