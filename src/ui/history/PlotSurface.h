// The chart of the history pane. It is drawn with Qt Charts, which with its OpenGL libraries
// takes over a megabyte of a process; the chart therefore lives in a library of its own
// (vigilon-plot, src/plot) that is loaded at the first plot, so that a tray application whose
// window never shows a plot never maps them.
#pragma once

#include "ui/history/PlotModel.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

class PlotSurface {
public:
    virtual ~PlotSurface() = default;
    // The chart's widget; deleting it deletes the surface.
    virtual QWidget *widget() = 0;
    // New values: seconds since reference and value, oldest first, shown in ranges.
    virtual void setData(const QDateTime &reference, std::vector<QPointF> points, const plot::Ranges &ranges) = 0;
    // The same values in other ranges (zoomed out).
    virtual void setRanges(const plot::Ranges &ranges) = 0;
    virtual const plot::Ranges &ranges() const = 0;
};

struct PlotSurfaceHooks {
    QString accessibleName;
    std::function<void()> zoomOut; // a double click in the plot area
};

// The library's one entry point, by this name.
using MakePlotSurface = PlotSurface *(*)(QWidget *parent, const PlotSurfaceHooks &hooks);
inline constexpr const char *kMakePlotSurfaceSymbol = "vigilon_make_plot_surface";

// Loads the library at the first call (beside the program, in <prefix>/libexec/vigilon, or in
// the build tree) and makes a surface; nullptr when the library cannot be loaded, with the
// reason in *error.
PlotSurface *makePlotSurface(QWidget *parent, const PlotSurfaceHooks &hooks, QString *error);
