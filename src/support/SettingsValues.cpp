/*
 * Reduces Qt values to the few types a property list can hold, and turns the bytes of a settings
 * file back into a map of values. On the way in, storableValue converts a value with
 * propertyListValue, which recurses through listValue and mapValue, and then measures the result
 * against the limits on nesting and size. On the way back, decodePropertyList checks the depth
 * with nestingDepth before a parser sees the bytes; fromNode copies what libplist parsed.
 * integerValue and realValue read numbers leniently from stored values. An invalid QVariant stands
 * for "no such value" throughout, and no state is kept between calls.
 */
#include "support/SettingsValues.h"

#include "support/PropertyListXml.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <limits>

namespace tq {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC in a signed 32-bit field.
constexpr qint64 kPlistEpoch = 978307200;

QDateTime wholeSecondsUtc(const QDateTime &dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    // Rounds down, also before 1970, where plain integer division would round up towards zero:
    // -1500 ms gives -((1500 + 999) / 1000) = -2, and -1000 ms gives exactly -1.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // The limits are the property-list epoch plus or minus the 32-bit range, roughly the end of
    // 1932 to the start of 2069. A date outside them is moved to the nearer limit instead of
    // wrapping round.
    const qint64 lowest = kPlistEpoch + std::numeric_limits<qint32>::min();
    const qint64 highest = kPlistEpoch + std::numeric_limits<qint32>::max();
    return QDateTime::fromSecsSinceEpoch(std::clamp(seconds, lowest, highest), Qt::UTC);
}

QVariant listValue(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &item : list) {
        // An item without a property-list form is left out and the rest move up: 1, invalid, 2
        // becomes 1, 2. No problem text is passed down, so the caller is not told of the gap.
        QVariant v = propertyListValue(item);
        if (v.isValid())
            out.append(std::move(v));
    }
    return out;
}

// Serves both QVariantMap and QVariantHash. The result is a QVariantMap either way, so later code
// has one dictionary type to check for. Entries without a property-list form are left out with
// their keys.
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

// Copies a libplist node and all below it into Qt values. The node stays the property of its tree,
// which the caller frees at the root. A node type not handled here gives an invalid value, which
// the array and dictionary cases leave out.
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
    // Qt has no type for a UID, so it becomes a plain integer and can no longer be told from one.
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
        // The microseconds are dropped, in keeping with wholeSecondsUtc, which keeps whole seconds
        // only.
        return QDateTime::fromSecsSinceEpoch(qint64(sec) + kPlistEpoch, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(qsizetype(n));
        for (uint32_t i = 0; i < n; ++i) {
            // plist_array_get_item lends the node and does not hand it over, so it must not be
            // freed here.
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
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary. Each key is a fresh copy that belongs
            // to this loop, so it is freed on this path as well as after each entry.
            if (!value) {
                std::free(key);
                break;
            }
            QVariant v = fromNode(value);
            if (v.isValid())
                map.insert(QString::fromUtf8(key), std::move(v));
            std::free(key);
        }
        // The iterator was allocated by plist_dict_new_iter and is freed separately from the tree.
        std::free(it);
        return map;
    }
    default:
        return {};
    }
}

// Big-endian unsigned integer of size bytes at p.
quint64 bigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    // The bytes 01 02 give 1 * 256 + 2 = 258. There is no range check here: the caller makes sure
    // that all size bytes lie in the buffer and that size is at most 8, which is what fits in the
    // result.
    for (int k = 0; k < size; ++k)
        v = (v << 8) | p[k];
    return v;
}

// The deepest nesting of arrays and dictionaries in an XML property list, counted in one pass
// over the text (a self-closing <array/> holds nothing), or in a binary one, each object once.
// Stops counting once past limit. -1 when a binary list is too malformed to tell: its parser
// then refuses it.
int nestingDepth(const QByteArray &bytes, int limit)
{
    if (!bytes.startsWith("bplist00")) {
        int depth = 0, deepest = 0;
        const char *p = bytes.constData(), *end = p + bytes.size();
        while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
            ++p;
            const bool closing = p < end && *p == '/';
            const char *name = closing ? p + 1 : p;
            const qsizetype nameLength = name + 5 <= end && std::memcmp(name, "array", 5) == 0 ? 5
                                         : name + 4 <= end && std::memcmp(name, "dict", 4) == 0 ? 4
                                                                                               : 0;
            // The character after the name must exist too, since the next step reads it to tell a
            // whole name from the start of a longer one.
            if (nameLength == 0 || name + nameLength >= end)
                continue;
            const char after = name[nameLength];
            // The name must end here, so that a tag such as <dictionary> is not counted as <dict>.
            if (after != '>' && after != ' ' && after != '/' && after != '\t' && after != '\n' && after != '\r')
                continue;
            if (closing) {
                // A stray closing tag must not push the depth below zero, or the arrays opened
                // after it would be counted too shallow.
                depth = std::max(0, depth - 1);
            } else if (after != '/') {
                const char *close = static_cast<const char *>(std::memchr(name, '>', size_t(end - name)));
                if (close && close[-1] == '/')
                    continue; // <array  /> or <dict/>
                deepest = std::max(deepest, ++depth);
                if (deepest > limit)
                    return deepest;
            }
        }
        return deepest;
    }
    // Binary: the trailer names the sizes, the object count, the top object and the offsets.
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    // The smallest possible file: the 8-byte header and the 32-byte trailer. Without this check
    // the trailer would be read from before the buffer.
    if (size < 8 + 32)
        return -1;
    const uchar *trailer = data + size - 32;
    const int offsetSize = trailer[6], refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8), table = bigEndian(trailer + 24, 8);
    // Room for the offset table is checked by division, as count * offsetSize could overflow. With
    // 100 bytes, the table at 60 and 2-byte offsets, at most (100 - 60) / 2 = 20 objects pass.
    // After this the offset of each object below count can be read without leaving the buffer.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        table >= quint64(size) || count > (quint64(size) - table) / quint64(offsetSize))
        return -1;
    // The children of an object: (first reference, how many), none for a scalar.
    auto children = [&](quint64 object, const uchar **refs, quint64 *n) {
        *n = 0;
        const quint64 offset = bigEndian(data + table + object * quint64(offsetSize), offsetSize);
        if (offset >= quint64(size))
            return;
        const uchar marker = data[offset];
        const int kind = marker >> 4;
        // The upper half of the marker byte gives the kind of object. Only these four hold
        // references to others; the rest count as scalars.
        if (kind != 0xA && kind != 0xB && kind != 0xC && kind != 0xD)
            return;
        quint64 items = marker & 0x0F, at = offset + 1;
        // A lower half of 0x0F means that the count did not fit and follows as an integer object
        // of its own. For AF 11 01 00 the byte 11 announces 1 << 1 = 2 bytes, so items is 256 and
        // the references start 4 bytes after the marker.
        if (items == 0x0F) {
            if (at >= quint64(size) || (data[at] >> 4) != 0x1)
                return;
            const int intSize = 1 << (data[at] & 0x0F);
            if (intSize > 8 || at + 1 + quint64(intSize) > quint64(size))
                return;
            items = bigEndian(data + at + 1, intSize);
            at += 1 + quint64(intSize);
        }
        // A dictionary lists its key references first and then as many value references, so D3 has
        // 6.
        const quint64 refs_ = kind == 0xD ? items * 2 : items;
        // The first test keeps the multiplication in the second from overflowing: items is no
        // larger than the file by then, and refSize is at most 8.
        if (items > quint64(size) || at + refs_ * quint64(refSize) > quint64(size))
            return;
        *refs = data + at;
        *n = refs_;
    };
    std::vector<int> depthOf(size_t(count), -1); // -2: being counted (a cycle is too deep)
    struct Frame {
        quint64 object;
        const uchar *refs;
        quint64 n, next;
        int deepestChild;
    };
    // An explicit stack takes the place of recursion, so that a deeply nested file cannot use up
    // the call stack in the very check that guards against it.
    std::vector<Frame> stack;
    auto enter = [&](quint64 object) {
        Frame f{object, nullptr, 0, 0, 0};
        children(object, &f.refs, &f.n);
        depthOf[size_t(object)] = -2;
        stack.push_back(f);
    };
    enter(top);
    while (!stack.empty()) {
        if (int(stack.size()) > limit)
            return int(stack.size());
        // This reference dies when enter pushes a new frame, as the vector may move. So next is
        // advanced before that, and f is not touched after it.
        Frame &f = stack.back();
        if (f.next == f.n) {
            // A scalar has no refs and counts 0, while an empty array has refs but no children and
            // counts 1. A string in an array in an array gives 0, 1 and 2 on the way out.
            const int mine = f.refs ? f.deepestChild + 1 : 0; // a container counts one level

            depthOf[size_t(f.object)] = mine;
            stack.pop_back();
            if (!stack.empty())
                stack.back().deepestChild = std::max(stack.back().deepestChild, mine);
            continue;
        }
        const quint64 child = bigEndian(f.refs + f.next * quint64(refSize), refSize);
        ++f.next;
        if (child >= count)
            return -1;
        // The child is still open further down the stack, so the object contains itself. The
        // result is just above the limit, which the caller takes as too deep.
        if (depthOf[size_t(child)] == -2)
            return limit + 1;
        // A finished object's depth is reused, so an object shared by many parents is walked once
        // and the work stays in proportion to the number of references.
        if (depthOf[size_t(child)] >= 0)
            f.deepestChild = std::max(f.deepestChild, depthOf[size_t(child)]);
        else
            enter(child);
    }
    return depthOf[size_t(top)];
}


// The nesting and the size in bytes a value takes, roughly as the file will hold it.
void measure(const QVariant &value, int depth, int *deepest, qint64 *bytes)
{
    *deepest = std::max(*deepest, depth);
    // Gives up once the value is too deep. The byte count is then incomplete, so the depth has to
    // be judged before the size.
    if (*deepest > kMaxSettingsNesting)
        return;
    switch (value.typeId()) {
    case QMetaType::QString:
        *bytes += value.toString().toUtf8().size() + 20;
        break;
    case QMetaType::QByteArray:
        *bytes += (value.toByteArray().size() * 4 + 2) / 3 * 70 / 68 + 20; // base64 in lines
        break;
    case QMetaType::QVariantList:
        // Reads the list in place without a copy; the cast holds because the type id has just been
        // matched. Items are one level deeper than their list, so a number in a list in a list has
        // depth 2.
        for (const QVariant &item : *static_cast<const QVariantList *>(value.constData()))
            measure(item, depth + 1, deepest, bytes);
        *bytes += 20;
        break;
    case QMetaType::QVariantMap: {
        // The constants stand for the tags around keys and values. A dictionary with the key "a"
        // and the text "bc" counts 1 + 12 for the key, 2 + 20 for the text and 20 for itself, 55
        // in all.
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            *bytes += it.key().size() + 12;
            measure(it.value(), depth + 1, deepest, bytes);
        }
        *bytes += 20;
        break;
    }
    default:
        *bytes += 32;
        break;
    }
}

} // namespace

// Gives the value in its storable form, or an invalid one with the reason in problem, which may be
// null. The converted value is measured, not the one passed in, because conversion can change
// types and drop items.
QVariant storableValue(const QVariant &value, QString *problem)
{
    QVariant stored = propertyListValue(value, problem);
    if (!stored.isValid())
        return stored;
    int deepest = 0;
    qint64 bytes = 0;
    measure(stored, 0, &deepest, &bytes);
    if (deepest > kMaxSettingsNesting) {
        if (problem)
            *problem = QStringLiteral("it nests lists and dictionaries more than %1 deep").arg(kMaxSettingsNesting);
        return {};
    }
    if (bytes > kMaxSettingsValueBytes) {
        if (problem)
            *problem = QStringLiteral("it would take about %1 bytes in the file, more than the %2 MiB one setting may hold")
                           .arg(bytes)
                           .arg(kMaxSettingsValueBytes >> 20);
        return {};
    }
    return stored;
}

// Maps each value to one of eight types: bool, qlonglong, double, QString, QByteArray, QDateTime
// in UTC, QVariantList and QVariantMap. Containers are converted all the way down. Converting a
// result again changes nothing, so values that are already in this form may be passed freely.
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
        // Numbers above the signed 64-bit maximum become doubles, which keeps their magnitude but
        // not every digit: 18446744073709551615 becomes 18446744073709551616. A plain cast would
        // make them negative.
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
        // Leaves the switch and ends at the "no value" problem below, like an empty variant.
        if (!dt.isValid())
            break;
        return wholeSecondsUtc(dt);
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            break;
        // A date without a time becomes midnight UTC, whatever the local time zone, so the same
        // day is stored on each machine.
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
        // The JSON value is unwrapped and converted once more, as toVariant may give types that
        // need reducing. A JSON null ends up as "no value".
        return propertyListValue(value.toJsonValue().toVariant(), problem);
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        // A document that is not an array is read as an object, so an empty document gives an
        // empty dictionary and not a failure.
        return propertyListValue(doc.isArray() ? QVariant(doc.array().toVariantList())
                                               : QVariant(doc.object().toVariantMap()),
                                 problem);
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        break;
    default:
        // Other types that Qt can turn into text, such as QTime, are stored as that text and come
        // back as a string, not as their own type.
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
        // NaN has to be caught first: it fails both comparisons below and would reach the cast,
        // whose result is then undefined.
        if (std::isnan(d))
            return 0;
        // The largest double below 2^63 converts safely; beyond it the result is clamped.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        // Cuts off the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole text must be a decimal integer, apart from spaces around it: " 42 " gives 42,
        // while "4.5", "12abc" and a number beyond 64 bits give 0.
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
        // Integers above 2^53 may be rounded here, so exact large numbers should be read through
        // integerValue.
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

// Fills values only on success; on failure they stay as they were and problem, if given, holds the
// reason. The checks run from cheap to costly, and those on size and nesting must come before
// either parser.
bool decodePropertyList(const QByteArray &bytes, QVariantMap *values, QString *problem)
{
    const auto fail = [problem](const char *why) {
        if (problem)
            *problem = QString::fromLatin1(why);
        return false;
    };
    // An empty file is a failure, not an empty dictionary. readOnce then reports it as damaged,
    // and readFile looks again in case an editor was caught between truncating and writing.
    if (bytes.isEmpty())
        return fail("the file is empty");
    // plist_from_memory takes a 32-bit length, and a larger size would be cut off by the cast
    // below.
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return fail("the file is too large");
    // The parser and what follows it recurse: a file nested deeper than any setting is refused
    // before it could overflow the stack.
    if (nestingDepth(bytes, kMaxSettingsNesting + 1) > kMaxSettingsNesting + 1)
        return fail("lists and dictionaries are nested too deep");
    // The header decides the parser: only files that start with it go to libplist, and everything
    // else is taken as XML.
    if (!bytes.startsWith("bplist00")) {
        QVariant root;
        if (!readXmlPropertyList(bytes, &root, problem))
            return false;
        if (root.typeId() != QMetaType::QVariantMap)
            return fail("the top level is not a dictionary");
        *values = root.toMap();
        return true;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return fail("not a property list, or a truncated one");
    // Settings are looked up by key, so a list or a single value at the top is refused. The tree
    // is already allocated and must be freed on this path too.
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return fail("the top level is not a dictionary");
    }
    *values = fromNode(root).toMap();
    // fromNode has copied all strings and data, so nothing in values points into the tree any
    // more.
    plist_free(root);
    return true;
}

} // namespace tq
