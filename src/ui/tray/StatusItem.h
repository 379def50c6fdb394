// The tray icon and its menu: the icon of the combined state in the chosen set, the tooltip,
// one information line per check, the temperature and wear lines (marked with the tag 99, so
// that each rebuild replaces them), and the actions. The taskbar side of "display_option" (the
// window icon) is set here too; which windows stay in the taskbar is the application's.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "core/Vigilon.h"

class StatusItem : public QObject {
    Q_OBJECT
public:
    // The tag of the menu lines the tooltip builder adds.
    static constexpr int kInfoLineTag = 99;

    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    // The controller whose checks fill the texts; none until the monitor runs.
    void setController(Vigilon *controller) { controller_ = controller; }
    // Where the temperature and wear texts come from (the history summaries).
    void setSummaryTexts(std::function<QString()> temperatures, std::function<QString()> ssdHealth);

    // Shows the icon of the state; 0 shows the state remembered from the last call (3 at first).
    void setIconSet(int state);
    // Creates or removes the tray icon to match "display_option". Without a tray host the icon
    // cannot show: trayAvailable() tells, and the application keeps its taskbar presence.
    void setupMenuItem();
    void updateTooltip();

    bool hasTrayIcon() const { return tray_ != nullptr; }
    static bool trayAvailable();
    QMenu *menu() { return &menu_; }
    QString toolTip() const { return toolTip_; }
    // One line per registered check, in the registry's order.
    QList<QAction *> infoItems() const { return checkItems_; }
    QAction *updateCheckItem() const { return updateCheck_; }

signals:
    void openMainWindowRequested();
    void aboutRequested();
    void helpRequested();
    void updateCheckRequested();
    void quitRequested();

private:
    void buildMenu();

    QMenu menu_;
    QList<QAction *> checkItems_;
    QAction *updateCheck_ = nullptr;
    QPointer<Vigilon> controller_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::function<QString()> temperatures_;
    std::function<QString()> ssdHealth_;
    QString toolTip_;
};

// The state the icons show when setIconSet is given 0.
int rememberedIconState();
