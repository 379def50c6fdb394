// The checks pane: a page per registered check, built from its description (core/CheckRegistry.h):
// "Schedule" (its switch, its interval and its options), "Notifications" (the four channels
// with how often each repeats, and whether it colours the icon), the pages a check adds of its
// own (the S.M.A.R.T. check's disk tools), and its help page.
#pragma once

#include <QHash>
#include <QPointer>
#include <QTabWidget>

#include <functional>

struct CheckDescription;
struct CheckOption;
class DiskToolsPage;
class QFormLayout;
class SettingsBinder;
class SMARTCheck;
class Vigilon;

class ChecksView : public QTabWidget {
    Q_OBJECT
public:
    // What the pane asks of the window around it.
    struct Hooks {
        std::function<void()> editTexts;                       // the notification texts sheet
        std::function<void(const QString &page)> showDocument; // a help page in a window of its own
    };

    ChecksView(Vigilon *controller, SettingsBinder &binder, Hooks hooks, QWidget *parent = nullptr);

    // The page of a check, and the tab box on it; nullptr for a name that is not registered.
    QTabWidget *checkTabBox(const QString &name) const;
    void showCheck(const QString &name);
    void showCheckHelp(const QString &name);

    // The editor of what the check's Exclusions option leaves out.
    void exclude(const CheckOption &option);
    QWidget *excludeSheet() const { return excludeSheet_; }
    DiskToolsPage *diskTools() const { return diskTools_; }

private:
    QWidget *buildCheckPage(const CheckDescription &check);
    QWidget *buildSchedule(const CheckDescription &check);
    void addOption(QFormLayout *form, const CheckDescription &check, const CheckOption &option);
    QWidget *buildNotifications(const CheckDescription &check);
    void addDiskTools(QTabWidget *box);
    SMARTCheck *smartCheck() const;

    QPointer<Vigilon> controller_;
    SettingsBinder &binder_;
    Hooks hooks_;
    QHash<QString, QTabWidget *> boxes_;
    DiskToolsPage *diskTools_ = nullptr;
    QPointer<QWidget> excludeSheet_;
};
