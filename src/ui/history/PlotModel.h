// The numbers of the history plot, without drawing: the axis ranges and tick spacing of a period,
// zooming in to a dragged rectangle and out again to "now", the selection rectangle while the
// mouse is dragged, the left padding the y labels need, and the thinning of long series to what
// a plot of a given width can show.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace plot {

struct Ranges {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0; // the extremes found (after widening)
    double majorX = 1, majorY = 1;                 // tick spacing
    double xLocation = 0, xLength = 0;             // the shown x range
    double yLocation = 0, yLength = 0;             // the shown y range
};

// The next power of ten at or above v; 1 when v is not above 0.
double powerOfTenAtOrAbove(double v);

// A period's plot: values in order (read as single precision), the seconds from the first entry
// to the end of the period. A status series (every value 0 or 1) is widened to -0.01 … 1.01.
Ranges rangesForPeriod(const std::vector<float> &values, double secondsToEnd);

// Back out after zooming: the extremes again without the status widening, x ending at now
// (seconds from the first entry), with the major intervals of the last period's plot.
Ranges rangesForZoomOut(const std::vector<float> &values, double secondsToNow, double majorX, double majorY);

// Zooming in: exactly the rectangle between two points in data coordinates.
Ranges rangesForZoomIn(QPointF a, QPointF b, const Ranges &current);

// Points of the plot area left free for the y labels: 35 + 9 per digit of the integer part of
// the y maximum beyond the first.
int leftPadding(double yMax);

// The selection rectangle from the drag start to the pointer clamped into the plot area, with its
// anchor corner: 0 when the start is left of (or at) the pointer / below (or at) it, else 1.
struct Selection {
    QPointF start;
    double width = 0, height = 0; // signed: clamped pointer minus start
    int anchorX = 0, anchorY = 0;
};
Selection selection(QPointF start, QPointF pointer, const QRectF &plotArea);

// At most two points per pixel column of a plot `columns` wide over [x0, x1]: each column keeps
// its lowest and its highest value, in time order, so no peak is lost. Shorter series unchanged.
std::vector<QPointF> thin(const std::vector<QPointF> &points, double x0, double x1, int columns);

} // namespace plot
