/*
 * Reduces Qt values to the few kinds a property list can hold, reads numbers out of them, and
 * moves whole dictionaries to and from property-list bytes. propertyListValue recurses through
 * containers by way of listValue and mapValue. encodePropertyList has toNode build a libplist
 * tree, and decodePropertyList walks a parsed tree with fromNode. toNode knows only the kinds
 * propertyListValue gives out, so values have to pass through there before they are encoded.
 */
#include "support/SettingsValues.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tq {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC in a signed 32-bit field.
constexpr qint64 kPlistEpoch = 978307200;

// Rounds down to a whole second and clamps to the range of the 32-bit date field, so that a stored
// date equals the one read back from the file.
QDateTime wholeSecondsUtc(const QDateTime &dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    // Integer division rounds toward zero, which would move times before 1970 forward; the second
    // branch rounds down instead. -1500 ms gives -((1500 + 999) / 1000) = -2, and -1000 ms gives
    // exactly -1.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // The bounds are -1169176448 and 3125790847 seconds since 1970; within them the cast to
    // int32_t in toNode loses nothing.
    const qint64 lowest = kPlistEpoch + std::numeric_limits<qint32>::min();
    const qint64 highest = kPlistEpoch + std::numeric_limits<qint32>::max();
    return QDateTime::fromSecsSinceEpoch(std::clamp(seconds, lowest, highest), Qt::UTC);
}

// Dropped elements close up, so indexes can shift: [1, null, 2] becomes [1, 2]. The reason for a
// drop is not passed on, and a list that loses everything is still a valid, empty list.
QVariant listValue(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &item : list) {
        QVariant v = propertyListValue(item);
        if (v.isValid())
            out.append(std::move(v));
    }
    return out;
}

// Serves QVariantMap and QVariantHash alike. The result is a QVariantMap either way, so the keys
// of a hash come out sorted.
template <typename Map>
QVariant mapValue(const Map &map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QVariant v = propertyListValue(it.value());
        if (v.isValid())
            out.insert(it.key(), std::move(v));
    }
    return out;
}

// The caller owns the returned node. A container takes over the nodes added to it, so freeing the
// root frees the whole tree.
plist_t toNode(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        return plist_new_uint(static_cast<uint64_t>(v.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(v.toDouble());
    case QMetaType::QString:
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray data = v.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 seconds = v.toDateTime().toSecsSinceEpoch() - kPlistEpoch;
        return plist_new_date(int32_t(seconds), 0);
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : v.toList()) {
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (plist_t node = toNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr; // propertyListValue never stores anything else
    }
}

// Strings and data are copied into Qt's own storage, so the result outlives the tree that
// decodePropertyList frees. An invalid QVariant marks a node kind not handled here, and the
// containers leave such entries out.
QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // libplist keeps integers as 64-bit patterns; negative numbers come back intact.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return qlonglong(static_cast<int64_t>(u));
    }
    // A UID becomes a plain integer, so encoding the value again writes an integer and no UID.
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return qlonglong(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(s, qsizetype(length));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *s = plist_get_data_ptr(node, &length);
        return QByteArray(s, qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QDateTime::fromSecsSinceEpoch(qint64(sec) + kPlistEpoch, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(qsizetype(n));
        for (uint32_t i = 0; i < n; ++i) {
            QVariant v = fromNode(plist_array_get_item(node, i));
            if (v.isValid())
                list.append(std::move(v));
        }
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Each step allocates a key that has to be freed here, while the value still belongs to
        // the dictionary. A null value marks the end.
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            QVariant v = fromNode(value);
            if (v.isValid())
                map.insert(QString::fromUtf8(key), std::move(v));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

// Cases that break out of the switch, such as an invalid date, share the "no value" ending.
// problem is written only on failure, so callers should test isValid() and not the text.
QVariant propertyListValue(const QVariant &value, QString *problem)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return qlonglong(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // A larger number would turn negative as qlonglong. As a double it keeps its size but can
        // lose low digits: 18446744073709551615 becomes 18446744073709551616.
        if (u > qulonglong(std::numeric_limits<qlonglong>::max()))
            return double(u);
        return qlonglong(u);
    }
    case QMetaType::Float:
        return double(value.toFloat());
    case QMetaType::QChar:
        return QString(value.toChar());
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            break;
        return wholeSecondsUtc(dt);
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            break;
        // A QDate carries no time zone; midnight UTC keeps the stored value the same whatever zone
        // the machine is in.
        return wholeSecondsUtc(date.startOfDay(Qt::UTC));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
        return listValue(value.toList());
    case QMetaType::QVariantMap:
        return mapValue(value.toMap());
    case QMetaType::QVariantHash:
        return mapValue(value.toHash());
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
        // toVariant() yields plain lists, maps and scalars, so the recursion does not return to a
        // JSON case. A JSON null ends as "no value".
        return propertyListValue(value.toJsonValue().toVariant(), problem);
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        return propertyListValue(doc.isArray() ? QVariant(doc.array().toVariantList())
                                               : QVariant(doc.object().toVariantMap()),
                                 problem);
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        break;
    default:
        if (value.canConvert<QString>())
            return value.toString();
        if (problem)
            *problem = QStringLiteral("a value of type %1 has no property-list form").arg(QString::fromLatin1(value.typeName()));
        return {};
    }
    if (problem)
        *problem = QStringLiteral("no value");
    return {};
}

qint64 integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN would fail both comparisons below, and converting it to an integer is undefined
        // behaviour.
        if (std::isnan(d))
            return 0;
        // The largest double below 2^63 converts safely; beyond it the result is clamped.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        // -2^63 is exactly representable, so the bound itself is already the minimum. Between the
        // bounds the cast cuts the fraction: -2.7 gives -2.
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole trimmed text must be a decimal integer that fits 64 bits: " 42 " gives 42, but
        // "3.5" gives 0 here and 3.5 in realValue.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

double realValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default:
        return 0.0;
    }
}

// *values is assigned only after every check has passed, so a failed call leaves the caller's map
// as it was.
bool decodePropertyList(const QByteArray &bytes, QVariantMap *values, QString *problem)
{
    const auto fail = [problem](const char *why) {
        if (problem)
            *problem = QString::fromLatin1(why);
        return false;
    };
    if (bytes.isEmpty())
        return fail("the file is empty");
    // libplist takes a 32-bit length; without this check the cast below would cut a size of
    // 4294967297 to 1.
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return fail("the file is too large");
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return fail("not a property list, or a truncated one");
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return fail("the top level is not a dictionary");
    }
    *values = fromNode(root).toMap();
    plist_free(root);
    return true;
}

// An entry not in stored form yields no node and is left out without an error. On failure *xml
// keeps its content.
bool encodePropertyList(const QVariantMap &values, QByteArray *xml)
{
    plist_t root = toNode(QVariant(values));
    char *text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &text, &length);
    plist_free(root);
    if (!text)
        return false;
    *xml = QByteArray(text, qsizetype(length));
    plist_to_xml_free(text);
    return true;
}

} // namespace tq
