/*
 * Composes mailto: addresses from settings and facts about the machine, and passes them and web
 * pages to one replaceable opener. openURL and sendSupportRequestMail choose what to open and give
 * up early when its address is empty; both end in openWithSystem, which calls the opener and logs
 * failures. The opener is the state shared here, guarded by a mutex, and has to be installed
 * before anything can open.
 */
#include "support/SupportMail.h"

#include "support/CrashReports.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/SettingsValues.h"
#include "support/Text.h"

#include <QFile>

#include <mutex>

namespace tq {

namespace {

std::mutex openerLock;
// The function-local static is built on first use, so an opener can be installed at any point of
// start-up. Callers must hold openerLock while they use the reference.
URLOpener &installedOpener()
{
    static URLOpener opener;
    return opener;
}

} // namespace

void setURLOpener(URLOpener opener)
{
    std::lock_guard guard(openerLock);
    installedOpener() = std::move(opener);
}

bool openWithSystem(const QUrl &url)
{
    URLOpener opener;
    {
        // Only the copy is made under the lock. The opener runs after it is released, so it may
        // call setURLOpener or openWithSystem itself without a deadlock.
        std::lock_guard guard(openerLock);
        opener = installedOpener();
    }
    // The query of a mail can hold the preferences: only the address part goes to the log.
    const QString shown = url.toString(QUrl::RemoveQuery);
    if (!opener) {
        tq_log_level(kLogNotice, "Info: no desktop to open %@ with", shown);
        return false;
    }
    if (!opener(url)) {
        tq_log_level(kLogError, "Warning: the system could not open the URL %@", shown);
        return false;
    }
    return true;
}

QString mailtoText(const QString &address, const QString &subject, const QString &body)
{
    // An unencoded subject such as "A & B" would end at the "&"; encoded it reads "A%20%26%20B".
    // The encoded text is pure ASCII, so fromLatin1 loses nothing.
    return makeString("mailto:%@?subject=%@&body=%@", escaped(address),
                      QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                      QString::fromLatin1(QUrl::toPercentEncoding(body)));
}

QUrl mailtoURL(const QString &address, const QString &subject, const QString &body)
{
    return QUrl::fromEncoded(mailtoText(address, subject, body).toLatin1(), QUrl::StrictMode);
}

// Without the entry the bytes go out untouched, in whatever format the file has; with it the rest
// is written anew as XML. A file that cannot be decoded gives nothing, since it could still hold
// the password.
QByteArray preferencesWithoutPassword()
{
    QFile file(SettingsStore::shared().path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QVariantMap values;
    if (!decodePropertyList(bytes, &values))
        return {};
    if (!values.contains(QStringLiteral("EmailPassword")))
        return bytes;
    values.remove(QStringLiteral("EmailPassword"));
    QByteArray xml;
    return encodePropertyList(values, &xml) ? xml : QByteArray();
}

QString supportAddress()
{
    const QString feedback = defaultString(QStringLiteral("feedback_email"));
    return feedback.isEmpty() ? defaultString(QStringLiteral("support_email")) : feedback;
}

QUrl supportRequestMailURL(const QString &request, bool withPreferences)
{
    // Has to come before preferencesWithoutPassword, which reads the file on disk and not the
    // settings in memory.
    tq_defaults_synchronize();
    const QString preferencesPart =
        withPreferences ? makeString("Preferences (BASE64): %@", base64String(preferencesWithoutPassword())) : QString();
    QString crashPart;
    if (!appCrashLogFilenames().isEmpty())
        crashPart = makeString("Crash Reports: \n\n%@", collectUnsentCrashReports());
    const QString subject =
        makeString("%@ v%@ (%i) Support Request", appName(), appVersionString(), appBuildNumber());
    const QString text = request.isEmpty() ? localized(QStringLiteral("<Insert Support Request Here>")) : request;
    // The arguments must keep the order of the placeholders. Preferences or crash reports that are
    // left out are empty texts, so only their line breaks remain.
    const QString body = makeString("%@\n\n\n\nP.S: Hardware: %@ [%@] Software: %@ Admin: %i UDID: %@\n%@\n%@", text,
                                    _machineType(), cpuArchitectureText(), osVersionText(), _isUserAdmin(),
                                    appChecksumIncludingFrameworksSHA() + u' ' + hardwareAddressChecksum(),
                                    preferencesPart, crashPart);
    return mailtoURL(supportAddress(), subject, body);
}

void sendSupportRequestMail(const QString &request, bool withPreferences)
{
    // Checked before composing, so that without an address no settings are synchronized and no
    // crash reports are collected.
    const QString address = supportAddress();
    if (address.isEmpty()) {
        tq_log_level(kLogNotice, "Info: no support address is set, the support request is not composed");
        return;
    }
    openWithSystem(supportRequestMailURL(request, withPreferences));
}

// The mail kinds return from inside the switch, while the page kinds only pick an address and
// share the empty check after it. Kind 1 does not use sendSupportRequestMail because that reports
// no result.
bool openURL(int kind)
{
    QString page;
    switch (kind) {
    case 1:
        if (supportAddress().isEmpty())
            return false;
        return openWithSystem(supportRequestMailURL(QString(), false));
    case 2: {
        const QString address = supportAddress();
        if (address.isEmpty())
            return false;
        const QString subject = makeString("%@ Beta Versions", appName());
        const QString body = makeLocalizedString("I would like to test beta versions of %@.", appName());
        return openWithSystem(mailtoURL(address, subject, body));
    }
    case 3:
        page = defaultString(QStringLiteral("vendor_product_page"));
        break;
    case 4:
        page = defaultString(QStringLiteral("store_page"));
        break;
    case 5:
        page = defaultString(QStringLiteral("download_page"));
        break;
    case 6:
        page = defaultString(QStringLiteral("download_page_alternate"));
        break;
    default:
        return false;
    }
    if (page.isEmpty())
        return false;
    return openWithSystem(QUrl(page, QUrl::TolerantMode));
}

} // namespace tq
