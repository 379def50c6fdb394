/*
 * Puts the disks in a table whose cells act as buttons, and shows the results of two of those
 * tools in a sheet over the window. refresh rebuilds the rows from the controller, and toolClicked
 * reads the disk number and name back from column 0 to run the tool of the clicked column. The
 * sheet shows either an attribute report fetched in the background or the state of the self-test
 * follower, which repaints it at each change. reportRequest_ ties the report, its slow-answer
 * timer and Cancel together: whichever raises it makes the older ones void. The sheet pointer
 * becomes null when the sheet closes, so it is tested before late answers use it.
 */
#include "ui/disktools/DiskToolsPage.h"

#include "checks/SMARTCheck.h"
#include "core/Vigilon.h"
#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "ui/disktools/Editors.h"

#include <QColor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace tq;

// Cancel starts hidden and does nothing here but emit cancelled; the page that opened the sheet
// decides what stops. Done closes the sheet and leaves running work alone.
DiskToolsSheet::DiskToolsSheet(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(translated("Disk Tools"));
    setAccessibleName(translated("Disk Tools"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    output_ = new QPlainTextEdit;
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setAccessibleName(translated("Output of the drive tool"));
    layout->addWidget(output_, 1);
    auto *row = new QHBoxLayout;
    busy_ = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a moving bar without a percentage, as the length of the work
    // is not known.
    busy_->setRange(0, 0);
    busy_->setMaximumWidth(80);
    busy_->setTextVisible(false);
    busy_->setAccessibleName(translated("Working"));
    progress_ = new QLabel;
    progress_->setAccessibleName(translated("Progress"));
    cancel_ = new QPushButton(translated("Cancel"));
    cancel_->setAccessibleName(translated("Stop waiting for the drive tool"));
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &DiskToolsSheet::cancelled);
    auto *done = new QPushButton(translated("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(busy_);
    row->addWidget(progress_, 1);
    row->addWidget(cancel_);
    row->addWidget(done);
    layout->addLayout(row);
    resize(680, 480);
}

// Replaces the three parts of the sheet and brings it up, so the same call serves for opening and
// for updating. It hides QWidget::show, hence the explicit QDialog::show at the end.
void DiskToolsSheet::show(const QString &output, const QString &progress, bool busy)
{
    // Setting the text resets the cursor and the scroll position, so an update with unchanged
    // output must not touch the field: the reader would lose the place.
    if (output_->toPlainText() != output)
        output_->setPlainText(output);
    progress_->setText(progress);
    busy_->setVisible(busy);
    QDialog::show();
}

void DiskToolsSheet::setCancellable(bool on) { cancel_->setVisible(on); }

QString DiskToolsSheet::output() const { return output_->toPlainText(); }
QString DiskToolsSheet::progress() const { return progress_->text(); }

// Wires the table, the help link and the follower. The tools get their answers from functions set
// later through the setters; each one is tested before it is called, so the page also works with
// none of them set.
DiskToolsPage::DiskToolsPage(Vigilon *controller, SelfTestFollower::Hooks hooks, QWidget *parent)
    : QWidget(parent), controller_(controller), follower_(std::move(hooks))
{
    setAccessibleName(translated("Disk tools"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(translated("The internal disks. Show a disk's S.M.A.R.T. attributes, run a self-test by hand, or set warning thresholds for its attributes. Double-click a name to see the device paths."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    table_ = new QTableWidget(0, 7);
    table_->setObjectName(QStringLiteral("smartAdvancedTable"));
    table_->setAccessibleName(translated("Disks"));
    table_->setHorizontalHeaderLabels({translated("Disk"), translated("Attributes"), translated("Self-test"), translated("Thresholds"),
                                       translated("Values grew"), translated("Drive tool"), translated("Failure risk")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    // A click on a tool's cell, or Enter on it, runs the tool; a double click switches names.
    connect(table_, &QTableWidget::cellClicked, this, [this](int r, int c) {
        // Column 0 holds the name and has no tool; toolClicked would log a click there as a
        // problem. Its double click is handled separately below.
        if (c != 0)
            toolClicked(r, c);
    });
    connect(table_, &QTableWidget::cellActivated, this, [this](int r, int c) {
        if (c != 0)
            toolClicked(r, c);
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int c) {
        if (c == 0)
            toggleDevicePaths();
    });
    layout->addWidget(table_, 1);
    auto *external = new QLabel(QStringLiteral("<a href=\"faq.html#external\">%1</a>").arg(translated("External and USB disks").toHtmlEscaped()));
    external->setTextInteractionFlags(Qt::TextBrowserInteraction);
    external->setFocusPolicy(Qt::StrongFocus);
    external->setAccessibleName(translated("Help on external and USB disks"));
    // The label does not open the link itself: the href, page and anchor, goes out with
    // helpRequested and the receiver shows it.
    connect(external, &QLabel::linkActivated, this, [this](const QString &page) { emit helpRequested(page); });
    layout->addWidget(external);
    connect(&follower_, &SelfTestFollower::changed, this, [this] {
        // The follower keeps its own state, so changes while the sheet is closed are not lost:
        // showSheet reads the current output when it opens again.
        if (sheet_ && sheet_->isVisible())
            sheet_->show(follower_.output(), follower_.progress(), follower_.isSelftestRunning());
    });
}

// Builds every row anew, replacing all items. The functions for growth, verdict and risk are asked
// by device path, while the name column may show either form.
void DiskToolsPage::refresh()
{
    // The controller's list is renewed before it is read; without a controller the table is empty.
    if (controller_)
        controller_->refreshDisks();
    const QList<QVariantMap> disks = controller_ ? controller_->disks() : QList<QVariantMap>();
    table_->setRowCount(int(disks.size()));
    for (int r = 0; r < disks.size(); ++r) {
        const int number = disks[r].value(kDiskNumberKey).toInt();
        const QString device = hasPlatform() ? platform().diskNames().devicePathForDisk(number) : QString();
        const QString name = devicePaths_ && hasPlatform() ? device : disks[r].value(kDiskNameKey).toString();
        auto *item = new QTableWidgetItem(name);
        // The number and the real disk name travel with the row whatever the cell displays.
        // toolClicked relies on them: thresholds are stored under the name, so a shown device path
        // must not be used in its place.
        item->setData(Qt::UserRole, number);
        item->setData(Qt::UserRole + 1, disks[r].value(kDiskNameKey));
        table_->setItem(r, 0, item);
        const char *tools[] = {VG_TR_NOOP("Show…"), VG_TR_NOOP("Start…"), VG_TR_NOOP("Edit…"), VG_TR_NOOP("Accept as they are")};
        // Without a growth function the disk counts as grown and the accepting is offered;
        // toolClicked applies the same rule.
        const bool grew = !valuesGrew_ || valuesGrew_(device);
        for (int c = 1; c <= 4; ++c) {
            if (c == 4 && !grew) {
                // Nothing grew: nothing to accept.
                auto *none = new QTableWidgetItem(translated("none"));
                none->setToolTip(translated("The values of this disk did not grow past its baseline."));
                none->setData(Qt::UserRole, false);
                table_->setItem(r, c, none);
                continue;
            }
            // Columns 1 to 4 take texts 0 to 3, so column 3 reads tools[2], "Edit…". The texts are
            // only marked for translation in the array and translated here.
            auto *tool = new QTableWidgetItem(translated(tools[c - 1]));
            tool->setToolTip(table_->horizontalHeaderItem(c)->text());
            // Drawn as links: a click (or Enter) on the cell runs the tool.
            QFont font = table_->font();
            font.setUnderline(true);
            tool->setFont(font);
            tool->setForeground(palette().link());
            table_->setItem(r, c, tool);
        }
        const SMARTCheck::DriveToolVerdict verdict = verdict_ ? verdict_(device) : SMARTCheck::DriveToolVerdict{};
        auto *answer = new QTableWidgetItem(verdict.summary);
        // The cell has room for the summary alone. toolClicked shows this tooltip as the full
        // answer, so an empty one makes a click do nothing.
        answer->setToolTip(verdict.details);
        answer->setData(Qt::AccessibleDescriptionRole, verdict.details);
        table_->setItem(r, 5, answer);
        // The band and its reasons; what the band means comes with a click.
        const std::optional<risk::Assessment> assessed = risk_ ? risk_(device) : std::nullopt;
        // A disk without an assessment gets an empty cell with no tooltip, so a click on it stays
        // silent too.
        auto *band = new QTableWidgetItem(assessed ? risk::bandWord(assessed->band) : QString());
        if (assessed) {
            const QString details = risk::summaryLine(name, *assessed) + QStringLiteral("\n\n") + risk::bandExplanation(assessed->band);
            band->setToolTip(details);
            band->setData(Qt::AccessibleDescriptionRole, details);
            if (assessed->band == risk::Band::High)
                band->setForeground(QColor(0xd0, 0x20, 0x20));
        }
        table_->setItem(r, 6, band);
    }
}

// Flips the display and refills the table; the stored names in the rows stay the same, so the
// tools work alike in both views.
void DiskToolsPage::toggleDevicePaths()
{
    devicePaths_ = !devicePaths_;
    refresh();
}

// Opens the sheet or reuses the open one, filled with the follower's state. A caller with
// something else to show calls show on the sheet afterwards, as the attribute report does.
void DiskToolsPage::showSheet()
{
    if (!sheet_) {
        sheet_ = new DiskToolsSheet(window());
        // Closing deletes the sheet, which sets the QPointer sheet_ to null; the next call then
        // makes a new one with Cancel hidden.
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet_, &DiskToolsSheet::cancelled, this, [this] {
            ++reportRequest_; // the answer of the report waited for is dropped
            sheet_->setCancellable(false);
            sheet_->show(translated("Cancelled: the drive tool did not answer. Its answer, should it come, is not shown."), QString(), false);
        });
    }
    sheet_->show(follower_.output(), follower_.progress(), follower_.isSelftestRunning());
    sheet_->raise();
}

// Runs one tool for one row. Columns 1, 2, 4, 5 and 6 return from their own branch; what is left
// at the end is column 3, the thresholds.
void DiskToolsPage::toolClicked(int row, int column)
{
    QTableWidgetItem *item = table_->item(row, 0);
    if (!item || column < 1 || column > 6) {
        tq_log_level(kLogError, "problem selftest");
        return;
    }
    const int disk = item->data(Qt::UserRole).toInt();
    const QString name = item->data(Qt::UserRole + 1).toString();
    if (column == 1) {
        showSheet();
        sheet_->show(translated("Please wait…"), QString(), true);
        // A drive tool that hangs (a disk that does not answer) must not hold the sheet: Cancel
        // stops waiting, and after a while the sheet says that the tool has not answered.
        const quint64 request = ++reportRequest_;
        sheet_->setCancellable(true);
        QTimer::singleShot(slowAfterMs_, this, [this, request] {
            if (reportRequest_ == request && sheet_)
                sheet_->show(makeLocalizedString("The drive tool has not answered for %li seconds: the disk may not respond. "
                                                 "Cancel stops waiting.",
                                                 long(slowAfterMs_ / 1000)),
                             QString(), true);
        });
        // The report may outlive the page, so the blocks hold a QPointer and test it before use.
        // The report function is copied here, so the background block does not read the page's
        // members.
        QPointer<DiskToolsPage> self(this);
        auto report = report_ ? report_ : [](int d, const QString &n) { return checkSMARTAttributes(d, n); };
        dispatch_async_back([self, report, disk, name, request] {
            const QString text = report(disk, name);
            dispatch_async_main([self, text, request] {
                if (!self || self->reportRequest_ != request)
                    return;
                // Raising the counter once the answer is in silences the slow-answer timer, which
                // would otherwise write its message over the finished report.
                ++self->reportRequest_;
                if (self->sheet_) {
                    self->sheet_->setCancellable(false);
                    self->sheet_->show(text, QString(), false);
                }
            });
        });
        return;
    }
    if (column == 2) {
        const int choice = alert_apptitled(translated("Which kind of S.M.A.R.T. self-test do you want to perform?"), translated("Short self-test"),
                                           translated("Long self-test"), translated("Cancel"));
        // Cancel, or any answer other than the two tests, starts nothing. The second button stands
        // for the long test and passes true to the follower.
        if (choice != kAlertFirstButton && choice != kAlertSecondButton)
            return;
        // The sheet opens only after the follower took the test; a refusal leaves the sheet as it
        // was.
        if (follower_.start(disk, choice == kAlertSecondButton) == SelfTestFollower::Start::Refused) {
            alert(QStringLiteral("Vigilon"),
                  translated("Sorry this option cannot currently be performed because an automated selftest is currently running, please wait a few minutes."),
                  translated("OK"));
            return;
        }
        showSheet();
        return;
    }
    if (column == 5 || column == 6) {
        const QString details = table_->item(row, column) ? table_->item(row, column)->toolTip() : QString();
        if (!details.isEmpty())
            alert(name, details, translated("OK"));
        return;
    }
    if (column == 4) {
        // The disk's failure-predicting values as they are now become its baseline.
        const QString device = hasPlatform() ? platform().diskNames().devicePathForDisk(disk) : QString();
        // Asked again at the click, since the values may have changed after the table was filled.
        if (valuesGrew_ && !valuesGrew_(device))
            return; // nothing grew: the cell says "none"
        // With no function set the answer counts as false, and the user is told that the disk has
        // not been read yet.
        const bool accepted = acceptBaseline_ && acceptBaseline_(device);
        alert(QStringLiteral("Vigilon"),
              accepted ? makeLocalizedString("The current values of %@ are its baseline now: Vigilon warns again only when they grow past them.", name)
                       : makeLocalizedString("Vigilon has not read %@ yet; its values can be accepted after the next S.M.A.R.T. check.", name),
              translated("OK"));
        return;
    }
    // Thresholds.
    if (defaultInt(QStringLiteral("smart_attribute_enabled")) == 0) {
        alert(QStringLiteral("Vigilon"), translated("S.M.A.R.T. attribute checking must be enabled in order to define warning thresholds for attributes."),
              translated("OK"));
        return;
    }
    // Attributes are looked up by disk name. An empty list must stop here: the threshold sheet
    // drops stored thresholds whose attribute is not offered, so opening it with nothing offered
    // would erase them all.
    const QStringList offered = editors::offeredAttributes(name);
    if (offered.isEmpty()) {
        alert(QStringLiteral("Vigilon"),
              translated("No S.M.A.R.T. attributes have been collected for this disk yet. If this disk supports S.M.A.R.T. either manually check the S.M.A.R.T. attributes or wait for the automated check to be performed."),
              translated("OK"));
        return;
    }
    auto *sheet = new ThresholdSheet(name, offered, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
}
