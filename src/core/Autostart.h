// Starting at login on a Linux desktop: an XDG autostart entry, a .desktop file in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). An entry is ours when its Exec
// program is this application's executable; the desktops disable an entry with "Hidden=true"
// (or GNOME's "X-GNOME-Autostart-enabled=false"), and an entry of the same file name in the
// user's folder replaces one of the system's ($XDG_CONFIG_DIRS/autostart).
#pragma once

#include <QString>
#include <QStringList>

namespace autostart {

// The file name of our entry: the application's identifier, as desktops name entries.
QString entryFileName(); // "com.quorvex.Vigilon.desktop"
QString userFolder();

// The entry text for program (an absolute path) with its arguments.
QByteArray entryText(const QString &program, const QStringList &arguments);

// The three operations of starting at login, for the given executable (default: this process's).
// IsLoginItem: an enabled entry of ours exists, in the user's folder or (not masked there) in a
// system folder. AddLoginItem: ours is written (or re-enabled) in the user's folder; a foreign
// entry of the same name is left alone and ours gets another name. RemoveLoginItem: every entry
// of ours in the user's folder is removed, and one of the system's is masked with Hidden=true.
// Failures are logged at level Error and answered with false.
bool IsLoginItem(const QString &executable = {});
bool AddLoginItem(const QString &executable = {});
bool RemoveLoginItem(const QString &executable = {});

} // namespace autostart
