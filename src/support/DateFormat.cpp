/*
 * Turns a date and time into localised text through ICU's C interface, falling back to QLocale
 * when ICU cannot open a formatter. Separately it keeps an atomic count that
 * disableSuddenTermination raises and enableSuddenTermination lowers, so calls must be paired.
 */
#include "support/DateFormat.h"

#include <QLocale>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <atomic>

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

std::atomic<int> g_suddenTerminationDisabled{0};

} // namespace

QString formatDate(const QDateTime &when, DateStyle dateStyle, DateStyle timeStyle, const QString &locale)
{
    if (!when.isValid())
        return {};
    const QByteArray name = (locale.isEmpty() ? QLocale().name() : locale).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style. The null zone means ICU's default time zone.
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
    // Text longer than the 256-unit buffer is reported as a failure and gives an empty string.
    // Exactly 256 units succeed without a terminator, which is why the length is passed below.
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), std::min<int32_t>(length, 256));
}

void disableSuddenTermination() { ++g_suddenTerminationDisabled; }
void enableSuddenTermination() { --g_suddenTerminationDisabled; }
int suddenTerminationDisabledCount() { return g_suddenTerminationDisabled.load(); }

} // namespace tq
