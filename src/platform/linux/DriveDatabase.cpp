/*
 * Finds smartctl's drive database and the local additions to it by probing fixed paths in order.
 */
#include "platform/linux/DriveDatabase.h"

#include <QFileInfo>

namespace tq {

QString systemDriveDatabase()
{
    for (const char *candidate : {"/var/lib/smartmontools/drivedb/drivedb.h", "/usr/share/smartmontools/drivedb.h",
                                  "/usr/local/share/smartmontools/drivedb.h"})
        if (QFileInfo::exists(QLatin1String(candidate)))
            return QLatin1String(candidate);
    // With no candidate present the caller still gets a path, not an empty string.
    return QStringLiteral("/usr/share/smartmontools/drivedb.h");
}

QStringList localDriveDatabases()
{
    const QFileInfo local(QStringLiteral("/etc/smart_drivedb.h"));
    if (local.isFile() && local.isReadable())
        return {local.filePath()};
    return {};
}

} // namespace tq
