// Dates in the user's locale with the platform's named styles, including the medium date style
// ("Dec 4, 2026") that Qt's locale formats do not offer. The short and medium styles of the
// program's own languages are formatted without ICU (which maps megabytes of data at its first
// use); all others by ICU, with the same text.
#pragma once

#include <QDateTime>
#include <QString>

namespace tq {

enum class DateStyle { None, Short, Medium, Long, Full };

// locale: a name such as "en_US"; empty means the process's default locale.
QString formatDate(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QString &locale = {});
// The same, always by ICU (the reference of the built-in forms).
QString formatDateWithIcu(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QString &locale = {});

// Counts runs in progress that must not be cut off by an abrupt termination; the shut-down path
// waits for them briefly.
void disableSuddenTermination();
void enableSuddenTermination();
int suddenTerminationDisabledCount();

} // namespace tq
