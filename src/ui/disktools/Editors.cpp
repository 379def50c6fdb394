/*
 * Edits two kinds of per-disk settings: lists of excluded names and warning ranges for attributes.
 * The functions in editors hold the rules without any widgets, and the two sheets put them on
 * screen. The exclusion sheet collects its marks and stores them when Done is pressed, so Cancel
 * leaves the settings alone. The threshold sheet writes each accepted change at once, and its row
 * numbers are positions in the stored list, so adding or removing must be followed by a reload.
 */
#include "ui/disktools/Editors.h"

#include "support/Format.h"
#include "support/Settings.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/WindowParts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace tq;

namespace {
// A disk named X has its list under "X__thresholds". Reading and writing both go through this key,
// so changing the form would orphan the stored thresholds.
QString thresholdKey(const QString &disk) { return disk + QStringLiteral("__thresholds"); }
} // namespace

namespace editors {

// Merges what is there now with what was stored. Candidates a and b with stored b and c give a
// unmarked, b marked, and c added at the end, marked. Duplicates in either list fold into one
// entry.
QList<ExcludeEntry> exclusionEntries(const QStringList &candidates, const QStringList &stored)
{
    QList<ExcludeEntry> entries;
    // The pointer leads into the list and may dangle after the next append, so it is used at once
    // and not kept.
    auto find = [&entries](const QString &name) {
        for (ExcludeEntry &e : entries)
            if (e.name == name)
                return &e;
        return static_cast<ExcludeEntry *>(nullptr);
    };
    for (const QString &c : candidates)
        if (!find(c))
            entries.append({c, false});
    for (const QString &s : stored) {
        if (ExcludeEntry *e = find(s))
            e->exclude = true;
        else
            entries.append({s, true});
    }
    return entries;
}

QStringList excludedNames(const QList<ExcludeEntry> &entries)
{
    QStringList out;
    for (const ExcludeEntry &e : entries)
        if (e.exclude)
            out.append(e.name);
    return out;
}

// Collects the recorded attribute names of one disk from the arrays "5_names" and "6_names".
// Entries begin with the disk's name and a colon; the colon keeps disk "A" from matching entries
// of disk "AB". "A:x" in the first array is offered as "A:x [scaled]", in the second as "A:x
// [raw]".
QStringList offeredAttributes(const QString &disk)
{
    QStringList out;
    const QString prefix = disk + u':';
    for (const auto &[kind, suffix] : {std::pair{5, " [scaled]"}, std::pair{6, " [raw]"}})
        for (const QVariant &v : defaultArray(makeString("%i_names", kind)))
            if (v.toString().startsWith(prefix))
                out.append(v.toString() + QLatin1String(suffix));
    return out;
}

// Drops thresholds whose attribute is no longer offered and writes the rest back, so the call
// changes the settings even though it returns a list. An empty offer removes everything; callers
// must rule that out first.
QVariantList prunedThresholds(const QString &disk, const QStringList &offered)
{
    QVariantList kept;
    for (const QVariant &v : defaultArray(thresholdKey(disk)))
        if (offered.contains(v.toMap().value(QStringLiteral("attribute")).toString()))
            kept.append(v);
    setDefaultArray(thresholdKey(disk), kept);
    return kept;
}

// Starts with the first offered attribute and a wide range, -1 to 999999, for the user to narrow.
// With nothing offered the attribute is an empty string.
QVariantMap newThreshold(const QStringList &offered)
{
    return {{QStringLiteral("attribute"), offered.value(0)},
            {QStringLiteral("lowerBound"), -1},
            {QStringLiteral("upperBound"), 999999}};
}

// Reads the number in the user's notation first, then with a decimal point, so "12,7" under a
// German locale and "12.7" both give 12. Fractions are cut towards zero: -3.7 becomes -3. Empty
// text gives no value.
std::optional<qint64> boundOf(const QString &typed)
{
    bool ok = false;
    const double v = QLocale().toDouble(typed.trimmed(), &ok);
    double value = v;
    if (!ok)
        value = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 9e15)
        return std::nullopt;
    return qint64(std::trunc(value));
}

// Returns the message to show, or an empty string when the pair can be stored. The comparison uses
// the cut values, so 5.9 and 5.1 pass as 5 and 5; equal bounds are allowed.
QString boundsProblem(const QString &lowest, const QString &highest)
{
    const auto low = boundOf(lowest);
    const auto high = boundOf(highest);
    // The typed text is quoted in the message, cut to 40 characters so that a long paste does not
    // stretch the sheet.
    if (!low)
        return makeLocalizedString("The lowest value \u201C%@\u201D is not a number.", lowest.trimmed().left(40));
    if (!high)
        return makeLocalizedString("The highest value \u201C%@\u201D is not a number.", highest.trimmed().left(40));
    if (*low > *high)
        return makeLocalizedString("The lowest value (%lld) is above the highest (%lld): nothing was stored.",
                                   static_cast<long long>(*low), static_cast<long long>(*high));
    return {};
}

} // namespace editors

ExclusionSheet::ExclusionSheet(const QString &key, const QString &title, const QStringList &candidates, QWidget *parent)
    : QDialog(parent), key_(key)
{
    setWindowTitle(title);
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(translated("Mark what is left out. Names that are not attached now stay listed while they are marked."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    list_ = new QListWidget;
    list_->setAccessibleName(windowTitle());
    const QStringList stored = [&] {
        QStringList names;
        for (const QVariant &v : defaultArray(key))
            names.append(v.toString());
        return names;
    }();
    // Stored names that are not among the candidates are listed as well; left out here, they would
    // lose their mark at the next Done.
    for (const editors::ExcludeEntry &e : editors::exclusionEntries(candidates, stored)) {
        auto *item = new QListWidgetItem(e.name, list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(e.exclude ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list_, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(translated("Done"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExclusionSheet::done);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 360);
}

// Stores the marked names in place of the whole former list. A name that is neither marked nor a
// candidate is therefore gone when the sheet opens again.
void ExclusionSheet::done()
{
    QVariantList names;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            names.append(list_->item(i)->text());
    setDefaultArray(key_, names);
    tq_defaults_synchronize();
    accept();
}

// There is no Cancel here because changes are stored as they are made; Done merely closes the
// sheet.
ThresholdSheet::ThresholdSheet(const QString &disk, const QStringList &offered, QWidget *parent)
    : QDialog(parent), disk_(disk), offered_(offered)
{
    setWindowTitle(makeLocalizedString("Warning thresholds of %@", disk));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(translated("Vigilon warns when a recorded attribute value leaves its range."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    table_ = new QTableWidget(0, 3);
    table_->setAccessibleName(windowTitle());
    table_->setHorizontalHeaderLabels({translated("Attribute"), translated("Lowest value"), translated("Highest value")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(table_, 1);
    message_ = SettingsBinder::messageLabel();
    message_->setAccessibleName(translated("Problem with the thresholds"));
    layout->addWidget(message_);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(translated("Add"));
    add->setAccessibleName(translated("Add a threshold"));
    connect(add, &QPushButton::clicked, this, &ThresholdSheet::addThreshold);
    auto *remove = new QPushButton(translated("Remove"));
    remove->setAccessibleName(translated("Remove the selected threshold"));
    connect(remove, &QPushButton::clicked, this, &ThresholdSheet::removeThreshold);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    auto *done = new QPushButton(translated("Done"));
    window::setSheetButtonIcon(done, window::SheetButton::Done);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    layout->addLayout(row);
    // Pruning comes before the first reload, so each stored attribute is found in the combo box;
    // an unknown one would give index -1 and an empty choice.
    editors::prunedThresholds(disk_, offered_);
    reload();
    resize(640, 360);
}

// Rebuilds all rows from the settings. Text that was typed but refused is replaced by the stored
// value.
void ThresholdSheet::reload()
{
    const QVariantList list = defaultArray(thresholdKey(disk_));
    table_->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        const QVariantMap t = list[r].toMap();
        auto *attribute = new QComboBox;
        attribute->setAccessibleName(translated("Attribute"));
        attribute->addItems(offered_);
        attribute->setCurrentIndex(int(offered_.indexOf(t.value(QStringLiteral("attribute")).toString())));
        // activated comes from the user's choice and not from setCurrentIndex, so filling the box
        // stores nothing. The captured r stays right because every add or remove rebuilds the
        // rows.
        connect(attribute, &QComboBox::activated, this, [this, r](int index) { edited(r, 0, index); });
        table_->setCellWidget(r, 0, attribute);
        for (int c : {1, 2}) {
            auto *field = new QLineEdit(QString::number(t.value(c == 1 ? QStringLiteral("lowerBound") : QStringLiteral("upperBound")).toLongLong()));
            field->setAccessibleName(c == 1 ? translated("Lowest value") : translated("Highest value"));
            // editingFinished comes with Enter or when the field loses the focus, so a half-typed
            // number is not checked.
            connect(field, &QLineEdit::editingFinished, this, [this, r, c, field] { edited(r, c, field->text()); });
            table_->setCellWidget(r, c, field);
        }
    }
}

// Takes a changed cell, with a combo index for column 0 and text for the bounds, into the stored
// list. A row outside the list is ignored.
void ThresholdSheet::edited(int row, int column, const QVariant &value)
{
    QVariantList list = defaultArray(thresholdKey(disk_));
    if (row < 0 || row >= list.size())
        return;
    QVariantMap t = list[row].toMap();
    if (column == 0) {
        t[QStringLiteral("attribute")] = offered_.value(value.toInt());
    } else {
        // Both bounds are checked together: a pair that cannot hold is said under the table,
        // the fields keep what was typed, and nothing is stored until it is put right.
        auto *low = qobject_cast<QLineEdit *>(table_->cellWidget(row, 1));
        auto *high = qobject_cast<QLineEdit *>(table_->cellWidget(row, 2));
        const QString lowText = low ? low->text() : t.value(QStringLiteral("lowerBound")).toString();
        const QString highText = high ? high->text() : t.value(QStringLiteral("upperBound")).toString();
        // The edited column uses the passed value, the other one the text of its field, which may
        // be an earlier entry that was refused.
        const QString problem = editors::boundsProblem(column == 1 ? value.toString() : lowText,
                                                       column == 2 ? value.toString() : highText);
        for (QLineEdit *field : {low, high})
            if (field)
                field->setAccessibleDescription(problem);
        message_->setText(problem.isEmpty() ? QString()
                                            : makeLocalizedString("%@: %@", t.value(QStringLiteral("attribute")).toString(), problem));
        message_->setVisible(!problem.isEmpty());
        if (!problem.isEmpty())
            return;
        // Both bounds are written, not just the edited one. With -1 to 50 stored, a lowest value
        // of 60 is refused; raising the highest to 80 then makes the pair valid, and 60 and 80 are
        // stored together.
        t[QStringLiteral("lowerBound")] = *editors::boundOf(column == 1 ? value.toString() : lowText);
        t[QStringLiteral("upperBound")] = *editors::boundOf(column == 2 ? value.toString() : highText);
        // The fields show what is stored: whole numbers.
        if (low)
            low->setText(QString::number(t.value(QStringLiteral("lowerBound")).toLongLong()));
        if (high)
            high->setText(QString::number(t.value(QStringLiteral("upperBound")).toLongLong()));
    }
    list[row] = t;
    setDefaultArray(thresholdKey(disk_), list);
}

// The new row goes to the end of the stored list, and reload makes its widgets; the same attribute
// may appear in several rows.
void ThresholdSheet::addThreshold()
{
    QVariantList list = defaultArray(thresholdKey(disk_));
    list.append(editors::newThreshold(offered_));
    setDefaultArray(thresholdKey(disk_), list);
    reload();
}

void ThresholdSheet::removeThreshold()
{
    const int row = table_->currentRow();
    QVariantList list = defaultArray(thresholdKey(disk_));
    // currentRow is -1 when no row is current, and then nothing is removed.
    if (row < 0 || row >= list.size())
        return;
    list.removeAt(row);
    setDefaultArray(thresholdKey(disk_), list);
    reload();
}
