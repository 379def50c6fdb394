/*
 * Sorts a URL into one of four states by its form and a fresh look at the file system; problem()
 * later words the stored state without looking again.
 */
#include "core/LaunchTarget.h"

#include "support/Format.h"
#include "support/Settings.h"

#include <QFileInfo>

LaunchTarget launchTarget(const QUrl &url)
{
    LaunchTarget target;
    target.url = url;
    // Leaves state at None and path empty.
    if (!url.isValid() || url.isEmpty())
        return target;
    target.path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QFileInfo info(target.path);
    // A desktop entry passes by its suffix alone, without the execute bit; isFile() keeps out
    // folders, whose execute bit only lets them be entered.
    if (!url.isLocalFile() || !info.exists())
        target.state = LaunchTarget::Missing;
    else if (target.path.endsWith(QLatin1String(".desktop")) || (info.isFile() && info.isExecutable()))
        target.state = LaunchTarget::Usable;
    else
        target.state = LaunchTarget::NotStartable;
    return target;
}

LaunchTarget configuredLaunchTarget()
{
    return launchTarget(defaultURL(QStringLiteral("notification_launch_url")));
}

QString LaunchTarget::problem() const
{
    switch (state) {
    case Missing: return tq::localized(QStringLiteral("This application no longer exists. Choose another one."));
    case NotStartable: return tq::localized(QStringLiteral("This file cannot be started. Choose a program or a desktop entry."));
    default: return {};
    }
}
