// The history pane against Qt Charts alone, and the log viewer on a large log. Run on a display
// (bench/plot_frame.sh starts Xvfb).
//   plot_frame plot [N]   N rounds (default 5): a shown chart gets 100,000 values over seven days
//                         from the history database and the time to its next painted frame is
//                         taken, once through the history pane's plot() (the store's fetch
//                         included) and once as a bare QChartView with a QLineSeries of the same
//                         points, read by one plain SQL query of the same file, at the same size;
//                         medians and their ratio
//   plot_frame log        the log viewer reads the log of the support folder (make it first:
//                         25 MiB of Vigilon's own lines): time until it shows, and the peak
//                         resident memory over the process before it
#include "core/Defaults.h"
#include "history/CheckKinds.h"
#include "history/HistoryStore.h"
#include "support/Loop.h"
#include "support/Environment.h"
#include "support/Settings.h"
#include "ui/history/HistoryPane.h"
#include "ui/history/LogViewer.h"
#include "ui/window/SettingsBinder.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kPoints = 100000;
constexpr QSize kSize(700, 420);

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Counts paint events anywhere in the application.
class Paints : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Runs work, then the event loop until something was painted; milliseconds in all.
double toFrame(Paints &paints, const std::function<void()> &work)
{
    QApplication::processEvents();
    const int before = paints.count;
    QElapsedTimer clock;
    clock.start();
    work();
    while (paints.count == before)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents(); // the rest of the frame
    return double(clock.nsecsElapsed()) / 1e6;
}

// Seven days of a slowly varying temperature with noise, oldest first.
std::vector<HistoryPane::Entry> week(qint64 endMs)
{
    std::vector<HistoryPane::Entry> entries(kPoints);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 1.5f);
    const qint64 step = 7LL * 86400 * 1000 / kPoints;
    for (int i = 0; i < kPoints; ++i)
        entries[i] = {endMs - qint64(kPoints - i) * step, 35.0f + 8.0f * std::sin(float(i) / 3000.0f) + noise(random)};
    return entries;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int plotRounds(int rounds)
{
    Paints paints;
    qApp->installEventFilter(&paints);
    setDefaultInt(QStringLiteral("plotCheck"), 5);
    setDefaultArray(QStringLiteral("5_names"), {QStringLiteral("sda: Temperature_Celsius")});
    setDefaultString(QStringLiteral("plotValueString"), QStringLiteral("sda: Temperature_Celsius"));
    setDefaultInt(QStringLiteral("plotDuration"), 7);
    setDefaultInt(QStringLiteral("plotEnd"), 0);
    // The week goes into the history database, as the checks would have written it.
    const QString name = QStringLiteral("sda: Temperature_Celsius");
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch();
    HistoryStore *store = HistoryStore::shared();
    if (!store) {
        std::fprintf(stderr, "plot_frame: no history store\n");
        return 1;
    }
    {
        const std::vector<HistoryPane::Entry> data = week(endMs);
        tq::ScopedVirtualLoop loop(QDateTime::fromMSecsSinceEpoch(data.front().timeMs, Qt::UTC));
        for (const HistoryPane::Entry &e : data) {
            loop->advance(double(e.timeMs - loop->now().toMSecsSinceEpoch()) / 1000);
            store->addEntry(kCheckSMARTAttribute, name, e.value);
        }
        store->saveAction();
    }
    const auto fetch = [store](int kind, const QString &n, const QDateTime &from, const QDateTime &to) {
        std::vector<HistoryPane::Entry> out;
        for (const HistoryEntry &e : store->fetchEntries(kind, n, from, to))
            out.push_back({e.timeMs, e.value});
        return out;
    };
    // The reference reads the same rows with one query of its own.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(store->databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto plainFetch = [db, &name](qint64 from, qint64 to) {
        QList<QPointF> points;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT time, value FROM entry WHERE kind = ?1 AND name = ?2 AND time BETWEEN ?3 AND ?4 ORDER BY time",
                           -1, &s, nullptr);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_int(s, 1, kCheckSMARTAttribute);
        sqlite3_bind_text(s, 2, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, from);
        sqlite3_bind_int64(s, 4, to);
        while (sqlite3_step(s) == SQLITE_ROW)
            points.append(QPointF(double(sqlite3_column_int64(s, 0)), sqlite3_column_double(s, 1)));
        sqlite3_finalize(s);
        return points;
    };

    std::vector<double> ours, bare;
    for (int r = 0; r < rounds; ++r) {
        {
            bool withData = false;
            SettingsBinder binder;
            HistoryPane pane(&binder, [&](int kind, const QString &n, const QDateTime &from, const QDateTime &to) {
                return withData ? fetch(kind, n, from, to) : std::vector<HistoryPane::Entry>();
            });
            pane.resize(kSize.width(), kSize.height() + 200);
            pane.show();
            pane.refresh();
            toFrame(paints, [] {});
            ours.push_back(toFrame(paints, [&] {
                withData = true;
                pane.plot();
            }));
        }
        {
            QChartView view;
            view.setRenderHint(QPainter::Antialiasing);
            view.resize(kSize);
            view.show();
            toFrame(paints, [] {});
            bare.push_back(toFrame(paints, [&] {
                auto *series = new QLineSeries;
                series->replace(plainFetch(endMs - 8LL * 86400 * 1000, QDateTime::currentMSecsSinceEpoch()));
                QChart *chart = view.chart();
                chart->addSeries(series);
                auto *x = new QDateTimeAxis;
                auto *y = new QValueAxis;
                chart->addAxis(x, Qt::AlignBottom);
                chart->addAxis(y, Qt::AlignLeft);
                series->attachAxis(x);
                series->attachAxis(y);
            }));
        }
    }
    std::printf("plot of %d values to the next painted frame, median of %d rounds:\n", kPoints, rounds);
    std::printf("  history pane plot(): %.1f ms (each: ", median(ours));
    for (double v : ours)
        std::printf("%.1f ", v);
    std::printf(")\n  bare QChartView:     %.1f ms (each: ", median(bare));
    for (double v : bare)
        std::printf("%.1f ", v);
    std::printf(")\n  ratio: %.2f\n", median(ours) / median(bare));
    sqlite3_close(db);
    return 0;
}

int logViewer()
{
    const QString path = LogViewer::logFilePath();
    const qint64 size = QFileInfo(path).size();
    if (size <= 0) {
        std::fprintf(stderr, "plot_frame: no log at %s\n", qPrintable(path));
        return 1;
    }
    LogViewer viewer;
    viewer.resize(kSize);
    viewer.show();
    QApplication::processEvents();
    const long before = statusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    viewer.reload([&shown] { shown = true; });
    while (!shown)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const long peak = statusKiB("VmHWM:");
    std::printf("log viewer on %.1f MiB: shown after %.0f ms; resident before %ld KiB, peak %ld KiB: %.1f MiB more, %.2f x the file\n",
                double(size) / 1048576.0, ms, before, peak, double(peak - before) / 1024.0, double(peak - before) * 1024.0 / double(size));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("prefs.plist"))));
    registerDefaults();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("plot");
    if (mode == QLatin1String("log"))
        return logViewer();
    return plotRounds(argc > 2 ? std::max(1, atoi(argv[2])) : 5);
}
