// The drive database smartctl of the system reads, chosen as smartctl chooses it by itself, so
// that a drive is named and its attributes read as `smartctl` and smartd on the same machine do.
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

// The one update-smart-drivedb keeps current when there is one, else the packaged one.
QString systemDriveDatabase();

// The administrator's own entries (/etc/smart_drivedb.h). smartctl reads them by itself only
// when no database is named, so they are named after the database, as "--drivedb=+FILE":
// their entries take precedence, as they do for smartd. Empty when there are none.
QStringList localDriveDatabases();

} // namespace tq
