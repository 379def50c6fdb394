/*
 * Computes axis ranges, tick spacing, selection geometry and reduced point lists in functions that
 * share no state. A period's plot and a zoomed-out one both take the extremes of the values and
 * pass through placeRanges, which aligns them to whole ticks; zooming in bypasses that alignment
 * and shows the dragged rectangle exactly.
 */
#include "ui/history/PlotModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace plot {

double powerOfTenAtOrAbove(double v)
{
    // The negated test also catches NaN. The result is above 0, so placeRanges can divide by it;
    // 720 gives 1000.
    if (!(v > 0) || !std::isfinite(v))
        return 1;
    return std::pow(10.0, std::ceil(std::log10(v)));
}

namespace {

// The extremes, starting from the largest single-precision number and the smallest positive
// normal one: a series of negative values therefore still reaches up to about 0.
void extremes(const std::vector<float> &values, double *yMin, double *yMax)
{
    float lo = FLT_MAX, hi = FLT_MIN;
    for (float v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    *yMin = lo;
    *yMax = hi;
}

// The tolerance lets the FLT_MIN that extremes returns for an all-zero series count as 0.
bool near01(double v) { return std::abs(v) < 1e-6 || std::abs(v - 1) < 1e-6; }

// The starts are rounded down first, because the lengths are measured from them. With xMax 3600
// the spacing is 1000 and xLength 4000; a status series with majorY 1 runs from -1 over a length
// of 3.
void placeRanges(Ranges &r)
{
    r.xMin = std::floor(r.xMin / r.majorX) * r.majorX;
    r.yMin = std::floor(r.yMin / r.majorY) * r.majorY;
    r.xLocation = r.xMin;
    r.xLength = std::ceil((r.xMax - r.xMin) / r.majorX) * r.majorX;
    r.yLocation = r.yMin;
    r.yLength = std::ceil((r.yMax - r.yMin) / r.majorY) * r.majorY;
}

} // namespace

Ranges rangesForPeriod(const std::vector<float> &values, double secondsToEnd)
{
    Ranges r;
    extremes(values, &r.yMin, &r.yMax);
    r.xMin = 0;
    r.xMax = secondsToEnd;
    if (near01(r.yMin) && near01(r.yMax)) {
        r.yMin = -0.01;
        r.yMax = 1.01;
    }
    r.majorX = powerOfTenAtOrAbove(r.xMax / 5);
    r.majorY = powerOfTenAtOrAbove((r.yMax - r.yMin) / 10);
    placeRanges(r);
    return r;
}

Ranges rangesForZoomOut(const std::vector<float> &values, double secondsToNow, double majorX, double majorY)
{
    Ranges r;
    extremes(values, &r.yMin, &r.yMax);
    r.xMin = 0;
    r.xMax = secondsToNow;
    r.majorX = majorX;
    r.majorY = majorY;
    placeRanges(r);
    return r;
}

Ranges rangesForZoomIn(QPointF a, QPointF b, const Ranges &current)
{
    Ranges r = current;
    r.xLocation = std::min(a.x(), b.x());
    r.xLength = std::abs(a.x() - b.x());
    r.yLocation = std::min(a.y(), b.y());
    r.yLength = std::abs(a.y() - b.y());
    return r;
}

int leftPadding(double yMax)
{
    const double whole = std::floor(std::abs(yMax));
    int digits = 1;
    // 12345.6 has five digits and gives 71. The limit of 40 ends the loop for infinity, which
    // dividing never lowers.
    for (double v = whole; v >= 10 && digits < 40; v /= 10)
        ++digits;
    return 35 + 9 * (digits - 1);
}

Selection selection(QPointF start, QPointF pointer, const QRectF &plotArea)
{
    // std::clamp needs ordered bounds, which normalized provides.
    const QRectF b = plotArea.normalized();
    const QPointF p(std::clamp(pointer.x(), b.left(), b.right()), std::clamp(pointer.y(), b.top(), b.bottom()));
    Selection s;
    s.start = start;
    s.width = p.x() - start.x();
    s.height = p.y() - start.y();
    s.anchorX = start.x() <= p.x() ? 0 : 1;
    s.anchorY = start.y() <= p.y() ? 0 : 1;
    return s;
}

std::vector<QPointF> thin(const std::vector<QPointF> &points, double x0, double x1, int columns)
{
    if (columns <= 0 || points.size() <= size_t(2 * columns) || !(x1 > x0))
        return points;
    std::vector<QPointF> out;
    out.reserve(size_t(2 * columns) + 2);
    const double width = (x1 - x0) / columns;
    size_t i = 0;
    while (i < points.size()) {
        const long column = long(std::floor((points[i].x() - x0) / width));
        size_t lo = i, hi = i, j = i;
        // The points must be in x order, since a column is taken as one unbroken run. The first
        // point matches its own column, so j moves on and the outer loop ends.
        for (; j < points.size() && long(std::floor((points[j].x() - x0) / width)) == column; ++j) {
            if (points[j].y() < points[lo].y())
                lo = j;
            if (points[j].y() > points[hi].y())
                hi = j;
        }
        // A flat column leaves lo and hi equal and yields one point.
        out.push_back(points[std::min(lo, hi)]);
        if (lo != hi)
            out.push_back(points[std::max(lo, hi)]);
        i = j;
    }
    return out;
}

} // namespace plot
