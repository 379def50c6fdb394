#include "core/Check.h"

#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Text.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// The name a user gave the computer: the "pretty" host name of systemd-hostnamed when one is
// set, else the host name.
QString computerName()
{
    QFile info(QStringLiteral("/etc/machine-info"));
    if (info.open(QIODevice::ReadOnly)) {
        const QStringList entries = QString::fromUtf8(info.readAll()).split(u'\n');
        for (const QString &line : entries) {
            if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
                continue;
            QString value = line.mid(16).trimmed();
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            if (!value.isEmpty())
                return value;
        }
    }
    return tq::hasPlatform() ? tq::platform().host().localHostName() : QString();
}

// The replacement treats a null text as "no replacement"; a missing fact must become empty.
QString nonNull(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

QString Check::performPlaceholdReplacements(const QString &text, const ProblemRecord *problem)
{
    auto field = [&](const char *key) {
        return nonNull(problem ? problem->value(QString::fromLatin1(key)).toString() : QString());
    };
    const bool host = tq::hasPlatform();
    // The host facts cost lookups (names, interfaces) and log when they fail: only the
    // placeholders the text has are worked out. The replacement is one pass over the text, so
    // what a value brings in is never replaced again and skipping absent keys changes nothing.
    const std::pair<const char *, std::function<QString()>> placeholders[] = {
        {"%D", [&] { return field("%D"); }},
        {"%S", [&] { return field("%S"); }},
        {"%C", [&] { return field("%C"); }},
        {"%F", [&] { return QStringLiteral("\n") + field("%F"); }},
        {"%N", [] { return nonNull(computerName()); }},
        {"%H", [host] { return nonNull(host ? ZuHostInformation::ipName() : QString()); }},
        {"%4", [host] { return nonNull(host ? ZuHostInformation::ipAddress(false) : QString()); }},
        {"%6", [host] { return nonNull(host ? ZuHostInformation::ipAddress(true) : QString()); }},
        {"%M", [host] { return nonNull(host ? ZuHostInformation::macAddress() : QString()); }},
    };
    // A '%' of the template that starts no placeholder is dropped before the values go in: a
    // value keeps its own ("100%Data").
    QString cleaned;
    cleaned.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] == u'%') {
            const QStringView next = QStringView(text).mid(k, 2);
            if (std::none_of(std::begin(placeholders), std::end(placeholders),
                             [&](const auto &p) { return next == QLatin1String(p.first); }))
                continue;
        }
        cleaned += text[k];
    }
    QList<QPair<QString, QString>> replacements;
    for (const auto &[key, value] : placeholders) {
        const QString name = QString::fromLatin1(key);
        if (cleaned.contains(name))
            replacements.append({name, value()});
    }
    return stringByReplacingMultipleStrings(cleaned, replacements);
}
