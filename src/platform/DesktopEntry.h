// The command line of a desktop entry (.desktop file): its Exec key split as the desktop-entry
// rules say, with the field codes for files and URLs dropped, since Vigilon starts the
// application without a document.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace tq {

// Empty when the entry has no Exec key in its [Desktop Entry] group.
QStringList desktopEntryExecCommand(const QByteArray &contents);

} // namespace tq
