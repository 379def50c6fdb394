// The history plot with long series: thinning 100,000 points to the columns of a plot, and the
// ranges of a period.
#include "ui/history/PlotModel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Feeds the plot functions a made-up series: points 6 apart in x, a sine between 27 and 43, and 20
// added at every 997th point, so that thinning meets narrow spikes. The series is built before the
// timed loop.
static std::vector<QPointF> series(int n)
{
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        points.emplace_back(i * 6.0, 35 + 8 * std::sin(i / 50.0) + (i % 997 == 0 ? 20 : 0));
    return points;
}

static void BM_ThinToPlotWidth(benchmark::State &state)
{
    const auto points = series(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(plot::thin(points, 0, points.back().x(), 640));
    // Reports points per second, which makes the three sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ThinToPlotWidth)->Arg(10000)->Arg(100000)->Arg(1000000);

static void BM_RangesForPeriod(benchmark::State &state)
{
    // Only the y values are passed on, copied before timing starts.
    std::vector<float> values;
    for (const QPointF &p : series(int(state.range(0))))
        values.push_back(float(p.y()));
    for (auto _ : state)
        benchmark::DoNotOptimize(plot::rangesForPeriod(values, 604800));
}
BENCHMARK(BM_RangesForPeriod)->Arg(100000);
