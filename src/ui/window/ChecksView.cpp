/*
 * Builds the settings pages of the checks from the registry's descriptions, so a new check or
 * option of a known kind needs no page code here. Each check gets a tab box with its schedule, its
 * notifications, disk tools where the description asks for them, and help. The controls are tied
 * to settings keys through the binder, and callbacks on stored values tell the controller what has
 * changed. Those callbacks look at the controller when they run, so the pages can be built and
 * used without one. Work that belongs elsewhere, such as editing texts or showing a document, goes
 * out through hooks.
 */
#include "ui/window/ChecksView.h"

#include "checks/DiskSpaceCheck.h"
#include "checks/SMARTCheck.h"
#include "core/CheckRegistry.h"
#include "core/Vigilon.h"
#include "disks/ZuHostInformation.h"
#include "history/CheckKinds.h"
#include "history/HistoryStore.h"
#include "support/Format.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "ui/disktools/DiskToolsPage.h"
#include "ui/disktools/Editors.h"
#include "ui/window/KernelLog.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/ToggleSwitch.h"
#include "ui/window/WindowParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tq;

namespace {

// A value counts as on when it converts to a number other than 0; an unset value converts to 0 and
// so counts as off.
bool isOn(const QVariant &v) { return v.toLongLong() != 0; }

} // namespace

ChecksView::ChecksView(Vigilon *controller, SettingsBinder &binder, Hooks hooks, QWidget *parent)
    : QTabWidget(parent), controller_(controller), binder_(binder), hooks_(std::move(hooks))
{
    setAccessibleName(translated(VG_TR_NOOP("Checks")));
    setDocumentMode(true);
    for (const CheckDescription &check : checkRegistry())
        addTab(buildCheckPage(check), translated(check.printableName));
}

QTabWidget *ChecksView::checkTabBox(const QString &name) const { return boxes_.value(name); }

void ChecksView::showCheck(const QString &name)
{
    if (QTabWidget *box = checkTabBox(name))
        setCurrentWidget(box);
}

void ChecksView::showCheckHelp(const QString &name)
{
    // Help is the last tab with or without Disk Tools: index 2 of three tabs or 3 of four. A tab
    // added after it in buildCheckPage() would break this.
    if (QTabWidget *box = checkTabBox(name))
        box->setCurrentIndex(box->count() - 1);
}

QWidget *ChecksView::buildCheckPage(const CheckDescription &check)
{
    const QString name = QString::fromLatin1(check.name);
    const QString printable = translated(check.printableName);
    auto *box = new QTabWidget;
    box->setAccessibleName(makeLocalizedString("%@ check", printable));
    boxes_.insert(name, box);
    box->addTab(window::scrolled(buildSchedule(check)), translated("Schedule"));
    box->addTab(window::scrolled(buildNotifications(check)), translated("Notifications"));
    if (check.diskTools)
        addDiskTools(box);
    box->addTab(window::documentView(makeString("help_%@.html", name), makeLocalizedString("Help on the %@ check", printable)),
                translated("Help"));
    return box;
}

QWidget *ChecksView::buildSchedule(const CheckDescription &check)
{
    const QString name = QString::fromLatin1(check.name);
    const QString printable = translated(check.printableName);
    auto *schedule = new QWidget;
    auto *form = new QFormLayout(schedule);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *enabled = new ToggleSwitch(makeLocalizedString("%@ check enabled", printable));
    binder_.bindSwitch(enabled, check.settingsKey("_enabled"));
    // The name is captured by value, since the callback runs long after this method has returned.
    binder_.onStored(check.settingsKey("_enabled"), [this, name] {
        if (controller_)
            controller_->checkEnabledChanged(name);
    });
    form->addRow(translated("Check enabled:"), enabled);
    auto interval = window::numberField(makeLocalizedString("%@ check interval in minutes", printable), translated("minutes"));
    binder_.bindInt(interval.field, check.settingsKey("_interval"), 1, 525600, interval.message); // up to a year
    binder_.onStored(check.settingsKey("_interval"), [this, name] {
        if (controller_)
            controller_->checkIntervalChanged(name);
    });
    form->addRow(translated(check.intervalLabel), interval.row);
    for (const CheckOption &option : check.options)
        addOption(form, check, option);
    return schedule;
}

void ChecksView::addOption(QFormLayout *form, const CheckDescription &check, const CheckOption &option)
{
    const QString key = QString::fromLatin1(option.key);
    const QString label = translated(option.label);
    const QString rowLabel = option.rowLabel ? translated(option.rowLabel) : label + QLatin1Char(':');
    // Set in each case to the widget that the enabling switch below acts on; for number rows that
    // is the field, not the row around it.
    QWidget *control = nullptr;
    switch (option.kind) {
    case CheckOption::Switch: {
        auto *sw = new ToggleSwitch(label);
        binder_.bindSwitch(sw, key);
        form->addRow(rowLabel, sw);
        control = sw;
        break;
    }
    case CheckOption::Number: {
        auto f = window::numberField(label, option.unit ? translated(option.unit) : QString());
        binder_.bindInt(f.field, key, option.min, option.max, f.message);
        form->addRow(rowLabel, f.row);
        control = f.field;
        break;
    }
    case CheckOption::Decimal: {
        auto f = window::numberField(label, option.unit ? translated(option.unit) : QString());
        if (option.unitKey) {
            auto *unit = new QComboBox;
            unit->setAccessibleName(option.unitLabel ? translated(option.unitLabel) : QString());
            // The item data is the position in the list, not the translated text, so unitChoices
            // must keep its order for stored values to keep their meaning.
            for (size_t i = 0; i < option.unitChoices.size(); ++i)
                unit->addItem(translated(option.unitChoices[i]), int(i));
            binder_.bindChoice(unit, QString::fromLatin1(option.unitKey));
            // Puts the unit choice right after the number field. This relies on the row built by
            // window::numberField: the first item of its layout must be a horizontal layout that
            // starts with the field.
            qobject_cast<QHBoxLayout *>(f.row->layout()->itemAt(0)->layout())->insertWidget(1, unit);
        }
        binder_.bindFloat(f.field, key, double(option.min), double(option.max), f.message);
        form->addRow(rowLabel, f.row);
        control = f.field;
        break;
    }
    case CheckOption::Choice: {
        auto *choice = new QComboBox;
        choice->setAccessibleName(label);
        for (size_t i = 0; i < option.choices.size(); ++i)
            choice->addItem(translated(option.choices[i]), int(i));
        binder_.bindChoice(choice, key);
        form->addRow(rowLabel, choice);
        control = choice;
        break;
    }
    case CheckOption::Exclusions: {
        const bool volumes = option.candidates == CheckOption::Volumes;
        auto *button = new QPushButton(volumes ? translated("Volumes Left Out…") : translated("Disks Left Out…"));
        button->setAccessibleName(volumes ? translated("Choose the volumes the disk-space check leaves out")
                                          : translated("Choose the disks this check leaves out"));
        // The option is captured by reference and read at the click, so it must be one of the
        // registry's lasting descriptions and not a temporary copy.
        connect(button, &QPushButton::clicked, this, [this, &option] { exclude(option); });
        form->addRow(QString(), button);
        control = button;
        break;
    }
    case CheckOption::SystemLog: {
        auto *log = window::linkLabel(label, QStringLiteral("log"), label, [](const QString &) { openKernelLog(); });
        form->addRow(QString(), log);
        control = log;
        break;
    }
    }
    // The control is usable while the value under enabledBy passes isOn, so one option can hang on
    // the switch of another.
    if (option.enabledBy && control)
        binder_.bindEnabled(control, QString::fromLatin1(option.enabledBy), isOn);
    // Some options change when the check has to run, so storing them leads to the same controller
    // call as a new interval.
    if (option.reschedules) {
        const QString name = QString::fromLatin1(check.name);
        binder_.onStored(key, [this, name] {
            if (controller_)
                controller_->checkIntervalChanged(name);
        });
    }
}

// Collects the names the user can choose from: the local volumes, or the names of the controller's
// disks, refreshed first so that a newly attached one is listed. Without a controller the disk
// list stays empty and the sheet still opens.
void ChecksView::exclude(const CheckOption &option)
{
    QStringList candidates;
    if (option.candidates == CheckOption::Volumes) {
        candidates = DiskSpaceCheck::localVolumes();
    } else if (controller_) {
        controller_->refreshDisks();
        for (const QVariantMap &disk : controller_->disks())
            candidates.append(disk.value(kDiskNameKey).toString());
    }
    auto *sheet = new ExclusionSheet(QString::fromLatin1(option.key), translated(option.label), candidates, window());
    // show() returns at once, so the sheet lives on after this method and has to delete itself
    // when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    excludeSheet_ = sheet;
}

// Builds one grid row per channel with a switch, its label and the repeat policy, then the status
// icon's switch and the button for the texts. The switches belong to this check; the repeat
// policies do not.
QWidget *ChecksView::buildNotifications(const CheckDescription &check)
{
    const QString name = QString::fromLatin1(check.name);
    const QString printable = translated(check.printableName);
    auto *notify = new QWidget;
    auto *grid = new QGridLayout(notify);
    grid->setColumnStretch(2, 1);
    struct Channel {
        const char *channel, *title;
    };
    const Channel channels[] = {{"alert", VG_TR_NOOP("Show a panel")},
                                {"onscreen", VG_TR_NOOP("Show a desktop notification")},
                                {"email", VG_TR_NOOP("Send an e-mail")},
                                {"launch", VG_TR_NOOP("Launch an application")}};
    grid->addWidget(new QLabel(translated("<b>On a problem</b>")), 0, 0, 1, 2);
    grid->addWidget(new QLabel(translated("<b>Repeat</b>")), 0, 2);
    int row = 1;
    for (const Channel &c : channels) {
        const QString channel = QString::fromLatin1(c.channel);
        // For the check "smart" and the channel "email" this gives smart_notification_email.
        const QString switchKey = makeString("%@_notification_%@", name, channel);
        auto *sw = new ToggleSwitch(makeLocalizedString("%@: %@", printable, translated(c.title)));
        binder_.bindSwitch(sw, switchKey);
        auto *label = new QLabel(translated(c.title));
        label->setBuddy(sw);
        auto *policy = new QComboBox;
        policy->setAccessibleName(makeLocalizedString("How often to repeat: %@", translated(c.title)));
        policy->addItem(translated("at every check"), 0);
        policy->addItem(translated("at most once an hour"), 1);
        policy->addItem(translated("at most every 2 hours"), 2);
        policy->addItem(translated("at most every 6 hours"), 3);
        policy->addItem(translated("only when the check turns to error"), 4);
        // The key holds the channel but not the check, for example notification_interval_email, so
        // a choice made here applies to the other checks' pages too. Only whether the box is
        // enabled depends on this check's switch.
        binder_.bindChoice(policy, makeString("notification_interval_%@", channel));
        binder_.bindEnabled(policy, switchKey, isOn);
        // The icon's configuration warning follows the channels in use.
        if (channel == QLatin1String("email") || channel == QLatin1String("launch"))
            binder_.onStored(switchKey, [this] {
                if (controller_)
                    controller_->checkPerformed();
            });
        grid->addWidget(sw, row, 0);
        grid->addWidget(label, row, 1);
        grid->addWidget(policy, row, 2);
        ++row;
    }
    auto *iconSwitch = new ToggleSwitch(makeLocalizedString("%@: colour the status icon", printable));
    binder_.bindSwitch(iconSwitch, check.settingsKey("_notification_icon"));
    binder_.onStored(check.settingsKey("_notification_icon"), [this] {
        // The order matters: the settings are synchronised before the controller is told to look
        // at the state again.
        tq_defaults_synchronize();
        if (controller_)
            controller_->checkPerformed();
    });
    grid->addWidget(iconSwitch, row, 0);
    grid->addWidget(new QLabel(translated("Colour the status icon")), row, 1);
    ++row;
    auto *texts = new QPushButton(translated("Notification Texts…"));
    texts->setAccessibleName(translated("Edit the notification texts"));
    connect(texts, &QPushButton::clicked, this, [this] {
        if (hooks_.editTexts)
            hooks_.editTexts();
    });
    grid->addWidget(texts, row, 0, 1, 2, Qt::AlignLeft);
    // The empty row after the last one takes the spare height, which keeps the rows together at
    // the top.
    grid->setRowStretch(row + 1, 1);
    return notify;
}

// Gives null without a controller, without a check of that name, or when it is of another class,
// so callers have to test the result. It is looked up at each use rather than kept in the hooks.
SMARTCheck *ChecksView::smartCheck() const
{
    return controller_ ? dynamic_cast<SMARTCheck *>(controller_->checkNamed(QStringLiteral("smart"))) : nullptr;
}

// The S.M.A.R.T. check's disk tools: the attached disks, their reports, self-tests by hand and
// the thresholds of their attributes.
void ChecksView::addDiskTools(QTabWidget *box)
{
    SelfTestFollower::Hooks hooks;
    hooks.run = [](int disk, DriveToolUse use) { return runDriveTool(disk, use, 0); };
    hooks.background = [](std::function<QString()> work, std::function<void(QString)> done) {
        // The work runs in the background and its result goes back to the main thread before done
        // is called, since widgets may be touched only there. Both functions are captured by
        // value, as they are needed after this call has returned.
        dispatch_async_back([work, done] {
            const QString result = work();
            dispatch_async_main([done, result] { done(result); });
        });
    };
    hooks.scheduledTestRunning = [this] {
        auto *smart = smartCheck();
        return smart && smart->selftestInProgress();
    };
    hooks.record = [](const QString &testName, float value) {
        // Without a history store the result is not recorded, and nothing is reported about it.
        if (HistoryStore *store = HistoryStore::shared())
            store->addEntry(kCheckSMARTSelftest, testName, value);
    };
    // The member holds a single page, so at most one check's description may ask for disk tools.
    diskTools_ = new DiskToolsPage(controller_, std::move(hooks));
    // This callback and the next answer false when there is no S.M.A.R.T. check, and the verdict
    // below is then a default one, so the page needs no test of its own.
    diskTools_->setAcceptBaseline([this](const QString &device) {
        auto *smart = smartCheck();
        return smart && smart->acceptBaseline(device);
    });
    diskTools_->setValuesGrew([this](const QString &device) {
        auto *smart = smartCheck();
        return smart && smart->valuesGrew(device);
    });
    diskTools_->setRisk([](const QString &device) { return risk::latest(device); });
    diskTools_->setDriveToolVerdict([this](const QString &device) {
        auto *smart = smartCheck();
        return smart ? smart->driveToolVerdict(device) : SMARTCheck::DriveToolVerdict{};
    });
    // While a self-test started here is followed, no scheduled set starts.
    connect(&diskTools_->follower(), &SelfTestFollower::changed, this,
            [this] { SMARTCheck::setManualSelftestRunning(diskTools_->follower().isFollowing()); });
    // The page just names the document; showing it is left to the hook given to the constructor,
    // and without that hook the request has no effect.
    connect(diskTools_, &DiskToolsPage::helpRequested, this, [this](const QString &page) {
        if (hooks_.showDocument)
            hooks_.showDocument(page);
    });
    box->addTab(diskTools_, translated("Disk Tools"));
    // The page is refreshed when its tab comes to the front, not while the view is being built.
    // Comparing the widget instead of an index keeps this right if the tabs are reordered.
    connect(box, &QTabWidget::currentChanged, this, [this, box](int index) {
        if (box->widget(index) == diskTools_)
            diskTools_->refresh();
    });
}
