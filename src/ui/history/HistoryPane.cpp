/*
 * Shows the recorded values of one check as a plot, with the log below it. The choices live in the
 * settings plotCheck, plotValueString, plotDuration and plotEnd; a stored change leads to plot(),
 * which reads them again, fetches the entries and fills the surface. plotCheckChanged() has to run
 * before plot() when the kind changes, because plot() uses the position in the names box as an
 * index into the stored names. zoomOut() works on the values and the reference time the last
 * successful plot left behind.
 */
#include "ui/history/HistoryPane.h"

#include "core/CheckRegistry.h"
#include "history/CheckKinds.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "ui/history/LogViewer.h"
#include "ui/history/PlotSurface.h"
#include "ui/window/SettingsBinder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>


using namespace tq;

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
    // The names box is refilled first; otherwise plot() would apply the old kind's position to the
    // new kind's names.
    binder->onStored(QStringLiteral("plotCheck"), [this] {
        plotCheckChanged();
        plot();
    });
    names_ = new QComboBox;
    names_->setObjectName(QStringLiteral("plotItemPopup"));
    names_->setAccessibleName(translated("Value shown"));
    names_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    names_->setMinimumContentsLength(18);
    // activated comes only from a person's choice, so refilling the box in plotCheckChanged()
    // neither plots nor stores a name halfway through.
    connect(names_, &QComboBox::activated, this, [this] {
        setDefaultString(QStringLiteral("plotValueString"), names_->currentText());
        plot();
    });
    // Builds one day field with its range and message label. The label is returned as well because
    // the messages stand in a row of their own under the controls.
    auto days = [&](const char *name, const QString &key, qint64 lo) {
        auto *field = new QLineEdit;
        field->setAccessibleName(translated(name));
        // Room for six digits, one more than the upper limit 36500 needs.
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
    chartLayout_ = new QVBoxLayout(chartBox);
    chartLayout_->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(translated("Nothing recorded for this value in the chosen days."));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // The plot is later inserted above this label in the same layout; plot() shows one and hides
    // the other.
    chartLayout_->addWidget(empty_, 1);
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
}

// Before the first plot there is no surface to ask, so a static empty value keeps the returned
// reference valid.
const plot::Ranges &HistoryPane::ranges() const
{
    static const plot::Ranges none;
    return plot_ ? plot_->ranges() : none;
}

// isHidden() tells whether the plot itself was hidden; isVisible() would also be false while the
// pane around it is not on screen.
bool HistoryPane::graphShown() const { return plot_ && !plot_->widget()->isHidden(); }

void HistoryPane::refresh()
{
    log_->reload();
    plotCheckChanged();
    plot();
}

// Refills the names box for the chosen kind, from the setting "3_names" for kind 3, and keeps the
// selected name where the new list has it too.
void HistoryPane::plotCheckChanged()
{
    const QVariantList names = defaultArray(makeString("%i_names", int(defaultInt(QStringLiteral("plotCheck")))));
    // Read before clear() empties the box. The stored name counts only when the box shows none, as
    // on the first fill or after a kind without names.
    QString remembered = names_->currentText();
    if (remembered.isEmpty())
        remembered = defaultString(QStringLiteral("plotValueString"));
    names_->clear();
    for (const QVariant &n : names)
        names_->addItem(n.toString());
    const int index = remembered.isEmpty() ? -1 : names_->findText(remembered);
    // A name the list lacks falls back to the first one. With an empty list the index stays -1 and
    // the stored name is left alone, so it can be found again later.
    names_->setCurrentIndex(index >= 0 ? index : 0);
    if (names_->count() > 0)
        setDefaultString(QStringLiteral("plotValueString"), names_->currentText());
}

void HistoryPane::plot()
{
    const int kind = int(defaultInt(QStringLiteral("plotCheck")));
    const QVariantList names = defaultArray(makeString("%i_names", kind));
    auto hide = [this] {
        if (plot_)
            plot_->widget()->hide();
        empty_->show();
    };
    // The stored list is read afresh and may be shorter than the box filled earlier, so the
    // position is checked against both ends.
    if (names.isEmpty() || names_->currentIndex() < 0 || names_->currentIndex() >= names.size()) {
        // A fresh install: no value recorded at all yet.
        empty_->setText(translated("Nothing to plot yet: Vigilon records values as its checks run; they show here after the first checks."));
        hide();
        return;
    }
    // Put back on each run, since the branch above and a failed plot surface leave other texts in
    // this label.
    empty_->setText(translated("Nothing recorded for this value in the chosen days."));
    const QString name = names[names_->currentIndex()].toString();
    const QDateTime now = tq_now();
    const qint64 endDays = defaultInt(QStringLiteral("plotEnd"));
    // Days are counted as 86400 seconds back from this moment, not from midnight: plotEnd 2 and
    // plotDuration 7 cover the time from nine days ago to two days ago.
    const QDateTime end = now.addSecs(-endDays * 86400);
    const QDateTime start = end.addSecs(-defaultInt(QStringLiteral("plotDuration")) * 86400);
    const std::vector<Entry> entries = fetch_ ? fetch_(kind, name, start, end) : std::vector<Entry>();
    if (entries.empty()) {
        const qint64 erase = defaultInt(QStringLiteral("erase_database_entries_olderthan"));
        // The alert comes only when nothing was found and the end lies at or past the cutoff: with
        // a cutoff of 30 days, an end of 30 brings it, while 29 shows just the label.
        if (endDays >= erase)
            alert(translated("Information"),
                  makeLocalizedString("You have entered an 'End-day' that is beyond the cutoff date for erasing old data from the database (%li days). Consult the FAQ for changing how long data is preserved.",
                                      long(erase)),
                  translated("OK"));
        hide();
        return;
    }
    // The surface is made when there is first something to draw and kept afterwards. If that
    // fails, plot_ stays null and the next plot() tries again.
    if (!plot_) {
        PlotSurfaceHooks hooks;
        hooks.accessibleName = translated("History plot");
        hooks.zoomOut = [this] { zoomOut(); };
        QString why;
        plot_ = makePlotSurface(this, hooks, &why);
        if (!plot_) {
            tq_log_level(kLogError, "Error: the history plot cannot be shown: %@", why);
            empty_->setText(translated("The plot cannot be shown: a part of Vigilon is missing. Reinstalling Vigilon mends it."));
            hide();
            return;
        }
        plot_->widget()->setMinimumHeight(220);
        chartLayout_->insertWidget(0, plot_->widget(), 1);
    }
    // The first entry is the zero of the time axis. Entries at 1000000 and 1061500 ms become x = 0
    // and x = 61.5 seconds; dividing as double keeps the fraction.
    reference_ = QDateTime::fromMSecsSinceEpoch(entries.front().timeMs, Qt::UTC);
    values_.clear();
    values_.reserve(entries.size());
    std::vector<QPointF> points;
    points.reserve(entries.size());
    for (const Entry &e : entries) {
        values_.push_back(e.value);
        points.emplace_back(double(e.timeMs - entries.front().timeMs) / 1000, double(e.value));
    }
    // The period is measured from the first entry to the chosen end, not to the last point: a
    // first entry five days before the end gives 432000 seconds.
    plot_->setData(reference_, std::move(points), plot::rangesForPeriod(values_, double(reference_.msecsTo(end)) / 1000));
    empty_->hide();
    plot_->widget()->show();
}

void HistoryPane::zoomOut()
{
    // values_ is filled only once a surface exists and entries were found, so before that there is
    // nothing to zoom.
    if (!plot_ || values_.empty())
        return;
    const plot::Ranges &current = plot_->ranges();
    // Unlike plot(), this measures up to the present moment rather than the chosen end, and passes
    // on the majorX and majorY now in use.
    plot_->setRanges(plot::rangesForZoomOut(values_, double(reference_.msecsTo(tq_now())) / 1000, current.majorX, current.majorY));
}
