/*
 * Checks address texts by length, by the split at "@" and by allowed characters; a list passes
 * only if each of its lines does.
 */
#include "mail/EmailAddress.h"

#include <QStringList>

namespace {

bool onlyCharactersOf(QStringView text, QStringView allowed)
{
    for (QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

} // namespace

bool isValidEmail(const QString &address)
{
    if (address.size() > 254)
        return false;
    // Empty parts are kept, so two "@" give three parts and no "@" gives one; both fail the count.
    const QStringList parts = address.split(u'@');
    if (parts.size() != 2)
        return false;
    const QString &local = parts[0];
    const QString &domain = parts[1];
    if (!domain.contains(u'.'))
        return false;
    static const QString localCharacters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?^_`{|}~.");
    static const QString domainCharacters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.");
    return onlyCharactersOf(local, localCharacters) && onlyCharactersOf(domain, domainCharacters);
}

bool isValidEmails(const QString &addresses)
{
    // Lines are not trimmed: a "\n" at the end leaves an empty last line, and the whole text
    // fails.
    const QStringList lines = addresses.split(u'\n');
    for (const QString &line : lines) {
        if (!isValidEmail(line))
            return false;
    }
    return true;
}
