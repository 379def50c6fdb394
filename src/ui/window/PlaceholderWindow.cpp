/*
 * Shows the state of four checks in a grid, and closes or minimizes when asked. The constructor
 * builds a row of labels per check and ends with refresh(), which looks the checks up in the
 * controller by name and refills the labels. Nothing here listens for new results, so refresh()
 * has to be called again for the rows to follow them.
 */
#include "ui/window/PlaceholderWindow.h"

#include "core/Vigilon.h"
#include "support/Format.h"
#include "ui/tray/IconLibrary.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(Vigilon *controller, bool keepInTaskbar, QWidget *parent)
    : QWidget(parent), controller_(controller), keepInTaskbar_(keepInTaskbar)
{
    setWindowTitle(QStringLiteral("Vigilon"));
    setAccessibleName(tq::localized(QStringLiteral("Vigilon status")));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QStringList names{QStringLiteral("S.M.A.R.T."), QStringLiteral("I/O-Error"), QStringLiteral("R.A.I.D."),
                            QStringLiteral("Disk-Space")};
    // A check takes two grid rows: title and status on row 2k, detail on 2k + 1, with the image
    // spanning both. For k = 2, R.A.I.D. sits on rows 4 and 5.
    for (int k = 0; k < names.size(); ++k) {
        Row row{new QLabel, new QLabel, new QLabel};
        auto *name = new QLabel(QStringLiteral("<b>%1</b>").arg(names[k]));
        row.detail->setWordWrap(true);
        row.detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row.status->setAccessibleName(makeString("%@ status", names[k]));
        row.detail->setAccessibleName(makeString("%@ details", names[k]));
        grid->addWidget(row.image, 2 * k, 0, 2, 1, Qt::AlignTop);
        grid->addWidget(name, 2 * k, 1);
        grid->addWidget(row.status, 2 * k, 2);
        grid->addWidget(row.detail, 2 * k + 1, 1, 1, 2);
        rows_.append(row);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    auto *close = new QPushButton(tq::localized(QStringLiteral("Close")));
    close->setAccessibleName(tq::localized(QStringLiteral("Close")));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(560, 420);
    refresh();
}

void PlaceholderWindow::refresh()
{
    // Once the controller is gone, the rows keep their last texts.
    if (!controller_)
        return;
    // Must keep the order of the titles in the constructor, since rows_[k] is filled from
    // names[k].
    const QStringList names{QStringLiteral("smart"), QStringLiteral("ioerror"), QStringLiteral("raid"), QStringLiteral("diskspace")};
    for (int k = 0; k < rows_.size(); ++k) {
        const Check *check = controller_->checkNamed(names[k]);
        if (!check)
            continue;
        static const char *dots[] = {"dot_info", "dot_error", "dot_warning", "dot_ok"};
        const int status = check->status();
        // The status is the index: 3 gives dot_ok, 1 gives dot_error. A value outside 0 to 3, such
        // as -1, falls back to dot_info instead of reading past the array.
        rows_[k].image->setPixmap(icons::iconImageWithName(QLatin1String(dots[status >= 0 && status <= 3 ? status : 0])).pixmap(16, 16));
        rows_[k].status->setText(check->statusText());
        // Empty texts are left out so that they make no blank lines. Escaping comes before the
        // line breaks are put in; the other way round, the break tags would show as text.
        QStringList detail;
        for (const QString &text : {check->resultText(), check->detailText(), check->lastcheckText()})
            if (!text.isEmpty())
                detail.append(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        rows_[k].detail->setText(detail.join(QStringLiteral("<br>")));
    }
}

void PlaceholderWindow::closeEvent(QCloseEvent *event)
{
    if (keepInTaskbar_) {
        event->ignore();
        showMinimized();
    } else {
        event->accept();
    }
}
