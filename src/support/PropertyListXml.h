// Property lists in XML, read and written in one pass (libplist reads binary ones only, and its
// XML reader takes time that grows with the square of a dictionary's size).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tq {

// The same values as libplist gives for what it writes: integers as 64-bit patterns, reals
// with "nan" and "[+-]infinity", dates in UTC. False with *problem set for a damaged file.
bool readXmlPropertyList(const QByteArray &input, QVariant *out, QString *problem);

} // namespace tq
