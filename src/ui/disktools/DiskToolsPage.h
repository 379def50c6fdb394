// The disk tools page of the S.M.A.R.T. check: the attached disks in a table; per disk its
// attribute report, a self-test started by hand and followed to its end, and its warning
// thresholds. Results show in the tools sheet over the main window.
#pragma once

#include "checks/Risk.h"
#include "checks/SMARTCheck.h"
#include "ui/disktools/SelfTestFollower.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class Vigilon;

class DiskToolsSheet : public QDialog {
    Q_OBJECT
public:
    explicit DiskToolsSheet(QWidget *parent = nullptr);
    void show(const QString &output, const QString &progress, bool busy);
    QString output() const;
    QString progress() const;
    // A Cancel button beside the progress while a drive tool is waited for.
    void setCancellable(bool on);
    QPushButton *cancelButton() const { return cancel_; }

signals:
    void cancelled();

private:
    QPlainTextEdit *output_;
    QPushButton *cancel_;
    QLabel *progress_;
    QProgressBar *busy_;
};

class DiskToolsPage : public QWidget {
    Q_OBJECT
public:
    DiskToolsPage(Vigilon *controller, SelfTestFollower::Hooks hooks, QWidget *parent = nullptr);

    // The page is about to show: the disk list anew (tabView:willSelectTabViewItem:).
    void refresh();
    // A click in row, column (smartAdvancedTool:): 1 attributes, 2 self-test, 3 thresholds,
    // 4 accept the grown values, 5 the drive tool's last answer in full, 6 the failure risk with
    // what it means.
    void toolClicked(int row, int column);
    // Double click (test:): device paths instead of disk names, and back.
    void toggleDevicePaths();

    QTableWidget *table() const { return table_; }
    SelfTestFollower &follower() { return follower_; }
    DiskToolsSheet *sheet() const { return sheet_; }
    // Where the attribute report comes from (the S.M.A.R.T. check; tests give their own).
    void setAttributeReport(std::function<QString(int disk, const QString &name)> report) { report_ = std::move(report); }
    // After this long without an answer the sheet says that the drive tool has not answered.
    void setSlowAnswerAfter(int ms) { slowAfterMs_ = ms; }
    // Accepting a disk's grown values (by its device path); false when the monitor knows no such disk.
    void setAcceptBaseline(std::function<bool(const QString &device)> accept) { acceptBaseline_ = std::move(accept); }
    // Whether a disk's values grew (by its device path): only such a disk is offered the accepting.
    void setValuesGrew(std::function<bool(const QString &device)> grew) { valuesGrew_ = std::move(grew); }
    // The drive tool's last answer for a disk (by its device path): the exit bits decoded.
    using Verdict = std::function<SMARTCheck::DriveToolVerdict(const QString &device)>;
    void setDriveToolVerdict(Verdict verdict) { verdict_ = std::move(verdict); }
    // A disk's failure-risk band from its latest reading (by its device path); none: not read.
    using Risk = std::function<std::optional<risk::Assessment>(const QString &device)>;
    void setRisk(Risk assess) { risk_ = std::move(assess); }

signals:
    void helpRequested(const QString &page);

private:
    void showSheet();

    QPointer<Vigilon> controller_;
    SelfTestFollower follower_;
    QTableWidget *table_;
    QPointer<DiskToolsSheet> sheet_;
    bool devicePaths_ = false;
    // The attribute report waited for; an answer for an older one (cancelled) is dropped.
    quint64 reportRequest_ = 0;
    int slowAfterMs_ = 15000;
    std::function<QString(int, const QString &)> report_;
    std::function<bool(const QString &)> acceptBaseline_;
    std::function<bool(const QString &)> valuesGrew_;
    Verdict verdict_;
    Risk risk_;
};
