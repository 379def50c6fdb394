#include "support/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tq {

QString appName() { return QStringLiteral("Vigilon"); }
QString appBundleIdentifier() { return QStringLiteral("com.quorvex.Vigilon"); }
QString appVersionString() { return QStringLiteral(VIGILON_VERSION); }

QString supportDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + u'/' + appName();
}

QString resourceDirectory()
{
    const QString fromEnv = qEnvironmentVariable("VIGILON_RESOURCES");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vigilon");
        if (QFileInfo::exists(installed))
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(VIGILON_SOURCE_RESOURCES);
}

qint64 processIdentifier() { return ::getpid(); }

} // namespace tq
