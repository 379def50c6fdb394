/*
 * Turns preferences, status numbers and link texts into plain values that the window can show or
 * follow. statusRows combines the settings of the checks with the facts in its inputs, while
 * linkTarget takes apart the links that StatusView puts on its titles. urlForTag composes the mail
 * and web addresses. Nothing is remembered between calls: the one earlier value that matters, the
 * last e-mail image, is handed in by the caller.
 */
#include "ui/window/StatusRows.h"

#include "core/CheckRegistry.h"
#include "support/Format.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "support/Text.h"

using namespace tq;

StatusRows statusRows(const StatusRowInputs &in, const QString &previousEmailImage)
{
    // A way of notifying counts as used as soon as one enabled check asks for it. Checks that are
    // turned off are skipped, whatever their own notification settings say.
    bool launches = false, mails = false, desktop = false;
    for (const QString &name : registeredCheckNames()) {
        if (!defaultInt(name + QStringLiteral("_enabled")))
            continue;
        launches |= defaultInt(name + QStringLiteral("_notification_launch")) != 0;
        mails |= defaultInt(name + QStringLiteral("_notification_email")) != 0;
        desktop |= defaultInt(name + QStringLiteral("_notification_onscreen")) != 0;
    }
    StatusRows rows;
    // Being unused comes before being misconfigured: with no check that launches, the row is grey
    // even if the target could not be started.
    if (!launches)
        rows.launch = {QStringLiteral("dot_disabled"), localized(QStringLiteral("Notification not in use"))};
    else if (in.launchTargetValid)
        rows.launch = {QStringLiteral("dot_ok"), localized(QStringLiteral("Notification configuration O.K."))};
    else
        rows.launch = {QStringLiteral("dot_error"), localized(QStringLiteral("Notification misconfigured"))};

    if (!mails) {
        rows.email = {QStringLiteral("dot_disabled"), localized(QStringLiteral("Notification not in use"))};
    } else {
        // With a status of 0, for example, a row that showed "dot_ok" keeps that image while its
        // text already changes to the new one.
        QString image = previousEmailImage;
        switch (in.emailStatus) {
        case 1: image = QStringLiteral("dot_error"); break;
        case 2: image = QStringLiteral("dot_warning"); break;
        case 3: image = QStringLiteral("dot_ok"); break;
        default: break;
        }
        rows.email = {image, in.emailText};
    }

    if (!desktop)
        rows.desktop = {QStringLiteral("dot_disabled"), localized(QStringLiteral("Notification not in use"))};
    else if (in.desktopProblem.isEmpty())
        rows.desktop = {QStringLiteral("dot_ok"), localized(QStringLiteral("Notification configuration O.K."))};
    else
        rows.desktop = {QStringLiteral("dot_error"),
                        makeLocalizedString("Cannot be shown (%@): problems open a panel instead", in.desktopProblem)};

    // Not starting at login is a warning, not an error.
    rows.autolaunch = in.loginItem ? StatusRow{QStringLiteral("dot_ok"), localized(QStringLiteral("Option turned on"))}
                                   : StatusRow{QStringLiteral("dot_warning"), localized(QStringLiteral("Option turned off"))};
    return rows;
}

LinkTarget linkTarget(const QString &link)
{
    // The prefix "check:" is 6 characters long, so "check:disk" gives pane 1 and the check "disk".
    // The name is not compared with the registry.
    if (link.startsWith(QLatin1String("check:")))
        return {1, link.mid(6), {}};
    LinkTarget target{2, {}, {}};
    const QString field = link.startsWith(QLatin1String("settings:")) ? link.mid(9) : QString();
    // Only names that SettingsView::field knows are passed on. "settings:notifications" therefore
    // opens the settings pane without drawing attention to a row.
    if (field == QLatin1String("email") || field == QLatin1String("start") || field == QLatin1String("launch"))
        target.highlight = field;
    return target;
}

QUrl urlForTag(int tag, const SupportFacts &facts)
{
    // Starts with a space because it is appended directly to the version or system text: 2 reports
    // give " Problems: 2", none give nothing.
    const QString problems = facts.crashReports > 0 ? makeString(" Problems: %li", long(facts.crashReports)) : QString();
    const QString appName = QStringLiteral("Vigilon");
    if (tag == 1 || tag == 2) {
        const QString to = supportAddress();
        // Without a support address there is nobody to write to, and the invalid address tells the
        // caller so.
        if (to.isEmpty())
            return {};
        if (tag == 1)
            return mailtoURL(to, makeString("%@ Support Request", appName),
                             QStringLiteral("Insert Support Request Here\n\n\n\n")
                                 + makeString("P.S: Hardware: %@ Software: %@ Vigilon: %@%@", facts.model, facts.system,
                                              facts.version, problems));
        return mailtoURL(to, makeString("%@ Beta Versions", appName),
                         makeString("Hello\nI would like to test upcoming beta versions of %@.\nBye\n\nP.S: Hardware: %@ Software: %@%@",
                                    appName, facts.model, facts.system, problems));
    }
    if (tag == 3) {
        const QUrl page(defaultString(QStringLiteral("vendor_product_page")), QUrl::StrictMode);
        // Only a web page is accepted. An address with another scheme, such as file, falls through
        // to the invalid result.
        if (page.isValid() && (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http")))
            return page;
    }
    return {};
}
