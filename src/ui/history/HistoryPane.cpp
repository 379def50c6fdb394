#include "ui/history/HistoryPane.h"

#include "core/CheckRegistry.h"
#include "history/CheckKinds.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "ui/history/LogViewer.h"
#include "ui/window/SettingsBinder.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCategoryAxis>
#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace tq;

// The chart with drag-to-zoom. Positions are kept in the chart's scene coordinates; the data
// under them comes from the chart.
class PlotView : public QChartView {
public:
    explicit PlotView(HistoryPane *pane) : pane_(pane)
    {
        setRenderHint(QPainter::Antialiasing);
        setRubberBand(QChartView::NoRubberBand);
        setAccessibleName(translated("History plot"));
        setFocusPolicy(Qt::StrongFocus);
    }

    plot::Ranges ranges;
    std::vector<float> values;
    QDateTime reference;
    std::vector<QPointF> points; // seconds since reference, value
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
        y->setTickAnchor(ranges.yLocation);
        double interval = ranges.majorY > 0 ? ranges.majorY : 1;
        while (ranges.yLength / interval > 20)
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
        const std::vector<QPointF> shown = plot::thin(points, ranges.xLocation, ranges.xLocation + ranges.xLength, columns);
        QList<QPointF> data;
        data.reserve(qsizetype(shown.size()));
        const double base = double(reference.toMSecsSinceEpoch());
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
            ranges = plot::rangesForZoomIn(toSeconds(chart()->mapToValue(start_, line)), toSeconds(chart()->mapToValue(end, line)), ranges);
            applyZoomed();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        remove();
        if (chart()->plotArea().contains(mapToScene(event->position().toPoint())))
            pane_->zoomOut();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        apply();
    }

private:
    void setAxisRanges()
    {
        const qint64 base = reference.toMSecsSinceEpoch();
        x->setRange(double(base) + ranges.xLocation * 1000, double(base) + (ranges.xLocation + ranges.xLength) * 1000);
        y->setRange(ranges.yLocation, ranges.yLocation + ranges.yLength);
    }
    QPointF toSeconds(QPointF value) const { return {(value.x() - double(reference.toMSecsSinceEpoch())) / 1000, value.y()}; }
    void applyZoomed()
    {
        setAxisRanges();
        // Automatic labelling inside the zoomed rectangle: round values about five apart.
        const double span = ranges.yLength > 0 ? ranges.yLength : 1;
        const double magnitude = std::pow(10, std::floor(std::log10(span / 5)));
        double interval = magnitude;
        for (double f : {2.0, 5.0, 10.0})
            if (span / interval > 7)
                interval = magnitude * f;
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(std::ceil(ranges.yLocation / interval) * interval);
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

    HistoryPane *pane_;
    QGraphicsRectItem *selection_ = nullptr;
    QPointF start_;
};

HistoryPane::HistoryPane(SettingsBinder *binder, Fetch fetch, QWidget *parent) : QWidget(parent), fetch_(std::move(fetch))
{
    setAccessibleName(translated("History"));
    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    kind_ = new QComboBox;
    kind_->setAccessibleName(translated("Recorded values of"));
    for (const HistoryKindDescription &kind : registeredHistoryKinds())
        kind_->addItem(translated(kind.title), kind.number);
    binder->bindChoice(kind_, QStringLiteral("plotCheck"));
    binder->onStored(QStringLiteral("plotCheck"), [this] {
        plotCheckChanged();
        plot();
    });
    names_ = new QComboBox;
    names_->setObjectName(QStringLiteral("plotItemPopup"));
    names_->setAccessibleName(translated("Value shown"));
    names_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    names_->setMinimumContentsLength(18);
    connect(names_, &QComboBox::activated, this, [this] {
        setDefaultString(QStringLiteral("plotValueString"), names_->currentText());
        plot();
    });
    auto days = [&](const char *name, const QString &key, qint64 lo) {
        auto *field = new QLineEdit;
        field->setAccessibleName(translated(name));
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
        auto *message = SettingsBinder::messageLabel();
        binder->bindInt(field, key, lo, 36500, message);
        binder->onStored(key, [this] { plot(); });
        return std::pair{field, message};
    };
    auto [duration, durationMessage] = days(VG_TR_NOOP("Days shown"), QStringLiteral("plotDuration"), 1);
    auto [end, endMessage] = days(VG_TR_NOOP("Days before today the plot ends"), QStringLiteral("plotEnd"), 0);
    controls->addWidget(kind_);
    controls->addWidget(names_, 1);
    controls->addWidget(new QLabel(translated("Days:")));
    controls->addWidget(duration);
    controls->addWidget(new QLabel(translated("ending")));
    controls->addWidget(end);
    controls->addWidget(new QLabel(translated("days ago")));
    layout->addLayout(controls);
    auto *messages = new QHBoxLayout;
    messages->addWidget(durationMessage);
    messages->addWidget(endMessage);
    layout->addLayout(messages);

    auto *split = new QSplitter(Qt::Vertical);
    auto *chartBox = new QWidget;
    auto *cl = new QVBoxLayout(chartBox);
    cl->setContentsMargins(0, 0, 0, 0);
    view_ = new PlotView(this);
    view_->setMinimumHeight(220);
    empty_ = new QLabel(translated("Nothing recorded for this value in the chosen days."));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    cl->addWidget(view_, 1);
    cl->addWidget(empty_, 1);
    split->addWidget(chartBox);

    auto *logBox = new QWidget;
    auto *ll = new QVBoxLayout(logBox);
    ll->setContentsMargins(0, 0, 0, 0);
    log_ = new LogViewer;
    ll->addWidget(log_, 1);
    auto *logButtons = new QHBoxLayout;
    auto *reload = new QPushButton(translated("Reload Log"));
    reload->setAccessibleName(translated("Read the log file again"));
    connect(reload, &QPushButton::clicked, this, [this] { log_->reload(); });
    auto *open = new QPushButton(translated("Open Log"));
    open->setAccessibleName(translated("Open the log file in a text editor"));
    connect(open, &QPushButton::clicked, this, [this] { log_->openInDesktop(); });
    logButtons->addStretch(1);
    logButtons->addWidget(reload);
    logButtons->addWidget(open);
    ll->addLayout(logButtons);
    split->addWidget(logBox);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    split->setSizes({380, 180});
    view_->hide();
}

const plot::Ranges &HistoryPane::ranges() const { return view_->ranges; }
bool HistoryPane::graphShown() const { return !view_->isHidden(); }

void HistoryPane::refresh()
{
    log_->reload();
    plotCheckChanged();
    plot();
}

void HistoryPane::plotCheckChanged()
{
    const QVariantList names = defaultArray(makeString("%i_names", int(defaultInt(QStringLiteral("plotCheck")))));
    QString remembered = names_->currentText();
    if (remembered.isEmpty())
        remembered = defaultString(QStringLiteral("plotValueString"));
    names_->clear();
    for (const QVariant &n : names)
        names_->addItem(n.toString());
    const int index = remembered.isEmpty() ? -1 : names_->findText(remembered);
    names_->setCurrentIndex(index >= 0 ? index : 0);
    if (names_->count() > 0)
        setDefaultString(QStringLiteral("plotValueString"), names_->currentText());
}

void HistoryPane::plot()
{
    const int kind = int(defaultInt(QStringLiteral("plotCheck")));
    const QVariantList names = defaultArray(makeString("%i_names", kind));
    auto hide = [this] {
        view_->hide();
        empty_->show();
    };
    if (names.isEmpty() || names_->currentIndex() < 0 || names_->currentIndex() >= names.size()) {
        // A fresh install: no value recorded at all yet.
        empty_->setText(translated("Nothing to plot yet: Vigilon records values as its checks run; they show here after the first checks."));
        hide();
        return;
    }
    empty_->setText(translated("Nothing recorded for this value in the chosen days."));
    const QString name = names[names_->currentIndex()].toString();
    const QDateTime now = tq_now();
    const qint64 endDays = defaultInt(QStringLiteral("plotEnd"));
    const QDateTime end = now.addSecs(-endDays * 86400);
    const QDateTime start = end.addSecs(-defaultInt(QStringLiteral("plotDuration")) * 86400);
    const std::vector<Entry> entries = fetch_ ? fetch_(kind, name, start, end) : std::vector<Entry>();
    if (entries.empty()) {
        const qint64 erase = defaultInt(QStringLiteral("erase_database_entries_olderthan"));
        if (endDays >= erase)
            alert(translated("Information"),
                  makeLocalizedString("You have entered an 'End-day' that is beyond the cutoff date for erasing old data from the database (%li days). Consult the FAQ for changing how long data is preserved.",
                                      long(erase)),
                  translated("OK"));
        hide();
        return;
    }
    PlotView &v = *view_;
    v.reference = QDateTime::fromMSecsSinceEpoch(entries.front().timeMs, Qt::UTC);
    v.values.clear();
    v.points.clear();
    v.values.reserve(entries.size());
    v.points.reserve(entries.size());
    for (const Entry &e : entries) {
        v.values.push_back(e.value);
        v.points.emplace_back(double(e.timeMs - entries.front().timeMs) / 1000, double(e.value));
    }
    v.ranges = plot::rangesForPeriod(v.values, double(v.reference.msecsTo(end)) / 1000);

    auto *chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    const int left = plot::leftPadding(v.ranges.yMax);
    chart->setMargins(QMargins(left - 35, 30 - 20, 30 - 20, 30 - 20)); // the axes draw their own labels
    v.line = new QLineSeries;
    v.line->setName(QStringLiteral("Data Source Plot"));
    v.line->setPen(QPen(Qt::white, 2.5));
    v.dots = new QScatterSeries;
    v.dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    v.dots->setMarkerSize(4);
    v.dots->setColor(Qt::gray);
    v.dots->setBorderColor(Qt::blue);
    chart->addSeries(v.line);
    chart->addSeries(v.dots);
    v.x = new QCategoryAxis;
    v.x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    v.y = new QValueAxis;
    v.y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(v.x, Qt::AlignBottom);
    chart->addAxis(v.y, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(v.x);
        s->attachAxis(v.y);
    }
    QChart *old = v.chart();
    v.setChart(chart);
    delete old;
    v.apply();
    empty_->hide();
    v.show();
}

void HistoryPane::zoomOut()
{
    PlotView &v = *view_;
    if (v.values.empty())
        return;
    v.ranges = plot::rangesForZoomOut(v.values, double(v.reference.msecsTo(tq_now())) / 1000, v.ranges.majorX, v.ranges.majorY);
    v.apply();
}
