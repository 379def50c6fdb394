/*
 * Tests the way from stored history entries to a readable chart, and the shortening of the
 * program's log for display. The number functions for ranges, zoom, selection and thinning are
 * called directly; the pane is then driven with entries from a list in the fixture. The pane takes
 * check, name and period from the settings, so these are set before plot(), and the ranges, axes
 * or alerts are read back after it. The log tests compare text read in pieces with the same text
 * shortened whole, and run the event loop until the viewer has reloaded.
 */
#include "core/Defaults.h"
#include "support/Alert.h"
#include "support/Environment.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "ui/history/HistoryPane.h"
#include "ui/history/LogViewer.h"
#include "ui/history/PlotModel.h"
#include "ui/window/SettingsBinder.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(PlotNumbers, RangesOfAPeriod)
{
    struct Case {
        const char *what;
        std::vector<float> values;
        double secondsToEnd;
        double majorX, majorY, xLocation, xLength, yLocation, yLength;
        int padding;
    };
    // The major steps fit the power of ten at or above a fifth of the span: 604800 / 5 = 120960
    // gives 1e6, and 20 to 45 gives 25 / 5 = 5 and so 10. The x length is rounded up to whole
    // steps, 3600 to 4000. Status values of 0 and 1 get the fixed range from -1 to 2, so that
    // their line does not lie on the edge.
    const Case cases[] = {
        {"status values all 1", {1, 1, 1}, 3600, 1000, 1, 0, 4000, -1, 3, 35},
        {"status values 0 and 1", {0, 1, 0}, 3600, 1000, 1, 0, 4000, -1, 3, 35},
        {"seven days of temperatures 20..45", {20, 31, 45}, 604800, 1e6, 10, 0, 1e6, 20, 30, 44},
        {"a maximum of 253", {100, 253}, 86400, 1e5, 100, 0, 1e5, 100, 200, 53},
        {"one entry at the very end", {42}, 0, 1, 1, 0, 0, 42, 0, 44},
        {"negative values reach up to about 0", {-5, -3}, 10, 10, 1, 0, 10, -5, 5, 35},
    };
    for (const Case &c : cases) {
        const plot::Ranges r = plot::rangesForPeriod(c.values, c.secondsToEnd);
        EXPECT_DOUBLE_EQ(r.majorX, c.majorX) << c.what;
        EXPECT_DOUBLE_EQ(r.majorY, c.majorY) << c.what;
        EXPECT_DOUBLE_EQ(r.xLocation, c.xLocation) << c.what;
        EXPECT_DOUBLE_EQ(r.xLength, c.xLength) << c.what;
        EXPECT_DOUBLE_EQ(r.yLocation, c.yLocation) << c.what;
        EXPECT_DOUBLE_EQ(r.yLength, c.yLength) << c.what;
        EXPECT_EQ(plot::leftPadding(r.yMax), c.padding) << c.what;
    }
    // The padding grows by 9 for each digit before the decimal point, starting from 26: 9.99 has
    // one digit and gets 35, 45 gets 44, 253 gets 53 and 12345 gets 71.
    EXPECT_EQ(plot::leftPadding(9.99), 35);
    EXPECT_EQ(plot::leftPadding(12345), 71);
    EXPECT_DOUBLE_EQ(plot::powerOfTenAtOrAbove(120960), 1e6);
    // No power of ten is at or below 0, so 0 is given the step 1; a single entry, whose span is 0,
    // depends on this.
    EXPECT_DOUBLE_EQ(plot::powerOfTenAtOrAbove(0), 1);
    EXPECT_DOUBLE_EQ(plot::powerOfTenAtOrAbove(0.102), 1);
}

TEST(PlotNumbers, ZoomInIsTheRectangleAndZoomOutEndsNow)
{
    const plot::Ranges period = plot::rangesForPeriod({1, 1, 1}, 3600);
    // The corners come from a drag to the left, from 900 to 300. The range starts at the smaller x
    // and has the positive length 600.
    const plot::Ranges in = plot::rangesForZoomIn({900, 0.2}, {300, 0.9}, period);
    EXPECT_DOUBLE_EQ(in.xLocation, 300);
    EXPECT_DOUBLE_EQ(in.xLength, 600);
    EXPECT_DOUBLE_EQ(in.yLocation, 0.2);
    EXPECT_NEAR(in.yLength, 0.7, 1e-12);
    // Out again: no status widening, x up to now, the period's major intervals kept.
    const plot::Ranges out = plot::rangesForZoomOut({1, 1, 1}, 7200, period.majorX, period.majorY);
    // 7200 holds seven whole steps of 1000, and one more step covers the rest, so the axis reaches
    // past now.
    EXPECT_DOUBLE_EQ(out.xLength, 7000 + 1000);
    EXPECT_DOUBLE_EQ(out.majorX, 1000);
    // The same values got the range from -1 to 2 in the period above. Here the plain minimum and
    // span remain: 1 and 0.
    EXPECT_DOUBLE_EQ(out.yLocation, 1);
    EXPECT_DOUBLE_EQ(out.yLength, 0);
}

TEST(PlotNumbers, SelectionSpansFromTheStartToTheClampedPointer)
{
    // Covers x from 10 to 110 and y from 10 to 60. The pointer at (500, -100) is therefore taken
    // as (110, 10), and from the start at (20, 40) that gives a width of 90 and a height of -30.
    const QRectF area(10, 10, 100, 50);
    struct Case {
        QPointF start, pointer;
        double width, height;
        int ax, ay;
    };
    const Case cases[] = {
        {{20, 20}, {50, 40}, 30, 20, 0, 0},
        {{50, 40}, {20, 20}, -30, -20, 1, 1},
        {{50, 20}, {20, 40}, -30, 20, 1, 0},
        {{20, 40}, {500, -100}, 90, -30, 0, 1}, // clamped to the plot area
        {{30, 30}, {30, 30}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const plot::Selection s = plot::selection(c.start, c.pointer, area);
        EXPECT_DOUBLE_EQ(s.width, c.width);
        EXPECT_DOUBLE_EQ(s.height, c.height);
        // An anchor is 1 where the size is negative, that is, where the pointer lies left of or
        // above the start, and 0 otherwise, also for a size of 0.
        EXPECT_EQ(s.anchorX, c.ax);
        EXPECT_EQ(s.anchorY, c.ay);
    }
}

TEST(PlotNumbers, ThinningKeepsEveryPeakOfEachColumn)
{
    std::vector<QPointF> points;
    for (int i = 0; i < 100000; ++i)
        points.emplace_back(i, (i % 997 == 0) ? 1000.0 : double(i % 7));
    // 500 columns over 100,000 are 200 wide each. The peaks are 997 apart, so no two share a
    // column, and the limit of 1000 points leaves two for each column.
    const std::vector<QPointF> shown = plot::thin(points, 0, 100000, 500);
    EXPECT_LE(shown.size(), 1000u);
    double top = 0;
    int peaks = 0;
    for (const QPointF &p : shown) {
        top = std::max(top, p.y());
        peaks += p.y() == 1000.0;
    }
    EXPECT_EQ(top, 1000.0);
    EXPECT_EQ(peaks, 101); // every multiple of 997 below 100,000 lands in its own column
    // Strictly rising x means that the order is kept and that no point is given twice.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1].x(), shown[i].x());
    // 50 points are fewer than the 500 columns and come back unthinned.
    const std::vector<QPointF> few(points.begin(), points.begin() + 50);
    EXPECT_EQ(plot::thin(few, 0, 50, 500).size(), 50u);
}

// A large log is read in pieces and only its end is kept: the pieces join exactly as the whole
// text would (multi-byte characters, a line longer than a piece, CRLF, no final line break), and a
// cut starts at a line, behind the line that says so.
TEST(LogViewer, LogIsReadInPiecesAndOnlyItsEndIsKept)
{
    const QByteArray log = QStringLiteral("Dec 15 13:05  Vigilon[512] <Error>: Prüfung → fehlgeschlagen\n"
                                          "Dec 15 13:06  Vigilon[512] <Notice>: %1\n"
                                          "  continued\r\n"
                                          "Dec 15 13:07  Vigilon[512] <Info>: last, without a line break")
                               .arg(QString(300, u'x'))
                               .toUtf8();
    const QString whole = shortenedLogText(QString::fromUtf8(log));
    // A piece of 1 byte splits each multi-byte character, and pieces up to 64 are shorter than the
    // line with 300 x. The largest piece takes the whole log at once. The limit of 4096 exceeds
    // the log, so nothing is cut.
    for (qint64 chunk : {1, 3, 7, 64, 1 << 20}) {
        QBuffer device;
        device.setData(log);
        device.open(QIODevice::ReadOnly);
        EXPECT_EQ(shortenedLogTail(device, 4096, chunk).toStdString(), whole.toStdString()) << chunk;
    }
    for (qint64 chunk : {5, 1 << 20}) {
        QBuffer device;
        device.setData(log);
        device.open(QIODevice::ReadOnly);
        // The last line alone has 61 bytes in the file, more than the limit of 60, and still comes
        // out whole: shortened it has 47 characters. The cut falls between lines and not at a byte
        // position.
        const QString tail = shortenedLogTail(device, 60, chunk);
        // (The CRLF gave an empty line before the last one.)
        EXPECT_EQ(tail.toStdString(), "… (the earlier lines are in the log file)\n\nDec 15 13:07 <Info>: last, without a line break\n")
            << chunk;
    }
}

TEST(LogViewer, LinesAreShortenedAsTheyAreMeant)
{
    const QString text = QStringLiteral(
        "Vigilon first start at 2026-12-01T10:00:00\n"
        " \n"
        "Dec 15 13:05  Vigilon[512] <Error>: S.M.A.R.T. check: disk0 is failing\n"
        "Dec 15 1:05 PM  Vigilon[512] <Notice>: twelve-hour clock\n"
        "Dec 15 13:06  Vigilon[512] <Error>: first line of a message\n"
        "  the second line of the same message\n"
        "Dec 15 13:07  Vigilon[9] <Info>: a ] <nested> marker\n"
        "few words ] <x>\r\n");
    // The program name and process number go, and so does the PM of a twelve-hour time. Lines
    // without the marker stay as they are, which keeps the second line of a message. The final
    // CRLF counts as two line breaks and leaves an empty line at the end.
    EXPECT_EQ(shortenedLogText(text).toStdString(),
              std::string("Vigilon first start at 2026-12-01T10:00:00\n"
                             " \n"
                             "Dec 15 13:05 <Error>: S.M.A.R.T. check: disk0 is failing\n"
                             "Dec 15 1:05 <Notice>: twelve-hour clock\n"
                             "Dec 15 13:06 <Error>: first line of a message\n"
                             "  the second line of the same message\n"
                             "Dec 15 13:07 <Info>: a \n"
                             "few words ] <x>\n"
                             "\n"));
}

class RecordingPresenter final : public tq::AlertPresenter {
public:
    // Keeps the whole request, so that a test can check title and message separately.
    QList<tq::AlertRequest> shown;
    tq::AlertAnswer runModal(const tq::AlertRequest &request) override
    {
        shown.append(request);
        return {};
    }
    void showNonModal(const tq::NonModalAlert &, std::function<void(bool)>) override {}
};

class HistoryPaneTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingPresenter presenter;
    // Read anew at each fetch, so a test can change the entries between two plots of the same
    // pane.
    std::vector<HistoryPane::Entry> stored;
    void SetUp() override
    {
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath("prefs.plist")));
        registerDefaults();
        tq::setAlertPresenter(&presenter);
    }
    void TearDown() override
    {
        // The presenter is a member of the fixture and goes with it, so it is unregistered first.
        tq::setAlertPresenter(nullptr);
        tq::SettingsStore::resetShared();
    }
    HistoryPane::Fetch fetch()
    {
        // Ignores the kind and the name asked for and filters by time alone, with both ends
        // included. A test that depends on the right name has to check it in the pane.
        return [this](int, const QString &, const QDateTime &from, const QDateTime &to) {
            std::vector<HistoryPane::Entry> out;
            for (const auto &e : stored)
                if (e.timeMs >= from.toMSecsSinceEpoch() && e.timeMs <= to.toMSecsSinceEpoch())
                    out.push_back(e);
            return out;
        };
    }
};

TEST_F(HistoryPaneTest, EndDayBeyondTheErasureSaysSoAndNoDataHidesTheGraph)
{
    setDefaultArray("3_names", {QStringLiteral("Boot disk")});
    SettingsBinder binder;
    HistoryPane pane(&binder, fetch());
    pane.plotCheckChanged();
    // stored is empty, so there is nothing to draw. 100 days back is still within the 120 days
    // kept, so no alert is due; 150 is beyond them.
    setDefaultInt("plotEnd", 100);
    pane.plot();
    EXPECT_FALSE(pane.graphShown());
    EXPECT_TRUE(presenter.shown.isEmpty());
    setDefaultInt("plotEnd", 150);
    pane.plot();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].title, QStringLiteral("Information"));
    EXPECT_TRUE(presenter.shown[0].message.contains("(120 days)"));
}

// A fresh install has recorded nothing: the pane says so in place of an empty chart.
TEST_F(HistoryPaneTest, FreshInstallSaysThereIsNothingToPlotYet)
{
    SettingsBinder binder;
    HistoryPane pane(&binder, fetch());
    pane.plotCheckChanged();
    pane.plot();
    EXPECT_FALSE(pane.graphShown());
    bool said = false;
    for (QLabel *label : pane.findChildren<QLabel *>())
        said |= label->text().startsWith(QStringLiteral("Nothing to plot yet"));
    EXPECT_TRUE(said);
}

TEST_F(HistoryPaneTest, PlotsTheChosenPeriodAndZoomsOutToNow)
{
    setDefaultArray("3_names", {QStringLiteral("Boot disk"), QStringLiteral("Other disks")});
    // Names the second entry, so the check of the menu below shows that the stored choice is
    // restored and not the first name taken.
    setDefaultString("plotValueString", "Other disks");
    const qint64 now = tq::tq_now().toMSecsSinceEpoch();
    // 48 hourly entries from 10 to almost 12 days ago. The period ends 9 days ago and lasts 7
    // days, so it reaches back 16 days and holds them all.
    for (int h = 0; h < 48; ++h)
        stored.push_back({now - qint64(10 * 86400 + h * 3600) * 1000, 1});
    SettingsBinder binder;
    HistoryPane pane(&binder, fetch());
    pane.plotCheckChanged();
    EXPECT_EQ(pane.nameMenu()->currentText(), QStringLiteral("Other disks"));
    setDefaultInt("plotEnd", 9);
    setDefaultInt("plotDuration", 7);
    pane.plot();
    ASSERT_TRUE(pane.graphShown());
    EXPECT_DOUBLE_EQ(pane.ranges().yLocation, -1);
    EXPECT_DOUBLE_EQ(pane.ranges().yLength, 3);
    const double xEnd = pane.ranges().xLocation + pane.ranges().xLength;
    pane.zoomOut();
    // Now lies nine days past the chosen end.
    EXPECT_GT(pane.ranges().xLocation + pane.ranges().xLength, xEnd + 8 * 86400);
}

TEST_F(HistoryPaneTest, LogViewerShowsTheFileAndAMissingOneLeavesTheViewAlone)
{
    QDir().mkpath(tq::supportDirectory());
    QFile log(LogViewer::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.write("Dec 15 13:05  Vigilon[512] <Error>: hello\n");
    log.close();
    LogViewer viewer;
    bool done = false;
    viewer.reload([&] { done = true; });
    QDeadlineTimer deadline(10000);
    // The reload reports back through the event loop. The deadline of 10 s turns a callback that
    // does not come into a failure instead of a hang.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(viewer.toPlainText(), QStringLiteral("Dec 15 13:05 <Error>: hello\n"));
    QFile::remove(LogViewer::logFilePath());
    done = false;
    viewer.reload([&] { done = true; });
    deadline = QDeadlineTimer(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The callback has to come for a missing file too, or a caller waiting for it would be stuck;
    // the text from the first reload stays.
    EXPECT_TRUE(done);
    EXPECT_EQ(viewer.toPlainText(), QStringLiteral("Dec 15 13:05 <Error>: hello\n"));
}

} // namespace

#include <QCategoryAxis>
#include <QChartView>
#include <QValueAxis>

namespace {

// Series at the edges of what can be stored plot with axes a person can read: labels on distinct
// whole days, numbers that fit beside the plot, nothing infinite.
TEST_F(HistoryPaneTest, ExtremeSingleAndSameSecondSeriesPlotWithReadableAxes)
{
    setDefaultInt("plotCheck", 6);
    setDefaultArray("6_names", {QStringLiteral("sda: Raw_Read_Error_Rate")});
    const qint64 now = tq::tq_now().toMSecsSinceEpoch();
    const qint64 day = 86400000;
    const struct {
        const char *what;
        std::vector<HistoryPane::Entry> entries;
        const char *labelFormat;
        // The least number of day labels. It is 0 where the entries span no time, as there may be
        // no whole day to mark.
        int minDayLabels;
    } cases[] = {
        {"extreme values", {{now - 3 * day, 1e30f}, {now - 2 * day, -1e30f}}, "%.3g", 1},
        {"a single entry at the end", {{now, 42}}, "%.0f", 0},
        {"all at the same second", {{now - day, 1}, {now - day, 5}, {now - day, 3}}, "%.0f", 0},
        {"a week of small fractions", {{now - 7 * day, 0.012f}, {now - 3 * day, 0.034f}, {now - day, 0.021f}}, "%.2f", 3},
    };
    SettingsBinder binder;
    HistoryPane pane(&binder, fetch());
    pane.resize(700, 600);
    pane.show();
    pane.plotCheckChanged();
    for (const auto &c : cases) {
        // One pane serves all cases in turn. Axes left over from the case before would be found
        // first below, so this also tests that a new plot replaces them.
        stored = c.entries;
        pane.plot();
        ASSERT_TRUE(pane.graphShown()) << c.what;
        auto *view = pane.findChild<QChartView *>();
        ASSERT_NE(view, nullptr);
        auto *x = qobject_cast<QCategoryAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
        auto *y = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).value(0));
        ASSERT_TRUE(x && y) << c.what;
        EXPECT_EQ(y->labelFormat(), QLatin1String(c.labelFormat)) << c.what;
        EXPECT_TRUE(std::isfinite(y->min()) && std::isfinite(y->max()) && std::isfinite(x->min()) && std::isfinite(x->max())) << c.what;
        const QStringList labels = x->categoriesLabels();
        EXPECT_GE(labels.size(), c.minDayLabels) << c.what;
        // A set drops repeated labels, so equal sizes mean that no day is written twice along the
        // axis.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << c.what << ": " << labels.join(", ").toStdString();
        for (const QString &l : labels) // dates, or dates with the time in a range of hours
            EXPECT_TRUE(QLocale().toDate(l, QLocale::ShortFormat).isValid() || QLocale().toDateTime(l, QLocale::ShortFormat).isValid())
                << c.what << ": " << l.toStdString();
    }
}

} // namespace
