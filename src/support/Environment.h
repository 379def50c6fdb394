// Facts about the application and its folders on this machine.
#pragma once

#include <QString>

namespace tq {

QString appName();             // "Vigilon"
QString appBundleIdentifier(); // "com.quorvex.Vigilon"
QString appVersionString();
// $XDG_DATA_HOME/Vigilon (default ~/.local/share/Vigilon): log file, history, icon overrides.
QString supportDirectory();
// The installed resources (<prefix>/share/vigilon), or the source tree's when run from the build.
QString resourceDirectory();
qint64 processIdentifier();

} // namespace tq
