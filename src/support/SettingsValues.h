// Property-list values: what the settings store keeps, how it reads numbers out of them, and
// their XML form on disk (through libplist).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tq {

// The form a value is stored in: qlonglong, double, bool, QString, QByteArray, QDateTime (UTC,
// whole seconds, as the file keeps it), QVariantList or QVariantMap. A QUrl becomes its text,
// other integer and list types their plain kind, JSON values their variant. Entries without a
// property-list form are dropped from lists and dictionaries; such a value itself gives an
// invalid QVariant and, when problem is given, the reason.
QVariant propertyListValue(const QVariant &value, QString *problem = nullptr);

// The integer a value stands for: integers and booleans as they are, reals truncated toward
// zero (and clamped), a text holding an integer number parsed; anything else 0.
qint64 integerValue(const QVariant &value);

// What one setting may hold: lists and dictionaries at most this deep (a file is read only when
// its top-level dictionary holds nothing deeper), and about this many bytes in the file, within
// the 16 MiB the store reads (a file that all settings together would make larger is not
// written either).
inline constexpr int kMaxSettingsNesting = 64;
inline constexpr qint64 kMaxSettingsValueBytes = qint64(12) << 20;
// propertyListValue, and invalid (with the reason) for a value beyond those limits.
QVariant storableValue(const QVariant &value, QString *problem = nullptr);
// The same for reals: numbers and booleans, a text holding a number; anything else 0.
double realValue(const QVariant &value);

// A property list whose top level is a dictionary (XML or binary). False, with the reason,
// for anything else: no property list, a truncated one, another top-level type.
bool decodePropertyList(const QByteArray &bytes, QVariantMap *values, QString *problem = nullptr);
// The XML property list of a dictionary of stored values.
bool encodePropertyList(const QVariantMap &values, QByteArray *xml);

} // namespace tq
