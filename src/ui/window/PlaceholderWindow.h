// A small status window: one row per check (its status image, status text, result and the time
// of the last run). It stands where the full main window will be.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/Vigilon.h"
class QLabel;

class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    // keepInTaskbar: closing minimizes the window instead of hiding it (the taskbar presence).
    PlaceholderWindow(Vigilon *controller, bool keepInTaskbar, QWidget *parent = nullptr);

    void setKeepInTaskbar(bool keep) { keepInTaskbar_ = keep; }
    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row {
        QLabel *image;
        QLabel *status;
        QLabel *detail;
    };
    QPointer<Vigilon> controller_;
    bool keepInTaskbar_;
    QList<Row> rows_;
};
