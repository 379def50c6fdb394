// The exclusion editors (disks the S.M.A.R.T. or I/O-error check passes over, volumes the
// disk-space check passes over) and the threshold editor of one disk's attributes: what they
// list and what they store, and the two sheets over the main window.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QLabel;
class QListWidget;
class QTableWidget;

namespace editors {

struct ExcludeEntry {
    QString name;
    bool exclude = false;
};

// The candidates (attached disks or volumes) once each, then every stored name marked; a stored
// name that is not attached now stays listed with its mark.
QList<ExcludeEntry> exclusionEntries(const QStringList &candidates, const QStringList &stored);
QStringList excludedNames(const QList<ExcludeEntry> &entries);

// The attribute names of a disk the threshold editor offers: "<disk>:…" names of the
// normalised values with " [scaled]", then those of the raw values with " [raw]".
QStringList offeredAttributes(const QString &disk);
// The disk's stored thresholds without those whose attribute is no longer offered (stored back).
QVariantList prunedThresholds(const QString &disk, const QStringList &offered);
QVariantMap newThreshold(const QStringList &offered);
// A bound as typed: its whole-number part ("12.7" gives 12); none when it is not a number.
std::optional<qint64> boundOf(const QString &typed);
// What is wrong with a threshold's two bounds as typed, or empty: both are numbers and the
// lowest value is not above the highest.
QString boundsProblem(const QString &lowest, const QString &highest);

} // namespace editors

class ExclusionSheet : public QDialog {
    Q_OBJECT
public:
    // key: the list of names left out (a check's Exclusions option); title: the sheet's title
    // (translated); candidates as the check names them.
    ExclusionSheet(const QString &key, const QString &title, const QStringList &candidates, QWidget *parent = nullptr);
    QListWidget *list() const { return list_; }
    // Stores the marked names and closes (excludeDone).
    void done();

private:
    QString key_;
    QListWidget *list_;
};

class ThresholdSheet : public QDialog {
    Q_OBJECT
public:
    ThresholdSheet(const QString &disk, const QStringList &offered, QWidget *parent = nullptr);
    QTableWidget *table() const { return table_; }
    // The message under the table: what is wrong with the bounds last typed, hidden when nothing.
    QLabel *message() const { return message_; }
    void addThreshold();
    void removeThreshold();

private:
    void reload();
    void edited(int row, int column, const QVariant &value);

    QString disk_;
    QStringList offered_;
    QTableWidget *table_;
    QLabel *message_;
};
