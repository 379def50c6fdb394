/*
 * Reads one JSON object key by key while noting in read_ which keys were asked for. The typed
 * accessors go through take, which checks the type and reports a mismatch to the shared
 * JsonErrors; the caller then gets a fallback or an empty value and carries on. rejectUnknownKeys
 * must come after all reads, since it treats a key not yet asked for as unknown. The reader keeps
 * a reference to the JsonErrors, which must outlive it.
 */
#include "platform/sim/StrictJson.h"

namespace tq::sim {

ObjectReader::ObjectReader(const QJsonObject &object, const QString &path, JsonErrors &errors)
    : object_(object), path_(path), errors_(errors)
{
}

QString ObjectReader::pathOf(const QString &key) const
{
    // Inside "volumes[2]" the key "ejectible" becomes "volumes[2].ejectible"; at the top level,
    // where the path is empty, it stays "ejectible".
    return path_.isEmpty() ? key : path_ + u'.' + key;
}

void ObjectReader::rejectUnknownKeys()
{
    for (auto it = object_.begin(); it != object_.end(); ++it)
        if (!read_.contains(it.key())) {
            // One report is enough, because JsonErrors keeps only the first message.
            errors_.fail(QStringLiteral("unknown key \"%1\"").arg(pathOf(it.key())));
            return;
        }
}

bool ObjectReader::has(const QString &key)
{
    // Asking counts as reading, so a key merely tested here is no longer reported as unknown.
    read_.insert(key);
    return object_.contains(key);
}

// Lets a caller accept null for a key before using a typed accessor, which would report null as a
// wrong type. An absent key gives false.
bool ObjectReader::isNull(const QString &key)
{
    read_.insert(key);
    return object_.contains(key) && object_.value(key).isNull();
}

// Undefined stands for both an absent key and a wrong type, and only the latter leaves an error. A
// fallback value alone therefore does not prove that the key was missing; the caller has to ask
// the JsonErrors.
QJsonValue ObjectReader::take(const QString &key, QJsonValue::Type type, const char *typeName)
{
    read_.insert(key);
    if (!object_.contains(key))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = object_.value(key);
    if (value.type() != type) {
        errors_.fail(QStringLiteral("\"%1\" must be %2").arg(pathOf(key), QLatin1String(typeName)));
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

bool ObjectReader::boolean(const QString &key, bool fallback)
{
    const QJsonValue v = take(key, QJsonValue::Bool, "true or false");
    return v.isUndefined() ? fallback : v.toBool();
}

QString ObjectReader::text(const QString &key, const QString &fallback)
{
    const QJsonValue v = take(key, QJsonValue::String, "a text");
    return v.isUndefined() ? fallback : v.toString();
}

double ObjectReader::number(const QString &key, double fallback)
{
    const QJsonValue v = take(key, QJsonValue::Double, "a number");
    return v.isUndefined() ? fallback : v.toDouble();
}

int ObjectReader::integer(const QString &key, int fallback)
{
    const QJsonValue v = take(key, QJsonValue::Double, "a whole number");
    if (v.isUndefined())
        return fallback;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles. 2.5 fails the round trip because qint64(2.5) is 2;
    // 3000000000 passes it but exceeds the int range.
    if (d != double(qint64(d)) || d < -2147483648.0 || d > 2147483647.0) {
        errors_.fail(QStringLiteral("\"%1\" must be a whole number").arg(pathOf(key)));
        return fallback;
    }
    return int(d);
}

QJsonObject ObjectReader::object(const QString &key)
{
    return take(key, QJsonValue::Object, "an object").toObject();
}

QJsonArray ObjectReader::array(const QString &key)
{
    return take(key, QJsonValue::Array, "a list").toArray();
}

QStringList ObjectReader::texts(const QString &key)
{
    QStringList result;
    const QJsonArray list = array(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isString()) {
            // One wrong element empties the whole result, so no shortened list with shifted
            // positions is returned.
            errors_.fail(QStringLiteral("\"%1[%2]\" must be a text").arg(pathOf(key)).arg(i));
            return {};
        }
        result.append(list.at(i).toString());
    }
    return result;
}

QVariant ObjectReader::variant(const QString &key)
{
    // No type is checked and no error reported; an absent key gives an invalid QVariant.
    read_.insert(key);
    return object_.contains(key) ? object_.value(key).toVariant() : QVariant();
}

bool parseStatusCode(const QJsonValue &value, qint32 *code)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d != double(qint64(d)))
            return false;
        *code = qint32(quint32(qint64(d)));
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        const QString s = value.toString();
        // Hex text is read unsigned after its "0x", decimal text signed, so "-1" works too. On
        // failure *code keeps its old value.
        const quint64 v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toULongLong(&ok, 16) : quint64(s.toLongLong(&ok));
        if (ok)
            *code = qint32(quint32(v));
        return ok;
    }
    return false;
}

} // namespace tq::sim
