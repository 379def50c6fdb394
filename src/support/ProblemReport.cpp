/*
 * Composes a mail text from the error, system details, settings and crash reports, and offers it
 * to the user in a panel. alert_feedback drives the path: log, synchronize the settings, compose,
 * ask, open the mail text. A failure while composing yields an empty report, so the panel still
 * appears but nothing is sent. Fatal errors end the process after the panel, whatever the answer.
 */
#include "support/ProblemReport.h"

#include "support/Alert.h"
#include "support/CrashReports.h"
#include "support/Deflate.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "support/SupportMail.h"
#include "support/Text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tq {

namespace {

constexpr qsizetype kCrashReportLimit = 99999;

} // namespace

QString problemReportAttachment()
{
    QString attachment = base64String(rawDeflate(preferencesWithoutPassword()));
    if (!appCrashLogFilenames().isEmpty()) {
        // Each report is taken whole or not at all, so that the mail stays small enough for
        // the desktop's handler.
        QStringList reports;
        qsizetype size = 0;
        for (const QString &report : appCrashLogs()) {
            // The extra 1 counts the line break that join adds. A report that does not fit is
            // skipped, yet a later, shorter one may still go in: of 60,000, 50,000 and 30,000
            // characters, the first and third are kept (60,001, then 90,002).
            if (size + report.size() + 1 > kCrashReportLimit)
                continue;
            reports.append(report);
            size += report.size() + 1;
        }
        attachment += QStringLiteral("\n\n") + reports.join(u'\n');
    }
    return attachment;
}

QString problemReportText(const QString &title, const QString &details, bool fatal)
{
    try {
        const QString subject =
            makeString("%@ v%@ (%i) Problem Report", appName(), appVersionString(), appBuildNumber());
        const QString body = makeString(
            "Hello\nA %@ error in %@ occurred (%@).\n\nBye\n\nP.S. Details: %@\n\n\nP.P.S: Hardware: %@ Software: %@ "
            "UDID: %@ Admin: %i\n\nPreferences: %@\n",
            fatal ? QStringLiteral("fatal") : QString(), appName(), title, details, _machineType(), osVersionText(),
            appChecksumIncludingFrameworksSHA() + u' ' + hardwareAddressChecksum(), _isUserAdmin(),
            problemReportAttachment());
        return mailtoText(defaultString(QStringLiteral("support_email")), subject, body);
    } catch (const std::exception &e) {
        tq_log_level(kLogError, "Error: the problem report could not be composed: %@", QString::fromLocal8Bit(e.what()));
    } catch (...) {
        tq_log_level(kLogError, "Error: the problem report could not be composed");
    }
    return {};
}

QString feedbackDetailsForDisplay(const QString &details)
{
    if (details.size() <= 400)
        return details;
    return makeString("%@  …\n(Remaining message omitted)", details.left(400));
}

void alert_feedback(const QString &title, const QString &details, bool fatal)
{
    tq_log_level(kLogError, "alert_feedback %@ %@", title, details);
    // The work captures locals by reference and the exit below must wait for the answer, so this
    // call has to block.
    dispatch_sync_main([&] {
        // Comes before composing, so that the attached preferences include changes still waiting
        // to be written.
        tq_defaults_synchronize();
        const QString report = problemReportText(title, details, fatal);
        const QString text = makeLocalizedString(
            "%@\n\n You can contact our support with detailed information so that we can fix this problem.\n\n"
            "Information: %@",
            title, feedbackDetailsForDisplay(details));
        const int result = alert_customicon(localized(fatal ? QStringLiteral("Fatal Error") : QStringLiteral("Error")),
                                            text, localized(QStringLiteral("Send to support")),
                                            localized(fatal ? QStringLiteral("Quit") : QStringLiteral("Continue")),
                                            QString(), QString());
        // Leaves only this lambda; a fatal error still reaches the exit below.
        if (result != kAlertFirstButton)
            return;
        if (report.isEmpty() || defaultString(QStringLiteral("support_email")).isEmpty()) {
            tq_log_level(kLogError, "Warning: there is no problem report to send");
            return;
        }
        // The text is percent-encoded already, so it is plain ASCII and is parsed strictly, not
        // corrected.
        openWithSystem(QUrl::fromEncoded(report.toLatin1(), QUrl::StrictMode));
    });
    // _Exit skips exit handlers and static destructors and need not flush stdio, so settings,
    // including anything changed while the panel was open, and buffered output are written out
    // here first.
    if (fatal) {
        tq_defaults_synchronize();
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void alert_feedback_fatal(const QString &title, const QString &details)
{
    alert_feedback(title, details, true);
    std::_Exit(1); // not reached
}

void alert_feedback_nonfatal(const QString &title, const QString &details)
{
    alert_feedback(title, details, false);
}

} // namespace tq
