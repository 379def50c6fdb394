// makeString: the system's format strings, "%@" (any value's description) beside the printf
// conversions. Arguments are captured by value into FormatArg, so a format with more
// conversions than arguments reads as empty text, never as garbage memory.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <concepts>
#include <span>
#include <type_traits>

namespace tq {

struct FormatArg {
    enum class Kind { Signed, Unsigned, Real, Pointer, CString, Object };
    Kind kind = Kind::Object;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    const void *p = nullptr;
    QVariant obj;

    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
    FormatArg(T v) : kind(Kind::Signed), i(v), u(static_cast<quint64>(v)), d(double(v)) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T v) : kind(Kind::Unsigned), i(static_cast<qint64>(v)), u(v), d(double(v)) {}
    FormatArg(bool v) : kind(Kind::Signed), i(v ? 1 : 0), u(v ? 1 : 0), d(v ? 1 : 0) {}
    FormatArg(char v) : kind(Kind::Signed), i(v), u(static_cast<unsigned char>(v)), d(v) {}
    FormatArg(float v) : kind(Kind::Real), d(v), obj(v) {}
    FormatArg(double v) : kind(Kind::Real), d(v), obj(v) {}
    FormatArg(const char *s) : kind(Kind::CString), p(s), obj(s ? QVariant(QString::fromUtf8(s)) : QVariant()) {}
    FormatArg(const void *ptr) : kind(Kind::Pointer), p(ptr) {}
    FormatArg(std::nullptr_t) : kind(Kind::Object) {}
    FormatArg(const QString &s) : obj(s) {}
    FormatArg(QStringView s) : obj(s.toString()) {}
    FormatArg(const QByteArray &s) : obj(s) {}
    FormatArg(const QStringList &s) : obj(s) {}
    FormatArg(const QDateTime &s) : obj(s) {}
    FormatArg(const QUrl &s) : obj(s) {}
    FormatArg(const QVariantList &s) : obj(s) {}
    FormatArg(const QVariantMap &s) : obj(s) {}
    FormatArg(const QVariant &v);
};

// Formats with the system's conversions: %@ %i %d %u %x %X %o %f %e %g %c %s %p %% with flags,
// width, precision and the length modifiers h hh l ll q z t j L.
QString formatString(QStringView format, std::span<const FormatArg> args);

// The description of a value as "%@" shows it: texts as they are, numbers in their shortest
// exact form, dates as "yyyy-MM-dd HH:mm:ss +0000", lists as "(\n    a,\n    b\n)",
// dictionaries as "{\n    key = value;\n}", an absent value as "(null)".
QString describe(const QVariant &value);

// The translated form of a user-visible text; the English text is the key.
QString localized(const QString &text);
// The same for a literal, the windows' shorthand (the text finder knows it).
inline QString translated(const char *text) { return localized(QString::fromUtf8(text)); }

} // namespace tq

template <typename... Args>
QString makeString(const QString &format, const Args &...args)
{
    const tq::FormatArg a[] = {tq::FormatArg(args)..., tq::FormatArg(nullptr)};
    return tq::formatString(format, std::span<const tq::FormatArg>(a, sizeof...(Args)));
}

template <typename... Args>
QString makeString(const char *format, const Args &...args)
{
    return makeString(QString::fromUtf8(format), args...);
}

template <typename... Args>
QString makeLocalizedString(const QString &format, const Args &...args)
{
    return makeString(tq::localized(format), args...);
}

template <typename... Args>
QString makeLocalizedString(const char *format, const Args &...args)
{
    return makeLocalizedString(QString::fromUtf8(format), args...);
}

// Marks a text kept in a table or constant and translated later with tq::localized: the build's
// text finder (vigilon-texts) takes it for the translations. Expands to the literal itself.
#define VG_TR_NOOP(text) text

// Marks a text that is deliberately not translated.
inline QString LocalizationNotNeeded(const QString &text) { return text; }
