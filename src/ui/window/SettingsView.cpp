/*
 * Builds the settings pane and keeps its labels in step with the stored settings. The constructor
 * makes one group box per topic, and the builders fill the label pointers that the refresh methods
 * write to later, so building has to come first. Controls with a plain value are bound to a
 * setting key through the binder, with callbacks that pass a change on to the hooks or the
 * controller. The login switch, the launch target and the export folder are handled here instead:
 * an action changes the state, then the state is read again and shown. Hooks may be left empty, so
 * they are tested before a call.
 */
#include "ui/window/SettingsView.h"

#include "core/LaunchTarget.h"
#include "core/StatusPresentation.h"
#include "core/Vigilon.h"
#include "export/MetricsExporter.h"
#include "export/Textfile.h"
#include "mail/EmailService.h"
#include "support/Alert.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "ui/tray/IconLibrary.h"
#include "ui/window/SettingsBinder.h"
#include "ui/window/ToggleSwitch.h"
#include "ui/window/WindowParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

using namespace tq;

// The refresh calls stand last because they write to labels that the builders create. The login
// switch is not read here: it stays off until refreshLogin is called. The e-mail text is filled in
// by buildNotifications, which needs mail_ to be set already.
SettingsView::SettingsView(Vigilon *controller, EmailService *mail, SettingsBinder &binder, Hooks hooks, QWidget *parent)
    : QWidget(parent), controller_(controller), mail_(mail), binder_(binder), hooks_(std::move(hooks))
{
    setAccessibleName(translated(VG_TR_NOOP("Settings")));
    setObjectName(QStringLiteral("customView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildIcons());
    layout->addWidget(buildStart());
    layout->addWidget(buildNotifications());
    layout->addWidget(buildDailyReport());
    layout->addWidget(buildHistory());
    layout->addWidget(buildExport());
    layout->addStretch(1);
    refreshIconPreviews();
    refreshLaunchTarget();
    refreshExportFolder();
}

// The names are those that linkTarget passes on as highlight. Any other name, the empty one
// included, gives a null pointer, so the caller has to test the result. The rows stay owned by the
// pane.
QWidget *SettingsView::field(const QString &name) const
{
    if (name == QLatin1String("email"))
        return emailRow_;
    if (name == QLatin1String("start"))
        return startRow_;
    if (name == QLatin1String("launch"))
        return launchRow_;
    return nullptr;
}

// ---- Icons ----------------------------------------------------------------------------------

QWidget *SettingsView::buildIcons()
{
    auto *box = new QGroupBox(translated("Icons"));
    auto *form = new QFormLayout(box);
    auto *display = new QComboBox;
    display->setAccessibleName(translated("Where Vigilon shows its icon"));
    // The numbers are the item data and carry the meaning, not the position or the translated
    // label. The same value of "display_option" later decides, through showsTaskbarIcon and
    // showsTrayIcon, which icon set popup is enabled.
    display->addItem(translated("No icon"), 0);
    display->addItem(translated("Taskbar (window) only"), 1);
    display->addItem(translated("System tray only"), 2);
    display->addItem(translated("Taskbar and system tray"), 3);
    binder_.bindChoice(display, QStringLiteral("display_option"));
    binder_.onStored(QStringLiteral("display_option"), [this] {
        // The settings are synchronized before the hook runs, so whatever the hook starts comes
        // after the new value has been stored.
        tq_defaults_synchronize();
        if (hooks_.displayOptionChanged)
            hooks_.displayOptionChanged();
    });
    form->addRow(translated("Show the icon in:"), display);
    // The taskbar row has to be made before the tray row. Each call appends three labels to
    // iconPreviews_, and refreshIconPreviews expects the taskbar ones at 0 to 2 and the tray ones
    // at 3 to 5.
    form->addRow(translated("Taskbar icon:"), iconSetPopup(QStringLiteral("dock"), status::dockIconSetNames(),
                                                            QStringLiteral("dock_iconset"), &status::showsTaskbarIcon));
    form->addRow(translated("Tray icon:"), iconSetPopup(QStringLiteral("menu"), status::menuIconSetNames(),
                                                         QStringLiteral("menu_iconset"), &status::showsTrayIcon));
    return box;
}

// Makes one row: the popup with the icon sets and three previews beside it. A place of "menu"
// gives the names and sizes for the tray, any other place those for the taskbar. The function
// shown tells from the value of "display_option" whether that icon is in use at all.
QWidget *SettingsView::iconSetPopup(const QString &place, const QStringList &names, const QString &settingKey, bool (*shown)(qint64))
{
    const bool menu = place == QLatin1String("menu");
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *popup = new QComboBox;
    popup->setObjectName(menu ? QStringLiteral("menuIconPopup") : QStringLiteral("dockIconPopup"));
    popup->setAccessibleName(menu ? translated("Tray icon set") : translated("Taskbar icon set"));
    // The item data counts from 0, while previewIconName is given a number counting from 1. The
    // first set therefore has data 0 and the preview numbered 1, the second data 1 and the preview
    // numbered 2.
    for (int n = 0; n < names.size(); ++n)
        popup->addItem(QIcon(icons::iconPreview(status::previewIconName(place, n + 1))), names[n], n);
    binder_.bindChoice(popup, settingKey);
    // The popup follows another setting than its own: with "Taskbar (window) only" chosen, for
    // example, the predicate is asked about the value 1. The function pointer is captured by value
    // because the callback outlives this call.
    binder_.bindEnabled(popup, QStringLiteral("display_option"), [shown](const QVariant &v) { return shown(v.toLongLong()); });
    binder_.onStored(settingKey, [this] {
        if (hooks_.iconsetChanged)
            hooks_.iconsetChanged();
        // Draws the previews of both rows again, not just those of the popup that changed. This
        // happens after the hook and also when no hook is set.
        refreshIconPreviews();
    });
    h->addWidget(popup);
    for (int s = 0; s < 3; ++s) {
        auto *preview = new QLabel;
        // The labels have a fixed size and scale their contents, so the larger pixmaps that
        // refreshIconPreviews sets do not stretch the row.
        preview->setFixedSize(menu ? QSize(22, 22) : QSize(32, 32));
        preview->setScaledContents(true);
        h->addWidget(preview);
        // The list only refers to the labels. The row owns them once they are in its layout.
        iconPreviews_.append(preview);
    }
    h->addStretch(1);
    return row;
}

// Reads both icon set numbers from the settings and redraws the six previews, one for each state
// and place.
void SettingsView::refreshIconPreviews()
{
    // Until both popups have been built there are fewer than six labels, and the index 3 + s below
    // would run past the end of the list.
    if (iconPreviews_.size() < 6)
        return;
    const qint64 dock = defaultInt(QStringLiteral("dock_iconset"));
    const qint64 menu = defaultInt(QStringLiteral("menu_iconset"));
    // The order is O.K., warning, error, as the previews stand from left to right. For s = 0 the
    // state is 3, which goes to label 0 for the taskbar and label 3 for the tray.
    const int states[] = {3, 2, 1};
    for (int s = 0; s < 3; ++s) {
        // The pixmaps are asked for at twice the label size, 64 for 32 here and 44 for 22 below,
        // which leaves detail to spare on screens with a high pixel density.
        iconPreviews_[s]->setPixmap(icons::iconImageWithName(status::dockIconName(dock, states[s])).pixmap(64, 64));
        iconPreviews_[3 + s]->setPixmap(icons::iconImageWithName(status::menuIconName(menu, states[s])).pixmap(44, 44));
        iconPreviews_[s]->setAccessibleName(makeLocalizedString("Taskbar icon preview: %@", status::stateWord(states[s])));
        iconPreviews_[3 + s]->setAccessibleName(makeLocalizedString("Tray icon preview: %@", status::stateWord(states[s])));
    }
}

// ---- Start at login -------------------------------------------------------------------------

QWidget *SettingsView::buildStart()
{
    auto *box = new QGroupBox(translated("Start"));
    auto *layout = new QVBoxLayout(box);
    // Kept as a member so that field("start") can hand out the whole row, with the switch and its
    // label.
    startRow_ = new QWidget;
    startRow_->setObjectName(QStringLiteral("startTextField"));
    auto *h = new QHBoxLayout(startRow_);
    h->setContentsMargins(4, 4, 4, 4);
    auto *start = new ToggleSwitch(translated("Start Vigilon at login"));
    start->setObjectName(QStringLiteral("startbutton"));
    auto *label = new QLabel(translated("Start Vigilon at login"));
    label->setBuddy(start);
    h->addWidget(start);
    h->addWidget(label, 1);
    layout->addWidget(startRow_);
    startInfoText_ = new QLabel(translated("Vigilon can only warn you while it runs. Let it start when you log in."));
    startInfoText_->setWordWrap(true);
    layout->addWidget(startInfoText_);
    startSwitch_ = start;
    // The switch shows what the desktop reports, not what was clicked. The change is tried first,
    // then the state is read back. If turning on fails, done and now are both false: the alert
    // appears, the switch goes back to off and the hint stays visible. A missing setLoginItem hook
    // counts as a failure.
    connect(start, &QAbstractButton::toggled, this, [this, start](bool on) {
        const bool done = hooks_.setLoginItem ? hooks_.setLoginItem(on) : false;
        const bool now = hooks_.isLoginItem ? hooks_.isLoginItem() : false;
        if (!done)
            alert(translated(VG_TR_NOOP("Start at login")),
                  on ? translated("Vigilon could not add itself to the programs started at login. The log file tells why.")
                     : translated("Vigilon could not remove itself from the programs started at login. The log file tells why."),
                  translated("OK"));
        // Without the blocker, setting the switch back would emit toggled again and run this
        // handler a second time, with another attempt to change the login item.
        const QSignalBlocker block(start);
        start->setChecked(now);
        startInfoText_->setVisible(!now);
        // The status pane has a row of its own for start at login, so it is told even when the
        // change failed.
        if (hooks_.statusChanged)
            hooks_.statusChanged();
    });
    return box;
}

// Reads the state through the hook and sets the switch and the hint to match. Without a hook the
// answer counts as off.
void SettingsView::refreshLogin()
{
    const bool login = hooks_.isLoginItem ? hooks_.isLoginItem() : false;
    if (auto *b = qobject_cast<QAbstractButton *>(startSwitch_)) {
        // Reading the state must not change it: with signals on, setChecked would run the toggled
        // handler, which calls setLoginItem.
        const QSignalBlocker block(b);
        b->setChecked(login);
    }
    startInfoText_->setVisible(!login);
}

// ---- Notifications: the launched application, e-mail, the texts ------------------------------

QWidget *SettingsView::buildNotifications()
{
    auto *box = new QGroupBox(translated("Notifications"));
    auto *layout = new QVBoxLayout(box);
    launchRow_ = new QWidget;
    launchRow_->setObjectName(QStringLiteral("launchTextField"));
    auto *lh = new QHBoxLayout(launchRow_);
    lh->setContentsMargins(4, 4, 4, 4);
    lh->addWidget(new QLabel(translated("Application to launch:")));
    launchPath_ = new QLabel;
    launchPath_->setObjectName(QStringLiteral("launchPathControl"));
    launchPath_->setAccessibleName(translated("Application to launch"));
    launchPath_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    launchPath_->setMinimumWidth(120);
    // With the Ignored policy the length of the path has no say in the width of the pane. A long
    // path is cut off instead, and refreshLaunchTarget puts the whole of it in the tool tip. The
    // minimum width above keeps some of it in view.
    launchPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lh->addWidget(launchPath_, 1);
    auto *choose = new QPushButton(translated("Choose…"));
    choose->setAccessibleName(translated("Choose the application to launch"));
    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseLaunchTarget);
    lh->addWidget(choose);
    auto *clear = new QPushButton(translated("Remove"));
    clear->setAccessibleName(translated("Remove the application to launch"));
    connect(clear, &QPushButton::clicked, this, [this] {
        // Removing the key, rather than storing an empty address, is what takes the target away.
        // The row is refreshed afterwards because it is filled from the configured target.
        removeDefault(QStringLiteral("notification_launch_url"));
        tq_defaults_synchronize();
        refreshLaunchTarget();
    });
    lh->addWidget(clear);
    layout->addWidget(launchRow_);
    launchMessage_ = SettingsBinder::messageLabel();
    layout->addWidget(launchMessage_);

    emailRow_ = new QWidget;
    emailRow_->setObjectName(QStringLiteral("emailTextField"));
    auto *eh = new QHBoxLayout(emailRow_);
    eh->setContentsMargins(4, 4, 4, 4);
    eh->addWidget(new QLabel(translated("E-mail:")));
    // Without a mail service the label starts empty. Later changes arrive through refreshEmail.
    emailText_ = new QLabel(mail_ ? mail_->emailText() : QString());
    emailText_->setWordWrap(true);
    emailText_->setAccessibleName(translated("E-mail status"));
    eh->addWidget(emailText_, 1);
    auto *configure = new QPushButton(translated("Configure E-mail…"));
    configure->setAccessibleName(translated("Configure e-mail"));
    connect(configure, &QPushButton::clicked, this, [this] {
        if (hooks_.configureEmail)
            hooks_.configureEmail();
    });
    eh->addWidget(configure);
    layout->addWidget(emailRow_);
    auto *texts = new QPushButton(translated("Notification Texts…"));
    texts->setAccessibleName(translated("Edit the notification texts"));
    connect(texts, &QPushButton::clicked, this, [this] {
        if (hooks_.editTexts)
            hooks_.editTexts();
    });
    layout->addWidget(texts, 0, Qt::AlignLeft);
    return box;
}

// mail_ is a QPointer and turns null when the service is destroyed. The label then keeps the last
// text it had.
void SettingsView::refreshEmail()
{
    if (emailText_ && mail_)
        emailText_->setText(mail_->emailText());
}

// Shows one of three cases: no target, a target without a problem, or a target with its problem
// below it. The path is shown in the last case too, so the user sees which application is meant.
void SettingsView::refreshLaunchTarget()
{
    const LaunchTarget target = configuredLaunchTarget();
    if (target.state == LaunchTarget::None) {
        launchPath_->setText(translated("none"));
        launchMessage_->hide();
        return;
    }
    launchPath_->setText(target.path);
    launchPath_->setToolTip(target.path);
    const QString problem = target.problem();
    launchMessage_->setText(problem);
    launchMessage_->setVisible(!problem.isEmpty());
    // The problem is attached to the path label as well, so assistive tools can report it together
    // with the path.
    launchPath_->setAccessibleDescription(problem);
}

// Asks for an application and stores it only if it can be started. A cancelled dialog and an
// unusable file both leave the old setting untouched.
void SettingsView::chooseLaunchTarget()
{
    QString start = QStringLiteral("/usr/share/applications");
    const QUrl current = defaultURL(QStringLiteral("notification_launch_url"));
    // The dialog opens where the current target lies, provided that folder still exists. The file
    // itself may be gone: for /opt/tool/tool.desktop it is enough that /opt/tool is there. An
    // address that is not a local file leaves the default folder.
    if (current.isLocalFile() && QFileInfo(current.toLocalFile()).dir().exists())
        start = QFileInfo(current.toLocalFile()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, translated("Choose the application to launch on a problem"), start,
                                                      translated("Applications (*.desktop);;All files (*)"));
    if (file.isEmpty())
        return;
    // Chosen and gone again before it was stored: say so, keep the old target.
    const QUrl chosen = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // Every state other than Usable is turned down here, before anything is written.
    if (launchTarget(chosen).state != LaunchTarget::Usable) {
        alert(translated(VG_TR_NOOP("Launch application")),
              makeLocalizedString("\"%@\" cannot be started. The application to launch stays as it was.", file), translated("OK"));
        return;
    }
    // The order matters: the address is stored first, then the controller verifies the launch
    // settings, and the hook comes last. The launch row of the status pane takes its verdict from
    // the controller, so telling it earlier could show the old one.
    setDefaultURL(QStringLiteral("notification_launch_url"), chosen);
    tq_defaults_synchronize();
    if (controller_) {
        controller_->verifyLaunchSettings();
        controller_->checkPerformed();
    }
    refreshLaunchTarget();
    if (hooks_.statusChanged)
        hooks_.statusChanged();
}

// ---- Daily report ----------------------------------------------------------------------------

QWidget *SettingsView::buildDailyReport()
{
    auto *box = new QGroupBox(translated("Daily status report"));
    auto *h = new QHBoxLayout(box);
    auto *daily = new ToggleSwitch(translated("Send a daily status report by e-mail"));
    binder_.bindSwitch(daily, QStringLiteral("status_email"));
    auto *label = new QLabel(translated("Send a status report by e-mail every day at"));
    label->setBuddy(daily);
    auto *hour = new QComboBox;
    hour->setAccessibleName(translated("Hour of the daily status report"));
    // Offers the 24 full hours, with the hour 0 to 23 as item data and the text in the user's own
    // time format. Hour 8 reads "08:00" with the format HH:mm and "8:00 AM" with h:mm AP. Seconds
    // are cut from the format if it has them.
    for (int n = 0; n < 24; ++n)
        hour->addItem(QLocale().toString(QTime(n, 0), QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"))), n);
    binder_.bindChoice(hour, QStringLiteral("status_email_time"));
    // The hour can be chosen only while the report is turned on, that is while "status_email" is
    // not 0.
    binder_.bindEnabled(hour, QStringLiteral("status_email"), [](const QVariant &v) { return v.toLongLong() != 0; });
    // Turning the report on or off and moving its hour both reach the controller by the same call.
    // The controller is tested inside the callback because it may be gone by the time a setting is
    // stored.
    for (const char *k : {"status_email", "status_email_time"})
        binder_.onStored(QString::fromLatin1(k), [this] {
            if (controller_)
                controller_->changeStatusmailTime();
        });
    h->addWidget(daily);
    h->addWidget(label);
    h->addWidget(hour);
    h->addStretch(1);
    return box;
}

// ---- History ---------------------------------------------------------------------------------

QWidget *SettingsView::buildHistory()
{
    auto *box = new QGroupBox(translated(VG_TR_NOOP("History")));
    auto *form = new QFormLayout(box);
    auto compress = window::numberField(translated("Thin out the history after"), translated("days"));
    // The limits are 1 and 36500 days, the latter being 100 years of 365 days. The binder also
    // gets the message label that numberField made for this row, so each field has its own place
    // for messages.
    binder_.bindInt(compress.field, QStringLiteral("compress_database_entries_olderthan"), 1, 36500, compress.message);
    form->addRow(translated("Thin out entries older than:"), compress.row);
    auto erase = window::numberField(translated("Delete the history after"), translated("days"));
    binder_.bindInt(erase.field, QStringLiteral("erase_database_entries_olderthan"), 1, 36500, erase.message);
    form->addRow(translated("Delete entries older than:"), erase.row);
    return box;
}

// ---- The readings for Prometheus (node_exporter's textfile collector) -----------------------

QWidget *SettingsView::buildExport()
{
    auto *box = new QGroupBox(translated("Prometheus export"));
    auto *layout = new QVBoxLayout(box);
    auto *hint = new QLabel(translated("After every check run Vigilon writes its readings to vigilon.prom in this folder, in Prometheus' text format, for node_exporter's textfile collector (for example /var/lib/prometheus/node-exporter)."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(translated("Folder:")));
    exportPath_ = new QLabel;
    exportPath_->setAccessibleName(translated("Folder of the Prometheus export"));
    exportPath_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // As with the launch path, a long folder name does not widen the pane. The tool tip holds the
    // full text.
    exportPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(exportPath_, 1);
    auto *choose = new QPushButton(translated("Choose…"));
    choose->setAccessibleName(translated("Choose the folder of the Prometheus export"));
    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseExportFolder);
    row->addWidget(choose);
    auto *none = new QPushButton(translated("Remove"));
    none->setAccessibleName(translated("Stop the Prometheus export"));
    connect(none, &QPushButton::clicked, this, [this] {
        // No stored folder means no export, so removing the key is the way to turn it off.
        removeDefault(metrics::kTextfileFolderKey);
        tq_defaults_synchronize();
        refreshExportFolder();
    });
    row->addWidget(none);
    layout->addLayout(row);
    exportMessage_ = SettingsBinder::messageLabel();
    layout->addWidget(exportMessage_);
    return box;
}

// An empty folder is the normal state without an export and not a problem, so folderProblem is
// asked only when a folder is set. The tool tip, message and description are written in both
// cases, which clears what an earlier folder left behind.
void SettingsView::refreshExportFolder()
{
    const QString folder = defaultString(metrics::kTextfileFolderKey);
    exportPath_->setText(folder.isEmpty() ? translated("none (no export)") : folder);
    exportPath_->setToolTip(folder);
    const QString problem = folder.isEmpty() ? QString() : metrics::folderProblem(folder);
    exportMessage_->setText(problem);
    exportMessage_->setVisible(!problem.isEmpty());
    exportPath_->setAccessibleDescription(problem);
}

// Unlike the launch target, the folder is stored without a test. refreshExportFolder then shows
// any problem under the path, so the user can keep the folder and put it right. A cancelled dialog
// gives an empty name and changes nothing.
void SettingsView::chooseExportFolder()
{
    const QString current = defaultString(metrics::kTextfileFolderKey);
    const QString folder = QFileDialog::getExistingDirectory(this, translated("Choose the folder of the Prometheus export"),
                                                             current.isEmpty() ? QStringLiteral("/var/lib/prometheus") : current);
    if (folder.isEmpty())
        return;
    setDefaultString(metrics::kTextfileFolderKey, folder);
    tq_defaults_synchronize();
    refreshExportFolder();
}
