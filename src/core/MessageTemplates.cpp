#include "core/Check.h"

#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Text.h"

#include <QFile>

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
    const QList<QPair<QString, QString>> replacements = {
        {QStringLiteral("%D"), field("%D")},
        {QStringLiteral("%S"), field("%S")},
        {QStringLiteral("%C"), field("%C")},
        {QStringLiteral("%F"), QStringLiteral("\n") + field("%F")},
        {QStringLiteral("%N"), nonNull(computerName())},
        {QStringLiteral("%H"), nonNull(host ? ZuHostInformation::ipName() : QString())},
        {QStringLiteral("%4"), nonNull(host ? ZuHostInformation::ipAddress(false) : QString())},
        {QStringLiteral("%6"), nonNull(host ? ZuHostInformation::ipAddress(true) : QString())},
        {QStringLiteral("%M"), nonNull(host ? ZuHostInformation::macAddress() : QString())},
    };
    QString result = stringByReplacingMultipleStrings(text, replacements);
    result.remove(u'%');
    return result;
}
