#include "core/Check.h"

#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Text.h"

#include <QFile>

#include <functional>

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
    QList<QPair<QString, QString>> replacements;
    for (const auto &[key, value] : placeholders) {
        const QString name = QString::fromLatin1(key);
        if (text.contains(name))
            replacements.append({name, value()});
    }
    QString result = stringByReplacingMultipleStrings(text, replacements);
    result.remove(u'%');
    return result;
}
