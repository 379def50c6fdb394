// The history pane: a chart of one recorded value over a period (the check kind, the name, the
// end day and the duration are settings), zoomed in by dragging a rectangle and out to "now" by
// a double click; below it Vigilon's own log.
#pragma once

#include "ui/history/PlotModel.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <vector>

class LogViewer;
class PlotSurface;
class QComboBox;
class QLabel;
class QVBoxLayout;
class SettingsBinder;

class HistoryPane : public QWidget {
    Q_OBJECT
public:
    // entries: the values of a kind and name in a period, oldest first (the history store).
    struct Entry {
        qint64 timeMs;
        float value;
    };
    using Fetch = std::function<std::vector<Entry>(int kind, const QString &name, const QDateTime &from, const QDateTime &to)>;

    HistoryPane(SettingsBinder *binder, Fetch fetch, QWidget *parent = nullptr);

    // When the pane is shown: the log again, the names of the kind, and the plot.
    void refresh();
    void plotCheckChanged();
    void plot();
    void zoomOut();

    const plot::Ranges &ranges() const;
    bool graphShown() const;
    LogViewer *logViewer() const { return log_; }
    QComboBox *nameMenu() const { return names_; }

private:
    Fetch fetch_;
    QComboBox *kind_ = nullptr;
    QComboBox *names_ = nullptr;
    QVBoxLayout *chartLayout_ = nullptr;
    PlotSurface *plot_ = nullptr; // made at the first plot; owned by its widget
    std::vector<float> values_;
    QDateTime reference_;
    QLabel *empty_ = nullptr;
    LogViewer *log_ = nullptr;
};
