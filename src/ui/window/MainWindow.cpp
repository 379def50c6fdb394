#include "ui/window/MainWindow.h"

#include "core/CheckRegistry.h"
#include "core/StatusPresentation.h"
#include "core/Vigilon.h"
#include "history/HistoryStore.h"
#include "ui/history/HistoryPane.h"
#include "checks/DiskSpaceCheck.h"
#include "checks/SMARTCheck.h"
#include "disks/ZuHostInformation.h"
#include "export/MetricsExporter.h"
#include "export/Textfile.h"
#include "history/CheckKinds.h"
#include "support/Loop.h"
#include "ui/disktools/DiskToolsPage.h"
#include "ui/disktools/Editors.h"
#include "mail/EmailService.h"
#include "support/Alert.h"
#include "support/CrashReports.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "ui/docs/DocumentationWindow.h"
#include "ui/docs/ZuWKWebView.h"
#include "ui/tray/IconLibrary.h"
#include "ui/window/EmailSheet.h"
#include "ui/window/KernelLog.h"
#include "ui/window/TextsSheet.h"
#include "ui/window/ToggleSwitch.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tq;

namespace {


QPixmap dot(const QString &name) { return icons::iconImageWithName(name).pixmap(16, 16); }

QStringList printableNames()
{
    QStringList names;
    for (const CheckDescription &check : checkRegistry())
        names.append(translated(check.printableName));
    return names;
}

QStringList checkNames() { return registeredCheckNames(); }
int checkCount() { return int(checkRegistry().size()); }

// A label whose links carry a window tag ("tag:10"); reachable with Tab, opened with Enter.
QLabel *linkLabel(const QString &text, int tag, const QString &accessibleName, std::function<void(int)> action)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"tag:%1\">%2</a>").arg(tag).arg(text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(accessibleName);
    QObject::connect(label, &QLabel::linkActivated, label, [action](const QString &link) {
        action(link.mid(4).toInt());
    });
    return label;
}

// A number field with its unit and the line that says what is wrong with it.
struct NumberField {
    QWidget *row;
    QLineEdit *field;
    QLabel *message;
};

NumberField numberField(const QString &accessibleName, const QString &unit)
{
    auto *row = new QWidget;
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit;
    field->setAccessibleName(accessibleName);
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    h->addWidget(field);
    if (!unit.isEmpty())
        h->addWidget(new QLabel(unit));
    h->addStretch(1);
    v->addLayout(h);
    auto *message = SettingsBinder::messageLabel();
    v->addWidget(message);
    return {row, field, message};
}

QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to its fields, and the area follows the focused one.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// A document of the application in the window (Read Me, FAQ, a check's help page); the view
// loads it the first time its page is shown.
QWidget *documentView(const QString &page, const QString &accessibleName)
{
    auto *view = new ZuWKWebView(page);
    view->setAccessibleName(accessibleName);
    return view;
}

} // namespace

MainWindow::MainWindow(Vigilon *controller, EmailService *mail, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), controller_(controller), mail_(mail), hooks_(std::move(hooks))
{
    setWindowTitle(QStringLiteral("Vigilon"));
    setWindowIcon(icons::applicationIcon());
    setAccessibleName(translated("Vigilon"));

    auto *toolbar = new QToolBar(translated("Panes"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setAccessibleName(translated("Panes"));
    addToolBar(Qt::TopToolBarArea, toolbar);
    auto *group = new QActionGroup(this);
    struct Item {
        const char *title, *theme;
        QStyle::StandardPixmap fallback;
    };
    const Item items[] = {{VG_TR_NOOP("Status"), "dialog-information", QStyle::SP_MessageBoxInformation},
                          {VG_TR_NOOP("Checks"), "drive-harddisk", QStyle::SP_DriveHDIcon},
                          {VG_TR_NOOP("Settings"), "preferences-system", QStyle::SP_FileDialogDetailedView},
                          {VG_TR_NOOP("History"), "x-office-spreadsheet", QStyle::SP_FileDialogContentsView},
                          {VG_TR_NOOP("About"), "help-about", QStyle::SP_DialogHelpButton}};
    for (int n = 0; n < 5; ++n) {
        // The desktop's icon theme where it has the icon; the checks show one of our drives.
        const QIcon fallback = n == ChecksPane ? icons::iconImageWithName(QStringLiteral("iconset_dock_1_ok"))
                                               : style()->standardIcon(items[n].fallback);
        const QIcon icon = QIcon::fromTheme(QLatin1String(items[n].theme), fallback);
        auto *action = new QAction(icon, translated(items[n].title), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)));
        action->setToolTip(makeString("%@ (%@)", action->text(), action->shortcut().toString(QKeySequence::NativeText)));
        action->setData(n);
        group->addAction(action);
        toolbar->addAction(action);
        connect(action, &QAction::triggered, this, [this, n] { toolbarClicked(n); });
        toolbarItems_.append(action);
    }

    stack_ = new QStackedWidget;
    stack_->addWidget(buildStatusPane());
    stack_->addWidget(buildChecksPane());
    stack_->addWidget(buildSettingsPane());
    stack_->addWidget(buildHistoryPane());
    stack_->addWidget(buildAboutPane());
    setCentralWidget(stack_);

    if (controller_)
        connect(controller_, &Vigilon::stateChanged, this, [this] {
            refreshChecks();
            if (currentPane() == StatusPane)
                refreshStatus();
        });
    if (mail_)
        connect(mail_, &EmailService::emailStatusChanged, this, [this] {
            if (currentPane() == StatusPane)
                refreshStatus();
            if (settingsEmailText_ && mail_)
                settingsEmailText_->setText(mail_->emailText());
        });
    connect(&binder_, &SettingsBinder::changedElsewhere, this, [this] {
        refreshLaunchTarget();
        refreshExportFolder();
        updateIconsetPaths();
        refreshStatus();
    });
    updateIconsetPaths();
    refreshLaunchTarget();
    refreshExportFolder();
    toolbarClicked(StatusPane);
}

MainWindow::~MainWindow() = default;

int MainWindow::currentPane() const { return stack_->currentIndex(); }

QTabWidget *MainWindow::checkTabBox(int check) const
{
    return check >= 0 && check < checkTabBoxes_.size() ? checkTabBoxes_[check] : nullptr;
}

QWidget *MainWindow::emailSheet() const { return emailSheet_; }
QWidget *MainWindow::textsSheet() const { return textsSheet_; }

void MainWindow::toolbarClicked(int pane)
{
    if (pane < 0 || pane >= stack_->count())
        return;
    stack_->setCurrentIndex(pane);
    toolbarItems_[pane]->setChecked(true);
    // The original layout's pane area under the tool bar Qt draws here; the width stays.
    const int toolbarHeight = findChild<QToolBar *>(QStringLiteral("toolbar"))->sizeHint().height();
    resize(kWidth, kPaneHeight + toolbarHeight);
    switch (pane) {
    case HistoryPane:
        historyPane_->refresh();
        break;
    case SettingsPane: {
        const bool login = hooks_.isLoginItem ? hooks_.isLoginItem() : false;
        if (auto *b = qobject_cast<QAbstractButton *>(startbutton_)) {
            const QSignalBlocker block(b);
            b->setChecked(login);
        }
        startInfoText_->setVisible(!login);
        break;
    }
    case StatusPane:
        refreshStatus();
        break;
    default:
        break;
    }
}

void MainWindow::showAbout()
{
    toolbarClicked(AboutPane);
    documentationTabView_->setCurrentIndex(0);
}

void MainWindow::showHelp()
{
    toolbarClicked(AboutPane);
    documentationTabView_->setCurrentIndex(1);
}

// ---- Status pane ------------------------------------------------------------------------

QWidget *MainWindow::buildStatusPane()
{
    auto *pane = new QWidget;
    pane->setAccessibleName(translated(VG_TR_NOOP("Status")));
    auto *layout = new QVBoxLayout(pane);

    auto *checks = new QGroupBox(translated(VG_TR_NOOP("Checks")));
    auto *grid = new QGridLayout(checks);
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(10);
    for (int k = 0; k < checkCount(); ++k) {
        CheckRow row{new QLabel, new QLabel, new QLabel};
        row.image->setAccessibleName(makeLocalizedString("%@ status image", printableNames()[k]));
        row.status->setAccessibleName(makeLocalizedString("%@ status", printableNames()[k]));
        row.detail->setAccessibleName(makeLocalizedString("%@ details", printableNames()[k]));
        row.detail->setWordWrap(true);
        row.detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *title = linkLabel(printableNames()[k], k, makeLocalizedString("Settings of the %@ check", printableNames()[k]),
                                [this](int tag) { linkedTitleClicked(tag); });
        grid->addWidget(row.image, 2 * k, 0, Qt::AlignTop);
        grid->addWidget(title, 2 * k, 1, Qt::AlignTop);
        grid->addWidget(row.status, 2 * k, 2, Qt::AlignTop);
        grid->addWidget(row.detail, 2 * k + 1, 1, 1, 2);
        checkRows_.append(row);
    }
    layout->addWidget(checks);

    auto *config = new QGroupBox(translated("Configuration"));
    auto *cgrid = new QGridLayout(config);
    cgrid->setColumnStretch(2, 1);
    cgrid->setHorizontalSpacing(10);
    auto addRow = [&](int r, const char *title, int tag, QLabel *&icon, QLabel *&text) {
        icon = new QLabel;
        text = new QLabel;
        text->setWordWrap(true);
        icon->setAccessibleName(makeLocalizedString("%@ status image", translated(title)));
        text->setAccessibleName(translated(title));
        cgrid->addWidget(icon, r, 0, Qt::AlignTop);
        cgrid->addWidget(linkLabel(translated(title), tag, makeLocalizedString("Change: %@", translated(title)), [this](int t) { linkedTitleClicked(t); }), r, 1,
                         Qt::AlignTop);
        cgrid->addWidget(text, r, 2);
    };
    addRow(0, VG_TR_NOOP("E-mail notification"), 10, statusEmailIcon_, statusEmailText_);
    addRow(1, VG_TR_NOOP("Launch application"), 13, statusLaunchIcon_, statusLaunchText_);
    addRow(2, VG_TR_NOOP("Start at login"), 11, statusAutolaunchIcon_, statusAutolaunchText_);
    statusEmailText_->setObjectName(QStringLiteral("statusEmailText"));
    statusLaunchText_->setObjectName(QStringLiteral("statusLaunchText"));
    statusAutolaunchText_->setObjectName(QStringLiteral("statusAutolaunchText"));
    statusEmailIcon_->setObjectName(QStringLiteral("statusEmailIcon"));
    statusLaunchIcon_->setObjectName(QStringLiteral("statusLaunchIcon"));
    statusAutolaunchIcon_->setObjectName(QStringLiteral("statusAutolaunchIcon"));
    layout->addWidget(config);
    layout->addStretch(1);
    refreshChecks();
    return scrolled(pane);
}

void MainWindow::refreshChecks()
{
    if (!controller_)
        return;
    for (int k = 0; k < checkRows_.size(); ++k) {
        const Check *check = controller_->checkNamed(checkNames()[k]);
        if (!check)
            continue;
        static const char *dots[] = {"dot_info", "dot_error", "dot_warning", "dot_ok"};
        const int status = check->status();
        checkRows_[k].image->setPixmap(dot(QLatin1String(dots[status >= 0 && status <= 3 ? status : 0])));
        checkRows_[k].status->setText(check->statusText());
        QStringList detail;
        for (const QString &text : {check->resultText(), check->detailText(), check->lastcheckText()})
            if (!text.isEmpty())
                detail.append(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        checkRows_[k].detail->setText(detail.join(QStringLiteral("<br>")));
    }
}

void MainWindow::refreshStatus()
{
    refreshChecks();
    StatusRowInputs in;
    in.launchTargetValid = controller_ && controller_->isLaunchConfigurationValid();
    if (mail_) {
        in.emailStatus = mail_->emailStatus();
        in.emailText = mail_->emailText();
    }
    in.loginItem = hooks_.isLoginItem ? hooks_.isLoginItem() : false;
    const StatusRows rows = statusRows(in, emailImage_);
    emailImage_ = rows.email.image;
    auto show = [](QLabel *icon, QLabel *text, const StatusRow &row) {
        icon->setPixmap(dot(row.image));
        icon->setProperty("image", row.image);
        text->setText(row.text);
    };
    show(statusLaunchIcon_, statusLaunchText_, rows.launch);
    show(statusEmailIcon_, statusEmailText_, rows.email);
    show(statusAutolaunchIcon_, statusAutolaunchText_, rows.autolaunch);
    // A long e-mail status shrinks its font until it fits its line.
    QFont font = statusLaunchText_->font();
    const int width = qMax(200, statusEmailText_->width());
    while (font.pointSizeF() > 7 && QFontMetrics(font).horizontalAdvance(rows.email.text) > width)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    statusEmailText_->setFont(font);
}

void MainWindow::linkedTitleClicked(int tag)
{
    const LinkTarget target = linkTargetForTag(tag);
    toolbarClicked(target.pane);
    if (target.checkPage >= 0)
        checkTabView_->setCurrentIndex(target.checkPage);
    if (target.highlight == QLatin1String("email"))
        highlight(emailTextField_);
    else if (target.highlight == QLatin1String("start"))
        highlight(startTextField_);
    else if (target.highlight == QLatin1String("launch"))
        highlight(launchTextField_);
    if (!target.highlight.isEmpty())
        highlighted_ = target.highlight;
}

void MainWindow::highlight(QWidget *field)
{
    if (!field)
        return;
    if (auto *area = qobject_cast<QScrollArea *>(stack_->widget(SettingsPane)))
        area->ensureWidgetVisible(field);
    auto *shadow = new QGraphicsDropShadowEffect(field);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(14);
    field->setGraphicsEffect(shadow); // replaces (and deletes) a running one
    // Red shadow fading in over a second and out again, then gone.
    auto *animation = new QVariantAnimation(shadow);
    animation->setObjectName(QStringLiteral("animateShadowOpacity"));
    animation->setDuration(2000);
    animation->setKeyValueAt(0, 0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setKeyValueAt(1, 0.0);
    connect(animation, &QVariantAnimation::valueChanged, shadow, [shadow](const QVariant &v) {
        shadow->setColor(QColor::fromRgbF(1.0f, 0.1f, 0.1f, float(v.toDouble())));
    });
    QPointer<QWidget> target(field);
    connect(animation, &QVariantAnimation::finished, field, [target, shadow] {
        if (target && target->graphicsEffect() == shadow)
            target->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    field->setFocus(Qt::OtherFocusReason);
}

void MainWindow::linkedHelpClicked(int tag)
{
    if (QTabWidget *box = checkTabBox(tag))
        box->setCurrentIndex(box->count() - 1);
}

void MainWindow::kernelLogLinkClicked() { openKernelLog(); }

void MainWindow::appiconNotificationSettingChanged()
{
    tq_defaults_synchronize();
    if (controller_)
        controller_->checkPerformed();
}

void MainWindow::openURL(int tag)
{
    SupportFacts facts;
    facts.model = _machineType();
    facts.system = osVersionText();
    facts.version = controller_ ? controller_->version() : QString();
    facts.crashReports = int(appCrashLogFilenames().size());
    const QUrl url = urlForTag(tag, facts);
    if (!url.isValid())
        return;
    if (!openWithSystem(url))
        tq_log_level(kLogError, "Warning: the system could not open the address %@", url.toString());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    binder_.commitPendingEdits();
    if (keepInTaskbar_) {
        event->ignore();
        showMinimized();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit windowWillClose();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIconsetPaths();
}

// ---- History and about panes ---------------------------------------------------------------

QWidget *MainWindow::buildHistoryPane()
{
    historyPane_ = new ::HistoryPane(&binder_, [](int kind, const QString &name, const QDateTime &from, const QDateTime &to) {
        std::vector<::HistoryPane::Entry> out;
        if (HistoryStore *store = HistoryStore::shared())
            for (const HistoryEntry &e : store->fetchEntries(kind, name, from, to))
                out.push_back({e.timeMs, e.value});
        return out;
    });
    return historyPane_;
}

QWidget *MainWindow::buildAboutPane()
{
    auto *pane = new QWidget;
    pane->setAccessibleName(translated(VG_TR_NOOP("About")));
    auto *layout = new QVBoxLayout(pane);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(icons::applicationIcon().pixmap(48, 48));
    icon->setAccessibleName(translated("Vigilon icon"));
    header->addWidget(icon);
    const QString version = controller_ ? controller_->version() : QString();
    const QString build = controller_ ? controller_->build() : QString();
    auto *title = new QLabel(makeString("<b>Vigilon</b> %@ (%@)<br>%@", version.toHtmlEscaped(), build.toHtmlEscaped(),
                                        translated("Watches the health of your disks.").toHtmlEscaped()));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    title->setAccessibleName(translated("Version"));
    header->addWidget(title, 1);
    auto *support = new QPushButton(translated("Support Request…"));
    support->setAccessibleName(translated("Write a support request"));
    connect(support, &QPushButton::clicked, this, [this] { openURL(1); });
    header->addWidget(support);
    auto *web = new QPushButton(translated("Web Site"));
    web->setAccessibleName(translated("Open the product's web page"));
    connect(web, &QPushButton::clicked, this, [this] { openURL(3); });
    web->setVisible(urlForTag(3, {}).isValid());
    header->addWidget(web);
    layout->addLayout(header);

    documentationTabView_ = new QTabWidget;
    documentationTabView_->setAccessibleName(translated("Documentation"));
    documentationTabView_->addTab(documentView(QStringLiteral("index.html"), translated("Read Me")), translated("Read Me"));
    documentationTabView_->addTab(documentView(QStringLiteral("faq.html"), translated("Help")), translated("Help"));
    documentationTabView_->addTab(documentView(QStringLiteral("changes.html"), translated("Changes")), translated("Changes"));
    documentationTabView_->addTab(documentView(QStringLiteral("credits.html"), translated("Credits")), translated("Credits"));
    layout->addWidget(documentationTabView_, 1);
    return pane;
}

// ---- Checks pane ---------------------------------------------------------------------------

QWidget *MainWindow::buildChecksPane()
{
    checkTabView_ = new QTabWidget;
    checkTabView_->setAccessibleName(translated(VG_TR_NOOP("Checks")));
    checkTabView_->setDocumentMode(true);
    for (int k = 0; k < checkCount(); ++k)
        checkTabView_->addTab(buildCheckPage(k), printableNames()[k]);
    return checkTabView_;
}

QWidget *MainWindow::buildCheckPage(int k)
{
    const QString name = checkNames()[k];
    const QString printable = printableNames()[k];
    auto key = [&name](const char *suffix) { return name + QString::fromLatin1(suffix); };
    auto *box = new QTabWidget;
    box->setAccessibleName(makeLocalizedString("%@ check", printable));
    checkTabBoxes_.append(box);

    // Schedule and options.
    auto *schedule = new QWidget;
    auto *form = new QFormLayout(schedule);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *enabled = new ToggleSwitch(makeLocalizedString("%@ check enabled", printable));
    binder_.bindSwitch(enabled, key("_enabled"));
    binder_.onStored(key("_enabled"), [this, name] {
        if (controller_)
            controller_->checkEnabledChanged(name);
    });
    form->addRow(translated("Check enabled:"), enabled);
    auto interval = numberField(makeLocalizedString("%@ check interval in minutes", printable), translated("minutes"));
    binder_.bindInt(interval.field, key("_interval"), 1, 10080, interval.message);
    binder_.onStored(key("_interval"), [this, name] {
        if (controller_)
            controller_->checkIntervalChanged(name);
    });
    form->addRow(k == 0 ? translated("Check the boot disk every:") : translated("Check every:"), interval.row);
    auto rescheduleSmart = [this] {
        if (controller_)
            controller_->checkIntervalChanged(QStringLiteral("smart"));
    };
    auto addSwitch = [&](const QString &label, const QString &settingKey, bool inverted = false) {
        auto *sw = new ToggleSwitch(label);
        binder_.bindSwitch(sw, settingKey, inverted);
        form->addRow(label + QLatin1Char(':'), sw);
        return sw;
    };
    auto addNumber = [&](const QString &label, const QString &settingKey, const QString &unit, qint64 lo, qint64 hi) {
        auto f = numberField(label, unit);
        binder_.bindInt(f.field, settingKey, lo, hi, f.message);
        form->addRow(label + QLatin1Char(':'), f.row);
        return f.field;
    };
    if (name == QLatin1String("smart")) {
        addNumber(translated("Check the other disks every"), QStringLiteral("smart_interval_other"), translated("minutes"), 1, 10080);
        addSwitch(translated("Scheduled short self-tests"), QStringLiteral("smart_selftest_enabled"));
        auto *st = addNumber(translated("Run a self-test every"), QStringLiteral("smart_selftest_interval"), translated("hours"), 1, 8760);
        binder_.bindEnabled(st, QStringLiteral("smart_selftest_enabled"), [](const QVariant &v) { return v.toLongLong() != 0; });
        addSwitch(translated("Record the attribute values"), QStringLiteral("smart_attribute_enabled"));
        auto *at = addNumber(translated("Record the attributes every"), QStringLiteral("smart_attribute_interval"), translated("hours"), 1, 8760);
        binder_.bindEnabled(at, QStringLiteral("smart_attribute_enabled"), [](const QVariant &v) { return v.toLongLong() != 0; });
        addSwitch(translated("Also check while on battery"), QStringLiteral("smart_checkonbattery"));
        addSwitch(translated("Leave out the excluded disks"), QStringLiteral("smart_exclude"));
        form->addRow(QString(), exclusionButton(1));
        for (const char *k2 : {"smart_interval_other", "smart_selftest_enabled", "smart_selftest_interval",
                               "smart_attribute_enabled", "smart_attribute_interval"})
            binder_.onStored(QString::fromLatin1(k2), rescheduleSmart);
    } else if (name == QLatin1String("ioerror")) {
        addSwitch(translated("Ignore the errors of excluded disks"), QStringLiteral("ioerror_exclude"));
        form->addRow(QString(), exclusionButton(2));
        auto *log = linkLabel(translated("Open the system log"), 0, translated("Open the system log"), [this](int) { kernelLogLinkClicked(); });
        form->addRow(QString(), log);
    } else if (name == QLatin1String("raid")) {
        addSwitch(translated("Warn only for degraded sets"), QStringLiteral("raid_warnforstatus"));
    } else if (name == QLatin1String("diskspace")) {
        auto threshold = numberField(translated("Minimum free space"), QString());
        auto *unit = new QComboBox;
        unit->setAccessibleName(translated("Unit of the minimum free space"));
        unit->addItem(translated("percent"), 0);
        unit->addItem(translated("gigabytes"), 1);
        binder_.bindChoice(unit, QStringLiteral("diskspacecheck_useabsolute"));
        qobject_cast<QHBoxLayout *>(threshold.row->layout()->itemAt(0)->layout())->insertWidget(1, unit);
        binder_.bindFloat(threshold.field, QStringLiteral("diskspace_threshold"), 0, 1000000, threshold.message);
        form->addRow(translated("Warn below:"), threshold.row);
        auto *scope = new QComboBox;
        scope->setAccessibleName(translated("Volumes checked"));
        scope->addItem(translated("the system volume"), 0);
        scope->addItem(translated("every local volume"), 1);
        scope->addItem(translated("every local volume except those left out"), 2);
        binder_.bindChoice(scope, QStringLiteral("diskspace_checkanydisk"));
        form->addRow(translated("Check:"), scope);
        form->addRow(QString(), exclusionButton(3));
    }
    box->addTab(scrolled(schedule), translated("Schedule"));

    // Notification channels.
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
        auto *sw = new ToggleSwitch(makeLocalizedString("%@: %@", printable, translated(c.title)));
        binder_.bindSwitch(sw, makeString("%@_notification_%@", name, channel));
        auto *label = new QLabel(translated(c.title));
        label->setBuddy(sw);
        auto *policy = new QComboBox;
        policy->setAccessibleName(makeLocalizedString("How often to repeat: %@", translated(c.title)));
        policy->addItem(translated("at every check"), 0);
        policy->addItem(translated("at most once an hour"), 1);
        policy->addItem(translated("at most every 2 hours"), 2);
        policy->addItem(translated("at most every 6 hours"), 3);
        policy->addItem(translated("only when the check turns to error"), 4);
        binder_.bindChoice(policy, makeString("notification_interval_%@", channel));
        const QString switchKey = makeString("%@_notification_%@", name, channel);
        binder_.bindEnabled(policy, switchKey, [](const QVariant &v) { return v.toLongLong() != 0; });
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
    binder_.bindSwitch(iconSwitch, key("_notification_icon"));
    binder_.onStored(key("_notification_icon"), [this] { appiconNotificationSettingChanged(); });
    grid->addWidget(iconSwitch, row, 0);
    grid->addWidget(new QLabel(translated("Colour the status icon")), row, 1);
    ++row;
    auto *texts = new QPushButton(translated("Notification Texts…"));
    texts->setAccessibleName(translated("Edit the notification texts"));
    connect(texts, &QPushButton::clicked, this, &MainWindow::configureTextClicked);
    grid->addWidget(texts, row, 0, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(row + 1, 1);
    box->addTab(scrolled(notify), translated("Notifications"));

    if (name == QLatin1String("smart")) {
        SelfTestFollower::Hooks hooks;
        hooks.run = [](int disk, DriveToolUse use) { return runDriveTool(disk, use, 0); };
        hooks.background = [](std::function<QString()> work, std::function<void(QString)> done) {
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
            if (HistoryStore *store = HistoryStore::shared())
                store->addEntry(kCheckSMARTSelftest, testName, value);
        };
        diskTools_ = new DiskToolsPage(controller_, std::move(hooks));
        diskTools_->setAcceptBaseline([this](const QString &device) {
            auto *smart = smartCheck();
            return smart && smart->acceptBaseline(device);
        });
        diskTools_->setRisk([](const QString &device) { return risk::latest(device); });
        diskTools_->setDriveToolVerdict([this](const QString &device) {
            auto *smart = smartCheck();
            return smart ? smart->driveToolVerdict(device) : SMARTCheck::DriveToolVerdict{};
        });
        // While a self-test started here is followed, no scheduled set starts.
        connect(&diskTools_->follower(), &SelfTestFollower::changed, this,
                [this] { SMARTCheck::setManualSelftestRunning(diskTools_->follower().isFollowing()); });
        connect(diskTools_, &DiskToolsPage::helpRequested, this, &MainWindow::showDocument);
        box->addTab(diskTools_, translated("Disk Tools"));
        connect(box, &QTabWidget::currentChanged, this, [this, box](int index) {
            if (box->widget(index) == diskTools_)
                diskTools_->refresh();
        });
    }

    box->addTab(documentView(makeString("help_%@.html", name), makeLocalizedString("Help on the %@ check", printable)), translated("Help"));
    return box;
}

SMARTCheck *MainWindow::smartCheck() const
{
    return controller_ ? dynamic_cast<SMARTCheck *>(controller_->checkNamed(QStringLiteral("smart"))) : nullptr;
}

QWidget *MainWindow::exclusionButton(int tag)
{
    auto *button = new QPushButton(tag == 3 ? translated("Volumes Left Out…") : translated("Disks Left Out…"));
    button->setAccessibleName(tag == 3 ? translated("Choose the volumes the disk-space check leaves out")
                                       : translated("Choose the disks this check leaves out"));
    connect(button, &QPushButton::clicked, this, [this, tag] { exclude(tag); });
    return button;
}

void MainWindow::exclude(int tag)
{
    QStringList candidates;
    if (tag == 3) {
        candidates = DiskSpaceCheck::localVolumes();
    } else if (controller_) {
        controller_->refreshDisks();
        for (const QVariantMap &disk : controller_->disks())
            candidates.append(disk.value(kDiskNameKey).toString());
    }
    auto *sheet = new ExclusionSheet(tag, candidates, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    excludeSheet_ = sheet;
}

void MainWindow::configureDiskSpaceExclusions()
{
    setDefaultInt(QStringLiteral("diskspace_checkanydisk"), 2);
    binder_.refresh({QStringLiteral("diskspace_checkanydisk")});
    exclude(3);
}

void MainWindow::showDocument(const QString &page)
{
    auto *help = new DocumentationWindow;
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->showPage(page);
    help->show();
}

// ---- Settings pane -------------------------------------------------------------------------

QWidget *MainWindow::buildSettingsPane()
{
    auto *pane = new QWidget;
    pane->setAccessibleName(translated(VG_TR_NOOP("Settings")));
    pane->setObjectName(QStringLiteral("customView"));
    auto *layout = new QVBoxLayout(pane);

    // Icons.
    auto *iconBox = new QGroupBox(translated("Icons"));
    auto *iconForm = new QFormLayout(iconBox);
    auto *display = new QComboBox;
    display->setAccessibleName(translated("Where Vigilon shows its icon"));
    display->addItem(translated("No icon"), 0);
    display->addItem(translated("Taskbar (window) only"), 1);
    display->addItem(translated("System tray only"), 2);
    display->addItem(translated("Taskbar and system tray"), 3);
    binder_.bindChoice(display, QStringLiteral("display_option"));
    binder_.onStored(QStringLiteral("display_option"), [this] {
        tq_defaults_synchronize();
        if (hooks_.displayOptionChanged)
            hooks_.displayOptionChanged();
    });
    iconForm->addRow(translated("Show the icon in:"), display);
    auto makePopup = [&](const QString &place, const QStringList &names, const QString &settingKey, bool (*shown)(qint64)) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *popup = new QComboBox;
        popup->setObjectName(place == QLatin1String("menu") ? QStringLiteral("menuIconPopup") : QStringLiteral("dockIconPopup"));
        popup->setAccessibleName(place == QLatin1String("menu") ? translated("Tray icon set") : translated("Taskbar icon set"));
        for (int n = 0; n < names.size(); ++n)
            popup->addItem(QIcon(icons::iconPreview(status::previewIconName(place, n + 1))), names[n], n);
        binder_.bindChoice(popup, settingKey);
        binder_.bindEnabled(popup, QStringLiteral("display_option"), [shown](const QVariant &v) { return shown(v.toLongLong()); });
        binder_.onStored(settingKey, [this] {
            if (hooks_.iconsetChanged)
                hooks_.iconsetChanged();
            updateIconsetPaths();
        });
        h->addWidget(popup);
        for (int s = 0; s < 3; ++s) {
            auto *preview = new QLabel;
            preview->setFixedSize(place == QLatin1String("menu") ? QSize(22, 22) : QSize(32, 32));
            preview->setScaledContents(true);
            h->addWidget(preview);
            iconPreviews_.append(preview);
        }
        h->addStretch(1);
        return row;
    };
    iconForm->addRow(translated("Taskbar icon:"), makePopup(QStringLiteral("dock"), status::dockIconSetNames(), QStringLiteral("dock_iconset"),
                                                    &status::showsTaskbarIcon));
    iconForm->addRow(translated("Tray icon:"), makePopup(QStringLiteral("menu"), status::menuIconSetNames(), QStringLiteral("menu_iconset"),
                                                 &status::showsTrayIcon));
    layout->addWidget(iconBox);

    // Start at login.
    auto *startBox = new QGroupBox(translated("Start"));
    auto *startLayout = new QVBoxLayout(startBox);
    auto *startRow = new QWidget;
    startRow->setObjectName(QStringLiteral("startTextField"));
    auto *sh = new QHBoxLayout(startRow);
    sh->setContentsMargins(4, 4, 4, 4);
    auto *start = new ToggleSwitch(translated("Start Vigilon at login"));
    start->setObjectName(QStringLiteral("startbutton"));
    auto *startLabel = new QLabel(translated("Start Vigilon at login"));
    startLabel->setBuddy(start);
    sh->addWidget(start);
    sh->addWidget(startLabel, 1);
    startLayout->addWidget(startRow);
    startInfoText_ = new QLabel(translated("Vigilon can only warn you while it runs. Let it start when you log in."));
    startInfoText_->setWordWrap(true);
    startLayout->addWidget(startInfoText_);
    startbutton_ = start;
    startTextField_ = startRow;
    connect(start, &QAbstractButton::toggled, this, [this, start](bool on) {
        const bool done = hooks_.setLoginItem ? hooks_.setLoginItem(on) : false;
        const bool now = hooks_.isLoginItem ? hooks_.isLoginItem() : false;
        if (!done)
            alert(translated(VG_TR_NOOP("Start at login")), on ? translated("Vigilon could not add itself to the programs started at login. The log file tells why.")
                                          : translated("Vigilon could not remove itself from the programs started at login. The log file tells why."),
                  translated("OK"));
        const QSignalBlocker block(start);
        start->setChecked(now);
        startInfoText_->setVisible(!now);
        refreshStatus();
    });
    layout->addWidget(startBox);

    // Notifications: the launch target, the texts, e-mail.
    auto *notifyBox = new QGroupBox(translated("Notifications"));
    auto *nf = new QVBoxLayout(notifyBox);
    auto *launchRow = new QWidget;
    launchRow->setObjectName(QStringLiteral("launchTextField"));
    auto *lh = new QHBoxLayout(launchRow);
    lh->setContentsMargins(4, 4, 4, 4);
    lh->addWidget(new QLabel(translated("Application to launch:")));
    launchPath_ = new QLabel;
    launchPath_->setObjectName(QStringLiteral("launchPathControl"));
    launchPath_->setAccessibleName(translated("Application to launch"));
    launchPath_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    launchPath_->setMinimumWidth(120);
    launchPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lh->addWidget(launchPath_, 1);
    auto *choose = new QPushButton(translated("Choose…"));
    choose->setAccessibleName(translated("Choose the application to launch"));
    connect(choose, &QPushButton::clicked, this, &MainWindow::chooseLaunchTarget);
    lh->addWidget(choose);
    auto *clear = new QPushButton(translated("Remove"));
    clear->setAccessibleName(translated("Remove the application to launch"));
    connect(clear, &QPushButton::clicked, this, [this] {
        removeDefault(QStringLiteral("notification_launch_url"));
        tq_defaults_synchronize();
        refreshLaunchTarget();
    });
    lh->addWidget(clear);
    nf->addWidget(launchRow);
    launchMessage_ = SettingsBinder::messageLabel();
    nf->addWidget(launchMessage_);
    launchTextField_ = launchRow;

    auto *emailRow = new QWidget;
    emailRow->setObjectName(QStringLiteral("emailTextField"));
    auto *eh = new QHBoxLayout(emailRow);
    eh->setContentsMargins(4, 4, 4, 4);
    eh->addWidget(new QLabel(translated("E-mail:")));
    settingsEmailText_ = new QLabel(mail_ ? mail_->emailText() : QString());
    settingsEmailText_->setWordWrap(true);
    settingsEmailText_->setAccessibleName(translated("E-mail status"));
    eh->addWidget(settingsEmailText_, 1);
    auto *configure = new QPushButton(translated("Configure E-mail…"));
    configure->setAccessibleName(translated("Configure e-mail"));
    connect(configure, &QPushButton::clicked, this, &MainWindow::configureEmailClicked);
    eh->addWidget(configure);
    nf->addWidget(emailRow);
    emailTextField_ = emailRow;
    auto *texts = new QPushButton(translated("Notification Texts…"));
    texts->setAccessibleName(translated("Edit the notification texts"));
    connect(texts, &QPushButton::clicked, this, &MainWindow::configureTextClicked);
    nf->addWidget(texts, 0, Qt::AlignLeft);
    layout->addWidget(notifyBox);

    // Daily report.
    auto *dailyBox = new QGroupBox(translated("Daily status report"));
    auto *dh = new QHBoxLayout(dailyBox);
    auto *daily = new ToggleSwitch(translated("Send a daily status report by e-mail"));
    binder_.bindSwitch(daily, QStringLiteral("status_email"));
    auto *dailyLabel = new QLabel(translated("Send a status report by e-mail every day at"));
    dailyLabel->setBuddy(daily);
    auto *hour = new QComboBox;
    hour->setAccessibleName(translated("Hour of the daily status report"));
    for (int h = 0; h < 24; ++h)
        hour->addItem(QLocale().toString(QTime(h, 0), QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"))), h);
    binder_.bindChoice(hour, QStringLiteral("status_email_time"));
    binder_.bindEnabled(hour, QStringLiteral("status_email"), [](const QVariant &v) { return v.toLongLong() != 0; });
    for (const char *k : {"status_email", "status_email_time"})
        binder_.onStored(QString::fromLatin1(k), [this] {
            if (controller_)
                controller_->changeStatusmailTime();
        });
    dh->addWidget(daily);
    dh->addWidget(dailyLabel);
    dh->addWidget(hour);
    dh->addStretch(1);
    layout->addWidget(dailyBox);

    // History.
    auto *historyBox = new QGroupBox(translated(VG_TR_NOOP("History")));
    auto *hf = new QFormLayout(historyBox);
    auto compress = numberField(translated("Thin out the history after"), translated("days"));
    binder_.bindInt(compress.field, QStringLiteral("compress_database_entries_olderthan"), 1, 36500, compress.message);
    hf->addRow(translated("Thin out entries older than:"), compress.row);
    auto erase = numberField(translated("Delete the history after"), translated("days"));
    binder_.bindInt(erase.field, QStringLiteral("erase_database_entries_olderthan"), 1, 36500, erase.message);
    hf->addRow(translated("Delete entries older than:"), erase.row);
    layout->addWidget(historyBox);

    // The readings for Prometheus (node_exporter's textfile collector).
    auto *exportBox = new QGroupBox(translated("Prometheus export"));
    auto *xv = new QVBoxLayout(exportBox);
    auto *exportHint = new QLabel(translated("After every check run Vigilon writes its readings to vigilon.prom in this folder, in Prometheus' text format, for node_exporter's textfile collector (for example /var/lib/prometheus/node-exporter)."));
    exportHint->setWordWrap(true);
    xv->addWidget(exportHint);
    auto *exportRow = new QHBoxLayout;
    exportRow->addWidget(new QLabel(translated("Folder:")));
    exportPath_ = new QLabel;
    exportPath_->setAccessibleName(translated("Folder of the Prometheus export"));
    exportPath_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    exportPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    exportRow->addWidget(exportPath_, 1);
    auto *chooseFolder = new QPushButton(translated("Choose…"));
    chooseFolder->setAccessibleName(translated("Choose the folder of the Prometheus export"));
    connect(chooseFolder, &QPushButton::clicked, this, &MainWindow::chooseExportFolder);
    exportRow->addWidget(chooseFolder);
    auto *noExport = new QPushButton(translated("Remove"));
    noExport->setAccessibleName(translated("Stop the Prometheus export"));
    connect(noExport, &QPushButton::clicked, this, [this] {
        removeDefault(metrics::kTextfileFolderKey);
        tq_defaults_synchronize();
        refreshExportFolder();
    });
    exportRow->addWidget(noExport);
    xv->addLayout(exportRow);
    exportMessage_ = SettingsBinder::messageLabel();
    xv->addWidget(exportMessage_);
    layout->addWidget(exportBox);
    layout->addStretch(1);
    return scrolled(pane);
}

void MainWindow::updateIconsetPaths()
{
    if (iconPreviews_.size() < 6)
        return;
    const qint64 dock = defaultInt(QStringLiteral("dock_iconset"));
    const qint64 menu = defaultInt(QStringLiteral("menu_iconset"));
    const int states[] = {3, 2, 1};
    for (int s = 0; s < 3; ++s) {
        iconPreviews_[s]->setPixmap(icons::iconImageWithName(status::dockIconName(dock, states[s])).pixmap(64, 64));
        iconPreviews_[3 + s]->setPixmap(icons::iconImageWithName(status::menuIconName(menu, states[s])).pixmap(44, 44));
        iconPreviews_[s]->setAccessibleName(makeLocalizedString("Taskbar icon preview: %@", status::stateWord(states[s])));
        iconPreviews_[3 + s]->setAccessibleName(makeLocalizedString("Tray icon preview: %@", status::stateWord(states[s])));
    }
}

void MainWindow::refreshLaunchTarget()
{
    if (!launchPath_)
        return;
    const QUrl url = defaultURL(QStringLiteral("notification_launch_url"));
    if (!url.isValid() || url.isEmpty()) {
        launchPath_->setText(translated("none"));
        launchMessage_->hide();
        return;
    }
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    launchPath_->setText(path);
    launchPath_->setToolTip(path);
    const QFileInfo info(path);
    QString problem;
    if (!url.isLocalFile() || !info.exists())
        problem = translated("This application no longer exists. Choose another one.");
    else if (!info.isExecutable() && !path.endsWith(QLatin1String(".desktop")))
        problem = translated("This file cannot be started. Choose a program or a desktop entry.");
    launchMessage_->setText(problem);
    launchMessage_->setVisible(!problem.isEmpty());
    launchPath_->setAccessibleDescription(problem);
}

void MainWindow::refreshExportFolder()
{
    if (!exportPath_)
        return;
    const QString folder = defaultString(metrics::kTextfileFolderKey);
    exportPath_->setText(folder.isEmpty() ? translated("none (no export)") : folder);
    exportPath_->setToolTip(folder);
    const QString problem = folder.isEmpty() ? QString() : metrics::folderProblem(folder);
    exportMessage_->setText(problem);
    exportMessage_->setVisible(!problem.isEmpty());
    exportPath_->setAccessibleDescription(problem);
}

void MainWindow::chooseExportFolder()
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

void MainWindow::chooseLaunchTarget()
{
    QString start = QStringLiteral("/usr/share/applications");
    const QUrl current = defaultURL(QStringLiteral("notification_launch_url"));
    if (current.isLocalFile() && QFileInfo(current.toLocalFile()).dir().exists())
        start = QFileInfo(current.toLocalFile()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, translated("Choose the application to launch on a problem"), start,
                                                      translated("Applications (*.desktop);;All files (*)"));
    if (file.isEmpty())
        return;
    // Chosen and gone again before it was stored: say so, keep the old target.
    const QFileInfo info(file);
    if (!info.exists() || (!info.isExecutable() && !file.endsWith(QLatin1String(".desktop")))) {
        alert(translated(VG_TR_NOOP("Launch application")), makeLocalizedString("\"%@\" cannot be started. The application to launch stays as it was.", file),
              translated("OK"));
        return;
    }
    setDefaultURL(QStringLiteral("notification_launch_url"), QUrl::fromLocalFile(info.absoluteFilePath()));
    tq_defaults_synchronize();
    if (controller_) {
        controller_->verifyLaunchSettings();
        controller_->checkPerformed();
    }
    refreshLaunchTarget();
    refreshStatus();
}

// ---- Sheets ---------------------------------------------------------------------------------

void MainWindow::configureEmailClicked()
{
    if (!emailSheet_) {
        auto *sheet = new EmailSheet(mail_, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        emailSheet_ = sheet;
        connect(sheet, &QDialog::finished, this, [this] { refreshStatus(); });
        connect(sheet, &EmailSheet::helpRequested, this, &MainWindow::showDocument);
    }
    emailSheet_->show();
    emailSheet_->raise();
    emailSheet_->activateWindow();
}

void MainWindow::configureTextClicked()
{
    if (!textsSheet_) {
        auto *sheet = new TextsSheet(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        textsSheet_ = sheet;
    }
    textsSheet_->show();
    textsSheet_->raise();
    textsSheet_->activateWindow();
}
