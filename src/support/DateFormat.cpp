#include "support/DateFormat.h"

#include <QLocale>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstring>

namespace tq {

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// style is added.
UDateFormatStyle icuStyle(DateStyle s)
{
    switch (s) {
    case DateStyle::None: return UDAT_NONE;
    case DateStyle::Short: return UDAT_SHORT;
    case DateStyle::Medium: return UDAT_MEDIUM;
    case DateStyle::Long: return UDAT_LONG;
    case DateStyle::Full: return UDAT_FULL;
    }
    return UDAT_NONE;
}

// The short and medium patterns of the locales the program speaks, exactly as ICU gives them
// (CLDR). Formatting these without ICU spares a monitor that formats a date now and then the
// megabytes of locale and time-zone data ICU maps in at its first format; every other locale and
// style still goes to ICU. A test compares both for these locales over every month and hour.
struct LocalePatterns {
    const char *names; // space-separated locale names
    const char16_t *shortDate;
    const char16_t *mediumDate;
    const char16_t *shortTime;
    const char16_t *mediumTime;
};

constexpr LocalePatterns kPatterns[] = {
    {"C", u"M/d/yy", u"MMM d, y", u"HH:mm", u"HH:mm:ss"},
    {"en en_US en_US_POSIX", u"M/d/yy", u"MMM d, y", u"h:mm\u202Fa", u"h:mm:ss\u202Fa"},
    {"de de_DE de_AT de_CH", u"dd.MM.yy", u"dd.MM.y", u"HH:mm", u"HH:mm:ss"},
};

bool listed(const char *names, const QByteArray &name)
{
    for (const char *p = names; *p;) {
        const char *end = std::strchr(p, ' ');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length == size_t(name.size()) && std::memcmp(p, name.constData(), length) == 0)
            return true;
        p += length;
        while (*p == ' ')
            ++p;
    }
    return false;
}

const LocalePatterns *builtInPatterns(const QByteArray &name)
{
    for (const LocalePatterns &p : kPatterns)
        if (listed(p.names, name))
            return &p;
    return nullptr;
}

const char16_t *datePattern(const LocalePatterns &p, DateStyle s)
{
    switch (s) {
    case DateStyle::None: return u"";
    case DateStyle::Short: return p.shortDate;
    case DateStyle::Medium: return p.mediumDate;
    default: return nullptr;
    }
}

const char16_t *timePattern(const LocalePatterns &p, DateStyle s)
{
    switch (s) {
    case DateStyle::None: return u"";
    case DateStyle::Short: return p.shortTime;
    case DateStyle::Medium: return p.mediumTime;
    default: return nullptr;
    }
}

void appendNumber(QString &out, int value, int width)
{
    out += QString::number(value).rightJustified(width, u'0');
}

// The pattern letters the table uses (y M d h H m s a); anything else is literal text.
void appendPattern(QString &out, const char16_t *pattern, const QDate &date, const QTime &time)
{
    static const char16_t *const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    for (const char16_t *p = pattern; *p;) {
        const char16_t letter = *p;
        int count = 0;
        while (*p == letter) {
            ++p;
            ++count;
        }
        switch (letter) {
        case u'y':
            if (count == 2)
                appendNumber(out, date.year() % 100, 2);
            else
                appendNumber(out, date.year(), count);
            break;
        case u'M':
            if (count >= 3)
                out += QString::fromUtf16(kMonths[date.month() - 1]);
            else
                appendNumber(out, date.month(), count);
            break;
        case u'd': appendNumber(out, date.day(), count); break;
        case u'h': appendNumber(out, time.hour() % 12 == 0 ? 12 : time.hour() % 12, count); break;
        case u'H': appendNumber(out, time.hour(), count); break;
        case u'm': appendNumber(out, time.minute(), count); break;
        case u's': appendNumber(out, time.second(), count); break;
        case u'a': out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        default: out += QString(count, QChar(letter)); break;
        }
    }
}

// The built-in form, or a null string where ICU must format it.
QString formatBuiltIn(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QByteArray &name)
{
    const LocalePatterns *patterns = builtInPatterns(name);
    if (!patterns)
        return {};
    const char16_t *date = datePattern(*patterns, dateStyle);
    const char16_t *time = timePattern(*patterns, timeStyle);
    const QDateTime local = when.toLocalTime();
    // ICU counts years before 1 by era; those are left to it.
    if (!date || !time || local.date().year() < 1)
        return {};
    QString out;
    appendPattern(out, date, local.date(), local.time());
    if (*date && *time)
        out += QStringLiteral(", ");
    appendPattern(out, time, local.date(), local.time());
    return out;
}

std::atomic<int> g_suddenTerminationDisabled{0};

} // namespace

QString formatDate(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QString &locale)
{
    if (!when.isValid())
        return {};
    const QByteArray name = (locale.isEmpty() ? QLocale().name() : locale).toUtf8();
    if (QString builtIn = formatBuiltIn(when, dateStyle, timeStyle, name); !builtIn.isNull())
        return builtIn;
    return formatDateWithIcu(when, dateStyle, timeStyle, QString::fromUtf8(name));
}

QString formatDateWithIcu(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QString &locale)
{
    if (!when.isValid())
        return {};
    const QByteArray name = (locale.isEmpty() ? QLocale().name() : locale).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(icuStyle(timeStyle), icuStyle(dateStyle), name.constData(), nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status) || !format) {
        // ICU missing its data: fall back to Qt's nearest styles.
        const QLocale l(QString::fromUtf8(name));
        QString out;
        if (dateStyle != DateStyle::None)
            out = l.toString(when.date(), dateStyle == DateStyle::Short ? QLocale::ShortFormat : QLocale::LongFormat);
        if (timeStyle != DateStyle::None)
            out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + l.toString(when.time(), QLocale::ShortFormat);
        return out;
    }
    UChar buffer[256];
    const int32_t length = udat_format(format, UDate(when.toMSecsSinceEpoch()), buffer, 256, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), std::min<int32_t>(length, 256));
}

void disableSuddenTermination() { ++g_suddenTerminationDisabled; }
void enableSuddenTermination() { --g_suddenTerminationDisabled; }
int suddenTerminationDisabledCount() { return g_suddenTerminationDisabled.load(); }

} // namespace tq
