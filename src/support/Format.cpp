/*
 * Expands format strings into text and turns variant values into readable descriptions.
 * formatString walks the format once, gathers each conversion into a Spec, takes arguments in
 * order and hands numbers to formatNumber and texts to describe and padded. The description side
 * is recursive: describeIndented lays out lists and maps, and quotedIfNeeded calls back into it
 * for nested values, one indent deeper each time. The C library does the number formatting, but
 * only after the value has been widened to one known type, so the length written in the format
 * never decides what is read from memory.
 */
#include "support/Format.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QTimeZone>

#include <charconv>
#include <cstdio>

namespace tq {

// Sorts a variant into the same kinds the typed constructors use, so "%d" works on a number that
// arrives as a QVariant. The variant itself stays in obj, which "%s" and the real-number
// description read.
FormatArg::FormatArg(const QVariant &v) : obj(v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        kind = Kind::Signed;
        i = v.toLongLong();
        // Both integer views are filled, so a signed value can meet an unsigned conversion: -1
        // here gives u = 18446744073709551615.
        u = static_cast<quint64>(i);
        d = double(i);
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        kind = Kind::Unsigned;
        u = v.toULongLong();
        i = static_cast<qint64>(u);
        d = double(u);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // i and u stay 0 for a real, so code that wants an integer has to start from d, as
        // formatNumber does.
        kind = Kind::Real;
        d = v.toDouble();
        break;
    default:
        break;
    }
}

namespace {

// Writes the fewest digits that read back as the same value. A float must be converted as a float:
// 0.1f gives "0.1", while widened to double first it would give 0.10000000149011612.
QString shortestReal(const QVariant &v)
{
    char buf[64];
    std::to_chars_result r;
    if (v.typeId() == QMetaType::Float)
        r = std::to_chars(buf, buf + sizeof buf, v.toFloat());
    else
        r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

bool needsQuotes(const QString &s)
{
    // An empty text is quoted, or a list element or a map value would show as nothing at all.
    if (s.isEmpty())
        return true;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'/' || c == u':'))
            return true;
    }
    return false;
}

QString quotedIfNeeded(const QVariant &v, int indent);

// indent is the depth of the bracket that encloses the entries: they are written at indent + 1 and
// the closing bracket at indent. The opening bracket gets no padding because the caller has
// already written the line's start. A list of 1 and a list holding 2 gives "(\n    1,\n    (\n
// 2\n    )\n)".
QString describeIndented(const QVariant &v, int indent)
{
    const QString pad(indent * 4, u' ');
    const QString inner((indent + 1) * 4, u' ');
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("(null)");
    case QMetaType::QString:
        // A text on its own is returned unquoted; quotes are added only inside lists and maps, by
        // quotedIfNeeded.
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return shortestReal(v);
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid())
            return QStringLiteral("(null)");
        // The conversion to UTC is what makes the fixed "+0000" true: 14:00 at two hours east of
        // UTC is written as 12:00:00 +0000.
        return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    }
    case QMetaType::QUrl:
        return v.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        QString hex = QStringLiteral("<");
        for (int k = 0; k < b.size(); ++k) {
            // A space goes before every fourth byte except the first, so five bytes 1 to 5 give
            // "<01020304 05>".
            if (k && k % 4 == 0)
                hex += u' ';
            hex += QString::asprintf("%02x", static_cast<unsigned char>(b[k]));
        }
        return hex + u'>';
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        if (list.isEmpty())
            return QStringLiteral("(\n") + pad + u')';
        QString out = QStringLiteral("(\n");
        for (int k = 0; k < list.size(); ++k) {
            out += inner + quotedIfNeeded(list[k], indent + 1);
            out += k + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        return out + pad + u')';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        QString out = QStringLiteral("{\n");
        // QVariantMap iterates in key order, so equal maps give equal text.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out += inner + quotedIfNeeded(it.key(), indent + 1) + QStringLiteral(" = ") + quotedIfNeeded(it.value(), indent + 1) + QStringLiteral(";\n");
        return out + pad + u'}';
    }
    default:
        // Integers and other types without a layout of their own end here; a type that has no text
        // form shows its type name.
        if (v.canConvert<QString>())
            return v.toString();
        return QString::fromLatin1(v.typeName() ? v.typeName() : "(null)");
    }
}

QString quotedIfNeeded(const QVariant &v, int indent)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (!needsQuotes(s))
            return s;
        QString escaped = s;
        // Backslashes are doubled first. Done last, that step would also double the backslashes
        // put in front of quotes and newlines.
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'\n', QStringLiteral("\\n"));
        return u'"' + escaped + u'"';
    }
    return describeIndented(v, indent);
}

// One parsed conversion. -1 means that a width or precision was not given, which differs from 0:
// "%.0f" must keep its zero.
struct Spec {
    QByteArray flags;
    int width = -1;
    int precision = -1;
    QByteArray length;
    char conversion = 0;
};

// Rebuilds a printf format from the parsed parts and runs it on one value. The length modifier is
// applied here as a cast and then replaced by "ll", so it always matches the argument passed to
// snprintf.
QString formatNumber(const Spec &s, const FormatArg &a)
{
    QByteArray fmt = "%" + s.flags;
    if (s.width >= 0)
        fmt += QByteArray::number(s.width);
    if (s.precision >= 0)
        fmt += "." + QByteArray::number(s.precision);
    char buf[512];
    int n = 0;
    switch (s.conversion) {
    case 'd':
    case 'i': {
        qint64 v = a.kind == FormatArg::Kind::Real ? qint64(a.d) : a.i;
        // Narrows as C would: 300 under "%hhd" gives 44, and 4294967301 under plain "%d" gives 5.
        // With any other length, such as "l" or "q", all 64 bits are kept.
        if (s.length == "h")
            v = static_cast<short>(v);
        else if (s.length == "hh")
            v = static_cast<signed char>(v);
        else if (s.length.isEmpty())
            v = static_cast<int>(v);
        fmt += "lld";
        n = std::snprintf(buf, sizeof buf, fmt.constData(), static_cast<long long>(v));
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        // A negative real goes through qint64, because converting it straight to an unsigned type
        // is undefined in C++. -2.5 becomes -2 and then wraps.
        quint64 v = a.kind == FormatArg::Kind::Real ? quint64(qint64(a.d)) : a.u;
        if (s.length == "h")
            v = static_cast<unsigned short>(v);
        else if (s.length == "hh")
            v = static_cast<unsigned char>(v);
        else if (s.length.isEmpty())
            v = static_cast<unsigned int>(v);
        fmt += "ll";
        fmt += s.conversion;
        n = std::snprintf(buf, sizeof buf, fmt.constData(), static_cast<unsigned long long>(v));
        break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        double v = a.kind == FormatArg::Kind::Real ? a.d : a.kind == FormatArg::Kind::Unsigned ? double(a.u) : double(a.i);
        // A text argument that holds a number works here too: "3.5" under "%.2f" gives "3.50".
        if (a.kind == FormatArg::Kind::Object && a.obj.canConvert<double>())
            v = a.obj.toDouble();
        fmt += s.conversion;
        n = std::snprintf(buf, sizeof buf, fmt.constData(), v);
        break;
    }
    case 'c': {
        fmt += 'c';
        n = std::snprintf(buf, sizeof buf, fmt.constData(), static_cast<int>(a.i));
        break;
    }
    case 'p': {
        fmt += 'p';
        n = std::snprintf(buf, sizeof buf, fmt.constData(), a.p);
        break;
    }
    default:
        return {};
    }
    if (n < 0)
        return {};
    // snprintf returns the length the full text would need, which can exceed the buffer, so the
    // count is held to the 511 characters that were stored.
    return QString::fromLatin1(buf, std::min<int>(n, int(sizeof buf) - 1));
}

// Cuts before it pads, as printf does for texts: "abc" under "%5.1s" gives four spaces and "a".
// Lengths are counted in UTF-16 units, and a width smaller than the text changes nothing.
QString padded(const Spec &s, QString text)
{
    if (s.precision >= 0 && text.size() > s.precision)
        text.truncate(s.precision);
    if (s.width > text.size()) {
        const QString fill(s.width - text.size(), u' ');
        text = s.flags.contains('-') ? text + fill : fill + text;
    }
    return text;
}

} // namespace

QString describe(const QVariant &value)
{
    return describeIndented(value, 0);
}

QString formatString(QStringView format, std::span<const FormatArg> args)
{
    QString out;
    out.reserve(format.size() + 32 * qsizetype(args.size()));
    size_t next = 0;
    static const FormatArg none(nullptr);
    // Past the last argument this yields an empty object, so "%@" gives "(null)" and "%d" gives 0.
    auto take = [&]() -> const FormatArg & { return next < args.size() ? args[next++] : none; };

    const qsizetype n = format.size();
    qsizetype k = 0;
    while (k < n) {
        const QChar c = format[k];
        if (c != u'%') {
            qsizetype end = k;
            while (end < n && format[end] != u'%')
                ++end;
            out += format.sliced(k, end - k);
            k = end;
            continue;
        }
        qsizetype j = k + 1;
        Spec s;
        while (j < n && QStringView(u"-+ 0#'").contains(format[j]))
            s.flags += char(format[j++].unicode());
        // The grouping flag is accepted but dropped, so digits come out without thousands
        // separators.
        s.flags.replace("'", "");
        if (j < n && format[j] == u'*') {
            // A star takes its argument before the value does, so "%*d" reads the width first and
            // the number second.
            s.width = int(take().i);
            ++j;
        } else if (j < n && format[j].isDigit()) {
            s.width = 0;
            while (j < n && format[j].isDigit())
                s.width = s.width * 10 + format[j++].digitValue();
        }
        if (j < n && format[j] == u'.') {
            ++j;
            // A point without digits means precision 0, as in C.
            s.precision = 0;
            if (j < n && format[j] == u'*') {
                s.precision = int(take().i);
                ++j;
            } else {
                while (j < n && format[j].isDigit())
                    s.precision = s.precision * 10 + format[j++].digitValue();
            }
        }
        while (j < n && QStringView(u"hlqLzjt").contains(format[j]))
            s.length += char(format[j++].unicode());
        if (j >= n) { // a lone "%" at the end stays as it is
            out += format.sliced(k);
            break;
        }
        s.conversion = char(format[j].unicode());
        ++j;
        switch (s.conversion) {
        case '%':
            out += u'%';
            break;
        case '@': {
            const FormatArg &a = take();
            QString text;
            if (a.kind == FormatArg::Kind::Signed)
                text = QString::number(a.i);
            else if (a.kind == FormatArg::Kind::Unsigned)
                text = QString::number(a.u);
            else if (a.kind == FormatArg::Kind::Pointer)
                text = a.p ? QString::asprintf("%p", a.p) : QStringLiteral("(null)");
            else
                text = describe(a.obj);
            // The precision is replaced by -1, so "%.2@" pads to a width but never cuts a
            // description.
            out += padded(Spec{s.flags, s.width, -1, {}, '@'}, text);
            break;
        }
        case 's':
        case 'S': {
            const FormatArg &a = take();
            // obj is empty for integers passed directly and for plain pointers, so those give
            // "(null)" instead of being read as an address.
            out += padded(s, a.obj.isValid() ? describe(a.obj) : QStringLiteral("(null)"));
            break;
        }
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'f': case 'F':
        case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': case 'c': case 'p':
            out += formatNumber(s, take());
            break;
        default: // not a conversion: keep the text as written
            out += format.sliced(k, j - k);
            break;
        }
        k = j;
    }
    return out;
}

QString localized(const QString &text)
{
    // Translators are installed on the application object, so without one the text is its own
    // translation.
    if (!QCoreApplication::instance())
        return text;
    const QByteArray utf8 = text.toUtf8();
    return QCoreApplication::translate("Vigilon", utf8.constData());
}

} // namespace tq
