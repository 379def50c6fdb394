/*
 * Keeps the tray icon, its menu and the window icon in step with the checks and the settings. The
 * menu is built once in the constructor and outlives the tray icon, which setupMenuItem() creates
 * and drops as the display option changes. setIconSet() picks the images from the remembered
 * state, and updateTooltip() asks the controller's checks for their texts and writes them into the
 * tooltip and the menu. The actions leave as signals, so the class itself opens no main window and
 * does not quit.
 */
#include "ui/tray/StatusItem.h"

#include "core/CheckRegistry.h"
#include "core/StatusPresentation.h"
#include "core/Vigilon.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "ui/tray/IconLibrary.h"

#include <QApplication>
#include <QCursor>

namespace {
// Shared by the whole process rather than kept in the object, so rememberedIconState() can answer
// without a StatusItem.
int g_rememberedState = 3;
} // namespace

int rememberedIconState() { return g_rememberedState; }

StatusItem::StatusItem(QObject *parent) : QObject(parent)
{
    buildMenu();
}

StatusItem::~StatusItem() = default;

void StatusItem::setSummaryTexts(std::function<QString()> temperatures, std::function<QString()> ssdHealth)
{
    temperatures_ = std::move(temperatures);
    ssdHealth_ = std::move(ssdHealth);
}

void StatusItem::buildMenu()
{
    menu_.setAccessibleName(tq::localized(QStringLiteral("Vigilon status menu")));
    menu_.setToolTipsVisible(true);
    // The information lines open the main window: every item does something from the keyboard.
    auto info = [this](const QString &name) {
        QAction *item = menu_.addAction(name);
        connect(item, &QAction::triggered, this, &StatusItem::openMainWindowRequested);
        return item;
    };
    // The position in checkItems_ follows the registry's order; updateTooltip() relies on it to
    // pair lines with texts by index.
    for (const CheckDescription &check : checkRegistry())
        checkItems_.append(info(QString::fromLatin1(check.printableName)));
    menu_.addSeparator();
    connect(menu_.addAction(tq::localized(QStringLiteral("Open Vigilon…"))), &QAction::triggered, this,
            &StatusItem::openMainWindowRequested);
    connect(menu_.addAction(tq::localized(QStringLiteral("About Vigilon"))), &QAction::triggered, this,
            &StatusItem::aboutRequested);
    connect(menu_.addAction(tq::localized(QStringLiteral("Vigilon Help"))), &QAction::triggered, this,
            &StatusItem::helpRequested);
    updateCheck_ = menu_.addAction(tq::localized(QStringLiteral("Check for Updates…")));
    connect(updateCheck_, &QAction::triggered, this, &StatusItem::updateCheckRequested);
    menu_.addSeparator();
    QAction *quit = menu_.addAction(tq::localized(QStringLiteral("Quit Vigilon")));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &StatusItem::quitRequested);
}

bool StatusItem::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::setIconSet(int state)
{
    // Zero asks for a redraw and is not a state: after setIconSet(1), setIconSet(0) shows 1 again,
    // for example in a newly chosen icon set.
    if (state != 0)
        g_rememberedState = state;
    const int shown = g_rememberedState;
    const qint64 option = defaultInt(QStringLiteral("display_option"));
    if (status::showsTrayIcon(option) && tray_)
        tray_->setIcon(icons::iconImageWithName(status::menuIconName(defaultInt(QStringLiteral("menu_iconset")), shown)));
    // The window icon also carries the state when a tray icon is wanted but the desktop has no
    // tray, so the state can still be seen.
    if (status::showsTaskbarIcon(option) || (status::showsTrayIcon(option) && !trayAvailable())) {
        const QIcon dock = icons::iconImageWithName(status::dockIconName(defaultInt(QStringLiteral("dock_iconset")), shown));
        QApplication::setWindowIcon(dock.isNull() ? icons::applicationIcon() : dock);
    } else {
        QApplication::setWindowIcon(icons::applicationIcon());
    }
}

void StatusItem::setupMenuItem()
{
    const qint64 option = defaultInt(QStringLiteral("display_option"));
    if (status::showsTrayIcon(option) && !tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        // The tray icon does not take ownership of the menu, so reset() below leaves the menu
        // intact for the next tray icon.
        tray_->setContextMenu(&menu_);
        // A click opens the menu, as on the desktops whose trays do that themselves; a double
        // click opens the main window.
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                menu_.popup(QCursor::pos());
            else if (reason == QSystemTrayIcon::DoubleClick)
                emit openMainWindowRequested();
        });
        // The icon is set before show(), since a tray icon without an image cannot be seen.
        setIconSet(0);
        tray_->show();
        updateTooltip();
    } else if (!status::showsTrayIcon(option) && tray_) {
        tray_->hide();
        tray_.reset();
    }
}

void StatusItem::updateTooltip()
{
    if (!controller_)
        return;
    QStringList texts;
    for (const QString &name : registeredCheckNames()) {
        Check *check = controller_->checkNamed(name);
        // A check that is not there adds an empty text, which keeps the later indices aligned with
        // the menu lines.
        texts.append(check ? check->tooltipText() : QString());
    }
    const QString temperatures = temperatures_ ? temperatures_() : QString();
    const QString ssdHealth = ssdHealth_ ? ssdHealth_() : QString();
    toolTip_ = status::tooltipText(tq::appVersionString(), controller_->tooltip(), texts, temperatures, ssdHealth);
    if (tray_)
        tray_->setToolTip(toolTip_);

    const QList<QAction *> items = infoItems();
    for (int k = 0; k < items.size(); ++k) {
        items[k]->setText(status::menuLine(texts.value(k)));
        items[k]->setToolTip(texts.value(k));
    }

    // actions() returns a copy of the list, so the menu can be changed while looping. Actions
    // without a tag have empty data, which reads as 0 and not 99.
    for (QAction *action : menu_.actions())
        if (action->data().toInt() == kInfoLineTag) {
            menu_.removeAction(action);
            action->deleteLater();
        }
    const QStringList lines = status::menuInfoLines(temperatures, ssdHealth);
    // With the old lines gone, the last action is Quit, added last in buildMenu(). Inserting
    // before it in turn keeps the order: two lines give separator, first, second, separator, Quit.
    QAction *last = menu_.actions().isEmpty() ? nullptr : menu_.actions().constLast();
    for (const QString &line : lines) {
        auto *item = new QAction(status::menuLine(line), &menu_);
        item->setData(kInfoLineTag);
        // A line of information: nothing to trigger, but readable by a screen reader.
        item->setEnabled(false);
        menu_.insertAction(last, item);
    }
    if (!lines.isEmpty()) {
        auto *separator = new QAction(&menu_);
        separator->setSeparator(true);
        separator->setData(kInfoLineTag);
        menu_.insertAction(last, separator);
    }
}
