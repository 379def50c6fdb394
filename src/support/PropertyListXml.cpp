/*
 * Turns XML property lists into QVariant trees and back. The reader pulls tokens from
 * QXmlStreamReader and keeps the open lists and dictionaries on a stack of its own: simple values
 * are consumed whole at their start tag, containers are handed to their parent at their end tag.
 * The writer walks the tree recursively and appends to one byte array. The two must agree on the
 * spelling of special reals, on UTC dates and on raw control characters in texts, or a stored
 * value comes back changed.
 */
#include "support/PropertyListXml.h"

#include "support/SettingsValues.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tq {

// An XML property list read in one pass, without recursion: libplist's reader takes time that
// grows with the square of a dictionary's size. The same values as libplist gives for what it
// writes: integers as 64-bit patterns, reals with "nan" and "[+-]infinity", dates in UTC.
bool readXmlPropertyList(const QByteArray &input, QVariant *out, QString *problem)
{
    // libplist writes control characters in texts as they are, which XML does not allow: they
    // are read as the noncharacters U+FDD0 to U+FDEF and put back in texts and keys.
    QByteArray bytes = input;
    bool controls = false;
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const uchar c = uchar(bytes[k]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            if (!controls) {
                controls = true;
                bytes = input.left(k);
                bytes.reserve(input.size() + 64);
                // From the first control character on, the rest is rebuilt in one go, so the outer
                // scan can stop. Byte 0x01 becomes EF B7 91, which is U+FDD1, and the text lambda
                // later subtracts 0xFDD0 to get 0x01 again. Testing single bytes is enough in
                // UTF-8, where the bytes of longer sequences are 0x80 or above.
                for (qsizetype j = k; j < input.size(); ++j) {
                    const uchar d = uchar(input[j]);
                    if (d < 0x20 && d != '\t' && d != '\n' && d != '\r')
                        bytes.append("\xEF\xB7").append(char(0x90 + d));
                    else
                        bytes.append(char(d));
                }
            }
            break;
        }
    }
    const auto text = [controls](QString t) {
        if (controls)
            for (QChar &c : t)
                if (c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF)
                    c = QChar(char16_t(c.unicode() - 0xFDD0));
        return t;
    };
    QXmlStreamReader xml(bytes);
    struct Open {
        QVariant value; // QVariantList or QVariantMap being filled
        QString key;    // the key that was read last, in a dictionary
        // A flag of its own, because an empty key is a valid one and key.isEmpty() could not tell
        // it from no key.
        bool haveKey = false;
    };
    std::vector<Open> stack;
    // Nothing but a plist element may start the document; done is set once the one top-level value
    // is complete, and a further start tag then fails.
    bool inPlist = false, done = false;
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    // Puts a finished value into the innermost container, or makes it the result.
    const auto place = [&](QVariant value) {
        // The result is written here, before the rest of the input has been checked. A later error
        // still makes the function return false, so *out counts only when it returns true.
        if (stack.empty()) {
            *out = std::move(value);
            done = true;
            return true;
        }
        Open &top = stack.back();
        if (top.value.typeId() == QMetaType::QVariantList) {
            // Appends through the variant's own storage; taking the list out and putting it back
            // could copy it for each item and make long lists quadratic.
            static_cast<QVariantList *>(top.value.data())->append(std::move(value));
            return true;
        }
        if (!top.haveKey)
            return false;
        // A key that occurs twice keeps its last value. Clearing haveKey afterwards makes the next
        // value need a key of its own.
        static_cast<QVariantMap *>(top.value.data())->insert(top.key, std::move(value));
        top.haveKey = false;
        return true;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (!inPlist) {
                if (name != u"plist")
                    return fail(QStringLiteral("not a property list"));
                inPlist = true;
                continue;
            }
            if (done)
                return fail(QStringLiteral("more than one value at the top level"));
            if (name == u"dict" || name == u"array") {
                // Tested before the push, so at most kMaxSettingsNesting + 1 containers are open
                // at once.
                if (int(stack.size()) >= kMaxSettingsNesting + 1)
                    return fail(QStringLiteral("lists and dictionaries are nested too deep"));
                Open open;
                open.value = name == u"dict" ? QVariant(QVariantMap()) : QVariant(QVariantList());
                stack.push_back(std::move(open));
                continue;
            }
            if (name == u"key") {
                // Also refuses two keys in a row: the first must have received its value, which
                // clears haveKey.
                if (stack.empty() || stack.back().value.typeId() != QMetaType::QVariantMap || stack.back().haveKey)
                    return fail(QStringLiteral("a key outside a dictionary"));
                stack.back().key = text(xml.readElementText());
                stack.back().haveKey = true;
                continue;
            }
            QVariant value;
            if (name == u"true" || name == u"false") {
                value = name == u"true";
                // Reads past the end tag, as readElementText does for the other simple values. The
                // end-tag branch below therefore has only containers and the plist element itself
                // to deal with.
                xml.skipCurrentElement();
            } else {
                const QString body = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                // Leaves the loop before a partial body is parsed; the check after the loop
                // reports the failure.
                if (xml.hasError())
                    break;
                if (name == u"string") {
                    value = text(body);
                } else if (name == u"integer") {
                    bool ok = false;
                    const QString t = body.trimmed();
                    // Base 0 accepts C prefixes, so 0x10 reads as 16. Numbers too large for a
                    // signed 64-bit integer get a second, unsigned try: 18446744073709551615
                    // becomes -1, the same bit pattern.
                    qlonglong n = t.toLongLong(&ok, 0);
                    if (!ok)
                        n = qlonglong(t.toULongLong(&ok, 0));
                    if (!ok)
                        return fail(QStringLiteral("an integer that is none"));
                    value = n;
                } else if (name == u"real") {
                    const QString t = body.trimmed();
                    bool ok = true;
                    double d = t == u"nan" ? std::nan("") : t == u"+infinity" || t == u"infinity" ? HUGE_VAL
                                                          : t == u"-infinity"                     ? -HUGE_VAL
                                                                                                  : t.toDouble(&ok);
                    if (!ok)
                        return fail(QStringLiteral("a real number that is none"));
                    value = d;
                } else if (name == u"date") {
                    QDateTime date = QDateTime::fromString(body.trimmed(), Qt::ISODate);
                    if (!date.isValid())
                        return fail(QStringLiteral("a date that is none"));
                    value = date.toUTC();
                } else if (name == u"data") {
                    // Qt's default decoding skips characters outside the Base64 alphabet, so line
                    // breaks and indentation in the element do no harm, and this branch never
                    // fails.
                    value = QByteArray::fromBase64(body.toLatin1());
                } else {
                    return fail(QStringLiteral("an element <%1> that a property list does not have").arg(name.toString()));
                }
            }
            if (!place(std::move(value)))
                return fail(QStringLiteral("a value without a key in a dictionary"));
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == u"dict" || name == u"array") {
                if (stack.empty())
                    return fail(QStringLiteral("not a property list, or a truncated one"));
                // The container leaves the stack before it is placed, so that place() sees its
                // parent on top. For a dictionary inside an array the stack shrinks from two to
                // one and the array gets the dictionary.
                QVariant value = std::move(stack.back().value);
                stack.pop_back();
                if (!place(std::move(value)))
                    return fail(QStringLiteral("a value without a key in a dictionary"));
            }
        }
    }
    // Catches malformed or cut-off XML, and a plist element without a value, which leaves done
    // false.
    if (xml.hasError() || !done || !stack.empty())
        return fail(QStringLiteral("not a property list, or a truncated one"));
    return true;
}

namespace {

// Escapes for element content only, where quotes may stand as they are: a<b becomes a&lt;b.
// Control characters pass unchanged, and the reader restores them.
void appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

// One value in the XML form libplist writes, indented by depth tabs; in time linear in its size
// (libplist's own writer looks up every key of a dictionary it builds).
void appendXml(QByteArray &out, const QVariant &value, int depth)
{
    const QByteArray indent(depth, '\t');
    out += indent;
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "<true/>\n" : "<false/>\n";
        return;
    // Only qlonglong is written as an integer. A plain int would reach the default branch and come
    // back as a string, so numbers must be converted before they get here.
    case QMetaType::LongLong:
        out += "<integer>" + QByteArray::number(value.toLongLong()) + "</integer>\n";
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        out += "<real>";
        // 17 significant digits bring any double back exactly; 0.1 is written as
        // 0.10000000000000001.
        out += std::isnan(d) ? QByteArray("nan") : std::isinf(d) ? QByteArray(d > 0 ? "+infinity" : "-infinity") : QByteArray::number(d, 'g', 17);
        out += "</real>\n";
        return;
    }
    case QMetaType::QString:
        out += "<string>";
        appendEscaped(out, value.toString());
        out += "</string>\n";
        return;
    case QMetaType::QByteArray:
        out += "<data>" + value.toByteArray().toBase64() + "</data>\n";
        return;
    case QMetaType::QDateTime:
        // The Z in the format is a fixed letter, so the conversion to UTC has to come first: 12:00
        // at +02:00 is written as 10:00:00Z. Fractions of a second are dropped.
        out += "<date>" + value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() + "</date>\n";
        return;
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        if (list.isEmpty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const QVariant &item : list)
            appendXml(out, item, depth + 1);
        out += indent + "</array>\n";
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        if (map.isEmpty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        // QMap iterates in key order, so equal dictionaries give the same bytes whatever order
        // they were filled in.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += indent + "\t<key>";
            appendEscaped(out, it.key());
            out += "</key>\n";
            appendXml(out, it.value(), depth + 1);
        }
        out += indent + "</dict>\n";
        return;
    }
    default: // not a stored form: as its text
        // A value without a text form, such as an invalid QVariant, becomes an empty string
        // element, so its key is still followed by a value.
        out += "<string>";
        appendEscaped(out, value.toString());
        out += "</string>\n";
        return;
    }
}

} // namespace

// Always returns true, and xml must not be null. An empty map gives a dict element without
// content, which the reader turns back into an empty map.
bool encodePropertyList(const QVariantMap &values, QByteArray *xml)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n";
    appendXml(out, QVariant(values), 0);
    out += "</plist>\n";
    *xml = std::move(out);
    return true;
}

} // namespace tq
