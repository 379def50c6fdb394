// The history pane's chart (ui/history/PlotSurface.h), in a library of its own so that Qt Charts
// is loaded only when a plot is shown.
#include "ui/history/PlotSurface.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The chart with drag-to-zoom. Positions are kept in the chart's scene coordinates; the data
// under them comes from the chart.
class PlotView final : public QChartView, public PlotSurface {
public:
    PlotView(QWidget *parent, const PlotSurfaceHooks &hooks) : QChartView(parent), zoomOut_(hooks.zoomOut)
    {
        setRenderHint(QPainter::Antialiasing);
        setRubberBand(QChartView::NoRubberBand);
        setAccessibleName(hooks.accessibleName);
        setFocusPolicy(Qt::StrongFocus);
    }

    QWidget *widget() override { return this; }
    const plot::Ranges &ranges() const override { return ranges_; }
    void setRanges(const plot::Ranges &ranges) override
    {
        ranges_ = ranges;
        apply();
    }
    void setData(const QDateTime &reference, std::vector<QPointF> points, const plot::Ranges &ranges) override
    {
        reference_ = reference;
        points_ = std::move(points);
        ranges_ = ranges;
        auto *chart = new QChart;
        chart->setTheme(QChart::ChartThemeDark);
        chart->legend()->hide();
        chart->setBackgroundRoundness(0);
        const int left = plot::leftPadding(ranges_.yMax);
        chart->setMargins(QMargins(left - 35, 30 - 20, 30 - 20, 30 - 20)); // the axes draw their own labels
        line = new QLineSeries;
        line->setName(QStringLiteral("Data Source Plot"));
        line->setPen(QPen(Qt::white, 2.5));
        dots = new QScatterSeries;
        dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        dots->setMarkerSize(4);
        dots->setColor(Qt::gray);
        dots->setBorderColor(Qt::blue);
        chart->addSeries(line);
        chart->addSeries(dots);
        x = new QCategoryAxis;
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        y = new QValueAxis;
        y->setLabelFormat(QStringLiteral("%g"));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (QAbstractSeries *s : chart->series()) {
            s->attachAxis(x);
            s->attachAxis(y);
        }
        QChart *old = this->chart();
        setChart(chart);
        delete old;
        apply();
    }

private:
    plot::Ranges ranges_;
    QDateTime reference_;
    std::vector<QPointF> points_; // seconds since reference_, value
    QLineSeries *line = nullptr;
    QScatterSeries *dots = nullptr;
    QValueAxis *y = nullptr;
    QCategoryAxis *x = nullptr; // milliseconds since the epoch, labelled with dates

    // Labels at whole days (or whole hours in a range shorter than two days), as many as fit side
    // by side without being cut; each a date in the locale's short style (with the time for hours).
    void labelX()
    {
        for (const QString &label : x->categoriesLabels())
            x->remove(label);
        const double from = x->min(), to = x->max();
        const QFontMetrics metrics(x->labelsFont());
        auto fit = [this, &metrics](bool withTime) {
            const QDateTime sample(QDate(2026, 12, 28), QTime(23, 59));
            const QString text = withTime ? QLocale().toString(sample, QLocale::ShortFormat) : QLocale().toString(sample.date(), QLocale::ShortFormat);
            return qMax(2, int(chart()->plotArea().width() / (metrics.horizontalAdvance(text) + 24)) + 1);
        };
        static constexpr qint64 kSteps[] = {3600, 2 * 3600, 3 * 3600, 6 * 3600, 12 * 3600, 86400, 2 * 86400, 7 * 86400, 14 * 86400,
                                            28 * 86400, 91 * 86400, 182 * 86400, 364 * 86400, 3640 * 86400};
        const double span = (to - from) / 1000;
        qint64 step = kSteps[std::size(kSteps) - 1];
        for (qint64 candidate : kSteps)
            if (span / double(candidate) + 1 <= fit(candidate < 86400) && (candidate >= 86400 || span < 2 * 86400)) {
                step = candidate;
                break;
            }
        const bool days = step >= 86400;
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(from)));
        QDateTime t = days ? first.date().startOfDay() : QDateTime(first.date(), QTime(first.time().hour() / int(step / 3600) * int(step / 3600), 0));
        while (double(t.toMSecsSinceEpoch()) < from)
            t = days ? t.addDays(step / 86400) : t.addSecs(step);
        // A label centred on a tick near the right end would be cut by the chart's edge.
        const double msPerPixel = (to - from) / qMax(1.0, chart()->plotArea().width());
        for (int n = 0; double(t.toMSecsSinceEpoch()) <= to && n < 64; ++n) {
            const QString label = days ? QLocale().toString(t.date(), QLocale::ShortFormat) : QLocale().toString(t, QLocale::ShortFormat);
            const double overhang = metrics.horizontalAdvance(label) / 2.0 - 8;
            if (to - double(t.toMSecsSinceEpoch()) < overhang * msPerPixel)
                break;
            x->append(label, double(t.toMSecsSinceEpoch()));
            t = days ? t.addDays(step / 86400) : t.addSecs(step);
        }
    }
    // Value labels with as many decimals as the tick interval needs.
    void labelY(double interval)
    {
        // Numbers of more than seven digits in exponent form, so that labels stay narrow.
        if (std::max(std::abs(y->min()), std::abs(y->max())) >= 1e7) {
            y->setLabelFormat(QStringLiteral("%.3g"));
            return;
        }
        const int decimals = interval > 0 ? std::clamp(int(-std::floor(std::log10(interval))), 0, 6) : 0;
        y->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    }

    void apply()
    {
        if (!x || !y)
            return;
        setAxisRanges();
        // The date axis has no minor ticks: whole days are labelled instead of the major interval,
        // which is seldom a whole number of days.
        labelX();
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(ranges_.yLocation);
        double interval = ranges_.majorY > 0 ? ranges_.majorY : 1;
        while (ranges_.yLength / interval > 20)
            interval *= 10;
        y->setTickInterval(interval);
        y->setMinorTickCount(9);
        labelY(interval);
        refill();
    }

    // The series holds what the plot can show: every low and high of each pixel column.
    void refill()
    {
        if (!line)
            return;
        const int columns = qMax(100, int(chart()->plotArea().width()));
        const std::vector<QPointF> shown = plot::thin(points_, ranges_.xLocation, ranges_.xLocation + ranges_.xLength, columns);
        QList<QPointF> data;
        data.reserve(qsizetype(shown.size()));
        const double base = double(reference_.toMSecsSinceEpoch());
        for (const QPointF &p : shown)
            data.append(QPointF(base + p.x() * 1000, p.y()));
        line->replace(data);
        // The points are marked while they stand apart; dense, the marks would hide the line.
        dots->replace(double(shown.size()) * 8 <= chart()->plotArea().width() ? data : QList<QPointF>());
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || selection_)
            return;
        start_ = mapToScene(event->position().toPoint());
        if (chart()->plotArea().contains(start_)) {
            selection_ = new QGraphicsRectItem;
            selection_->setPen(QPen(Qt::darkGray, 1));
            selection_->setBrush(QColor::fromRgbF(0, 0, 1, 0.2f));
            selection_->setZValue(100);
            scene()->addItem(selection_);
            selection_->setRect(QRectF(start_, QSizeF(0, 0)));
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!selection_)
            return;
        const plot::Selection s = plot::selection(start_, mapToScene(event->position().toPoint()), chart()->plotArea());
        selection_->setRect(QRectF(s.start, QSizeF(s.width, s.height)).normalized());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!selection_)
            return;
        const plot::Selection s = plot::selection(start_, mapToScene(event->position().toPoint()), chart()->plotArea());
        const QPointF end = s.start + QPointF(s.width, s.height);
        remove();
        if (end != start_ && line) {
            ranges_ = plot::rangesForZoomIn(toSeconds(chart()->mapToValue(start_, line)), toSeconds(chart()->mapToValue(end, line)), ranges_);
            applyZoomed();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        remove();
        if (chart()->plotArea().contains(mapToScene(event->position().toPoint())))
            if (zoomOut_)
                zoomOut_();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        apply();
    }

private:
    void setAxisRanges()
    {
        const qint64 base = reference_.toMSecsSinceEpoch();
        x->setRange(double(base) + ranges_.xLocation * 1000, double(base) + (ranges_.xLocation + ranges_.xLength) * 1000);
        y->setRange(ranges_.yLocation, ranges_.yLocation + ranges_.yLength);
    }
    QPointF toSeconds(QPointF value) const { return {(value.x() - double(reference_.toMSecsSinceEpoch())) / 1000, value.y()}; }
    void applyZoomed()
    {
        setAxisRanges();
        // Automatic labelling inside the zoomed rectangle: round values about five apart.
        const double span = ranges_.yLength > 0 ? ranges_.yLength : 1;
        const double magnitude = std::pow(10, std::floor(std::log10(span / 5)));
        double interval = magnitude;
        for (double f : {2.0, 5.0, 10.0})
            if (span / interval > 7)
                interval = magnitude * f;
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(std::ceil(ranges_.yLocation / interval) * interval);
        y->setTickInterval(interval);
        y->setMinorTickCount(4);
        labelY(interval);
        labelX();
        refill();
    }
    void remove()
    {
        delete selection_;
        selection_ = nullptr;
    }

    std::function<void()> zoomOut_;
    QGraphicsRectItem *selection_ = nullptr;
    QPointF start_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) PlotSurface *vigilon_make_plot_surface(QWidget *parent, const PlotSurfaceHooks &hooks)
{
    return new PlotView(parent, hooks);
}
