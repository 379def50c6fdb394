/*
 * Puts five panes in a stack under a tool bar and passes requests and changes between them.
 * Switching goes through toolbarClicked(), which keeps the stack, the checked button and the
 * window size in step and refreshes panes that may be out of date. The panes call back through
 * hooks, for example to follow a link or open a sheet, while signals of the controller, the mail
 * service and the settings binder cause refreshes. The pane number is shared by the stack, the
 * tool bar table and toolbarItems_, so their order must agree. The e-mail and texts sheets are
 * made when first asked for.
 */
#include "ui/window/MainWindow.h"

#include "core/Vigilon.h"
#include "disks/ZuHostInformation.h"
#include "history/HistoryStore.h"
#include "mail/EmailService.h"
#include "support/CrashReports.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "ui/docs/DocumentationWindow.h"
#include "ui/history/HistoryPane.h"
#include "ui/tray/IconLibrary.h"
#include "ui/window/ChecksView.h"
#include "ui/window/EmailSheet.h"
#include "ui/window/SettingsView.h"
#include "ui/window/StatusRows.h"
#include "ui/window/StatusView.h"
#include "ui/window/TextsSheet.h"
#include "ui/window/WindowParts.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tq;

MainWindow::MainWindow(Vigilon *controller, EmailService *mail, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), controller_(controller), mail_(mail), hooks_(std::move(hooks))
{
    setWindowTitle(QStringLiteral("Vigilon"));
    setWindowIcon(icons::applicationIcon());
    setAccessibleName(translated("Vigilon"));
    // Must come before the first toolbarClicked(), which uses both the tool bar and toolbarItems_.
    buildToolbar();

    statusView_ = new StatusView(controller_, mail_, hooks_.isLoginItem, [this](const QString &link) { followLink(link); });
    ChecksView::Hooks checkHooks;
    checkHooks.editTexts = [this] { configureTextClicked(); };
    checkHooks.showDocument = [this](const QString &page) { showDocument(page); };
    checksView_ = new ChecksView(controller_, binder_, std::move(checkHooks));
    SettingsView::Hooks settingHooks;
    settingHooks.displayOptionChanged = hooks_.displayOptionChanged;
    settingHooks.iconsetChanged = hooks_.iconsetChanged;
    settingHooks.isLoginItem = hooks_.isLoginItem;
    settingHooks.setLoginItem = hooks_.setLoginItem;
    settingHooks.configureEmail = [this] { configureEmailClicked(); };
    settingHooks.editTexts = [this] { configureTextClicked(); };
    settingHooks.statusChanged = [this] { refreshStatus(); };
    settingsView_ = new SettingsView(controller_, mail_, binder_, std::move(settingHooks));

    stack_ = new QStackedWidget;
    // The order of these calls gives each pane its number, 0 to 4, and must match the table in
    // buildToolbar(). highlight() also expects the settings pane to be wrapped in a scroll area.
    stack_->addWidget(window::scrolled(statusView_));
    stack_->addWidget(checksView_);
    stack_->addWidget(window::scrolled(settingsView_));
    stack_->addWidget(buildHistoryPane());
    stack_->addWidget(buildAboutPane());
    setCentralWidget(stack_);

    // The check rows are kept up to date even while another pane shows. The rest of the status
    // pane can wait, because toolbarClicked() refreshes it when the user comes back.
    if (controller_)
        connect(controller_, &Vigilon::stateChanged, this, [this] {
            statusView_->refreshChecks();
            if (currentPane() == StatusPane)
                refreshStatus();
        });
    if (mail_)
        connect(mail_, &EmailService::emailStatusChanged, this, [this] {
            if (currentPane() == StatusPane)
                refreshStatus();
            settingsView_->refreshEmail();
        });
    connect(&binder_, &SettingsBinder::changedElsewhere, this, [this] {
        settingsView_->refreshLaunchTarget();
        settingsView_->refreshExportFolder();
        settingsView_->refreshIconPreviews();
        refreshStatus();
    });
    // Comes last, since it needs the stack, the tool bar items and the status view.
    toolbarClicked(StatusPane);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolbar()
{
    auto *toolbar = new QToolBar(translated("Panes"));
    // toolbarClicked() finds the tool bar by this name and uses the result unchecked, so the two
    // names must stay the same.
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    // Without this, QMainWindow would offer its own menu, in which the tool bar can be hidden.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setAccessibleName(translated("Panes"));
    addToolBar(Qt::TopToolBarArea, toolbar);
    // An action group is exclusive by default: checking one button releases the others, and a
    // click on the checked one leaves it checked.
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
    // n serves as row of the table, pane number, shortcut digit and index in toolbarItems_. A
    // sixth pane needs a row here, a higher bound and its place in the stack.
    for (int n = 0; n < 5; ++n) {
        // The desktop's icon theme where it has the icon; the checks show one of our drives.
        const QIcon fallback = n == ChecksPane ? icons::iconImageWithName(QStringLiteral("iconset_dock_1_ok"))
                                               : icons::styleIcon(items[n].fallback, this);
        const QIcon icon = QIcon::fromTheme(QLatin1String(items[n].theme), fallback);
        auto *action = new QAction(icon, translated(items[n].title), this);
        action->setCheckable(true);
        // The digit keys have consecutive codes, so n = 0 gives Ctrl+1 and n = 4 gives Ctrl+5.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)));
        action->setToolTip(makeString("%@ (%@)", action->text(), action->shortcut().toString(QKeySequence::NativeText)));
        action->setData(n);
        group->addAction(action);
        toolbar->addAction(action);
        // Connected to triggered and not to toggled: the setChecked() in toolbarClicked() emits
        // toggled only, so switching a pane from code does not call back into itself.
        connect(action, &QAction::triggered, this, [this, n] { toolbarClicked(n); });
        toolbarItems_.append(action);
    }
}

int MainWindow::currentPane() const { return stack_->currentIndex(); }

QTabWidget *MainWindow::checkTabView() const { return checksView_; }
QTabWidget *MainWindow::checkTabBox(const QString &name) const { return checksView_->checkTabBox(name); }
DiskToolsPage *MainWindow::diskTools() const { return checksView_->diskTools(); }
QWidget *MainWindow::excludeSheet() const { return checksView_->excludeSheet(); }
QWidget *MainWindow::emailSheet() const { return emailSheet_; }
QWidget *MainWindow::textsSheet() const { return textsSheet_; }

// Every change of pane comes through here, whether from a button, a link or code. A number outside
// the stack, such as -1 or 5, is ignored. Choosing the pane already shown still resets the size
// and refreshes it.
void MainWindow::toolbarClicked(int pane)
{
    if (pane < 0 || pane >= stack_->count())
        return;
    stack_->setCurrentIndex(pane);
    toolbarItems_[pane]->setChecked(true);
    // The original layout's pane area under the tool bar Qt draws here; the width stays.
    const int toolbarHeight = findChild<QToolBar *>(QStringLiteral("toolbar"))->sizeHint().height();
    // The tool bar's size hint is used and not its height, because the constructor gets here
    // before the window has been shown and laid out.
    resize(kWidth, kPaneHeight + toolbarHeight);
    switch (pane) {
    case HistoryPane: historyPane_->refresh(); break;
    case SettingsPane: settingsView_->refreshLogin(); break;
    case StatusPane: refreshStatus(); break;
    default: break;
    }
}

// Tab 0 is the Read Me and tab 1, used by showHelp(), the Help page; both numbers follow the order
// of the addTab() calls in buildAboutPane().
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

void MainWindow::refreshStatus() { statusView_->refresh(); }

void MainWindow::followLink(const QString &link)
{
    // linkTarget() splits the link into a pane and, where the link names them, a check or a
    // settings field. The pane is switched first, because scrolling to a field and giving it the
    // focus need its pane on show.
    const LinkTarget target = linkTarget(link);
    toolbarClicked(target.pane);
    if (!target.check.isEmpty())
        checksView_->showCheck(target.check);
    if (!target.highlight.isEmpty()) {
        highlight(settingsView_->field(target.highlight));
        highlighted_ = target.highlight;
    }
}

void MainWindow::showCheck(const QString &name)
{
    toolbarClicked(ChecksPane);
    checksView_->showCheck(name);
}

// The check's page is brought up first, so that its help opens in the pane the user is looking at.
void MainWindow::showCheckHelp(const QString &name)
{
    showCheck(name);
    checksView_->showCheckHelp(name);
}

// Draws the eye to a settings field: scrolls it into view, lets a red glow come and go, and gives
// it the focus. A null field is ignored, so a link to an unknown field only changes the pane.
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
    // The value is used as the shadow's opacity. Over the 2000 ms it is 0.5 at 500 ms, 1.0 at 1000
    // ms and 0.5 again at 1500 ms.
    animation->setKeyValueAt(0, 0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setKeyValueAt(1, 0.0);
    connect(animation, &QVariantAnimation::valueChanged, shadow, [shadow](const QVariant &v) {
        shadow->setColor(QColor::fromRgbF(1.0f, 0.1f, 0.1f, float(v.toDouble())));
    });
    QPointer<QWidget> target(field);
    // The effect is removed only if it is still the one made here, so that a newer highlight on
    // the same field is left alone.
    connect(animation, &QVariantAnimation::finished, field, [target, shadow] {
        if (target && target->graphicsEffect() == shadow)
            target->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    field->setFocus(Qt::OtherFocusReason);
}

// The facts are collected for any tag, though the window itself asks only for 1, the support
// request, and 3, the web site. A tag without a valid address does nothing; an address that the
// system fails to open is logged.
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
    // Comes before either way out, so that a field still being edited is stored both when the
    // window is minimized and when it closes.
    binder_.commitPendingEdits();
    if (keepInTaskbar_) {
        event->ignore();
        showMinimized();
        return;
    }
    QMainWindow::closeEvent(event);
    // Only a close that really went through resets the pane and is announced; a minimized window
    // keeps its pane and sends no signal.
    if (event->isAccepted()) {
        // Opened again, the window starts on its Status pane.
        toolbarClicked(StatusPane);
        emit windowWillClose();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The previews are redrawn for a new palette or style. Such events can arrive while the window
    // is still being built, hence the test of settingsView_.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && settingsView_)
        settingsView_->refreshIconPreviews();
}

QWidget *MainWindow::buildHistoryPane()
{
    // The leading :: is needed: inside this class HistoryPane is the pane's number, which hides
    // the widget class of that name. The function given here is the pane's only source of data in
    // this file; it copies the store's entries into the pane's own type and returns an empty list
    // when there is no store.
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
    // The label shows rich text, so the inserted texts are escaped to keep a < or & from being
    // taken for markup.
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
    // Empty facts will do here, as only the existence of an address matters; without one the
    // button is hidden.
    web->setVisible(urlForTag(3, {}).isValid());
    header->addWidget(web);
    layout->addLayout(header);

    documentationTabView_ = new QTabWidget;
    documentationTabView_->setAccessibleName(translated("Documentation"));
    // showAbout() and showHelp() select the first two tabs by number, so these must stay in front.
    documentationTabView_->addTab(window::documentView(QStringLiteral("index.html"), translated("Read Me")), translated("Read Me"));
    documentationTabView_->addTab(window::documentView(QStringLiteral("faq.html"), translated("Help")), translated("Help"));
    documentationTabView_->addTab(window::documentView(QStringLiteral("changes.html"), translated("Changes")), translated("Changes"));
    documentationTabView_->addTab(window::documentView(QStringLiteral("credits.html"), translated("Credits")), translated("Credits"));
    // A tab that shows another page than its own (a link followed) takes that page's title.
    for (int tab = 0; tab < documentationTabView_->count(); ++tab) {
        auto *view = qobject_cast<QTextBrowser *>(documentationTabView_->widget(tab));
        if (!view)
            continue;
        const QString own = documentationTabView_->tabText(tab);
        const QString page = view->property("localHTMLName").toString();
        // The file name is compared without its anchor, so faq.html#email still counts as the Help
        // tab's own page and keeps the title "Help". A followed page titled "Vigilon – Changes"
        // makes the tab read "Changes", and going back restores "Help". A page without a title
        // also leaves the tab's own name.
        connect(view, &QTextBrowser::sourceChanged, this, [this, view, own, page](const QUrl &url) {
            const int at = documentationTabView_->indexOf(view);
            QString title = view->documentTitle().trimmed();
            title.remove(QRegularExpression(QStringLiteral("^Vigilon\\s*[–-]\\s*")));
            const bool home = url.isEmpty() || url.fileName() == page;
            documentationTabView_->setTabText(at, home || title.isEmpty() ? own : title);
        });
    }
    layout->addWidget(documentationTabView_, 1);
    return pane;
}

void MainWindow::showDocument(const QString &page)
{
    // Made without a parent, so the window-modal e-mail sheet, which blocks only the windows it
    // belongs to, leaves the help usable beside it. Each call opens another window, which deletes
    // itself when closed.
    auto *help = new DocumentationWindow;
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->showPage(page);
    help->show();
}

// ---- Sheets ---------------------------------------------------------------------------------

void MainWindow::configureEmailClicked()
{
    // A sheet that is already open is brought to the front, not made twice. It deletes itself on
    // closing, so this test relies on emailSheet_ becoming null at that moment.
    if (!emailSheet_) {
        auto *sheet = new EmailSheet(mail_, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        emailSheet_ = sheet;
        // Settings may have changed in the sheet, so the status is read afresh however it was
        // closed.
        connect(sheet, &QDialog::finished, this, [this] { refreshStatus(); });
        connect(sheet, &EmailSheet::helpRequested, this, &MainWindow::showDocument);
    }
    emailSheet_->show();
    emailSheet_->raise();
    emailSheet_->activateWindow();
}

void MainWindow::configureTextClicked()
{
    // Works like the e-mail sheet: one at a time, deleted on closing and made anew the next time.
    // Both the checks pane and the settings pane lead here through their editTexts hooks.
    if (!textsSheet_) {
        auto *sheet = new TextsSheet(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        textsSheet_ = sheet;
    }
    textsSheet_->show();
    textsSheet_->raise();
    textsSheet_->activateWindow();
}
