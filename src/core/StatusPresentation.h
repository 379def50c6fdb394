// What the status icon, its tooltip and its menu show, decided without widgets: icon names of
// the chosen sets, the places the display option asks for, the tooltip text and the extra menu
// lines of temperatures and wear.
#pragma once

#include <QString>
#include <QStringList>

namespace status {

// "display_option": 0 no icon, 1 taskbar only, 2 tray only, 3 both.
inline bool showsTaskbarIcon(qint64 option) { return option == 1 || option == 3; }
inline bool showsTrayIcon(qint64 option) { return option == 2 || option == 3; }

// "error", "warning" or "ok" for the states 1, 2 and 3 (anything else reads as "ok").
QString stateWord(int state);
// "iconset_menu_%li_%@" / "iconset_dock_%li_%@" with the set number (the 0-based setting plus 1).
QString menuIconName(qint64 setIndex, int state);
QString dockIconName(qint64 setIndex, int state);
// "iconset_%@_%u_ok": the preview of a set in the settings ("menu" or "dock", numbered from 1).
QString previewIconName(const QString &place, int number);

constexpr int kMenuIconSets = 15;
// Display names of the tray sets, in order: the translated "iconset_menu_1" … "iconset_menu_15",
// or the English names of the artwork where no translation names them.
QStringList menuIconSetNames();
QStringList dockIconSetNames();

// The tooltip: "Vigilon v%@\n\n%@" and the controller's configuration warning, the checks' texts
// one a line (in the registry's order), then "\n\n" and the recent temperatures, "\n\n" and the
// SSD wear; runs of four line breaks become two and the ends are trimmed.
// A text as a line of the tray menu: its first line only (the menu stays narrow; the whole text
// is in the tooltip), with '&' doubled so that a disk or volume name gives no mnemonic.
QString menuLine(const QString &text);

QString tooltipText(const QString &version, const QString &configurationWarning, const QStringList &checkTexts,
                    const QString &temperatures, const QString &ssdHealth);
// The lines the status menu shows for temperatures and wear, in order, empty lines dropped.
QStringList menuInfoLines(const QString &temperatures, const QString &ssdHealth);

} // namespace status
