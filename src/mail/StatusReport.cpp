// The daily status report: runs since the last report, the problems dispatched in that time, the
// attribute digest of the last day and the computer's identification.
#include "mail/EmailService.h"

#include "checks/DiskWatch.h"
#include "checks/RaidWatch.h"
#include "checks/Risk.h"
#include "core/Check.h"
#include "core/CheckRegistry.h"
#include "core/Readings.h"
#include "history/Summaries.h"
#include "support/DateFormat.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QString key(const char *k) { return QString::fromLatin1(k); }

} // namespace

// Builds the report from the settings on the calling thread, adds the attribute digest on the
// background pool and returns to the main thread to send. The counters and problems are cleared
// before the mail is out, which works because the finished texts are copied into the job.
void EmailService::sendStatusMail()
{
    // Taken once, so the end of this period and the start of the next are the same moment.
    const QDateTime now = tq::tq_now();
    const QDateTime last = defaultDate(key("lastStatusMailDate"));
    QString opening;
    if (last.isValid()) {
        // Milliseconds to days, rounded to the nearest: 35 hours are 1.46 and read as 1, 36 hours
        // are 1.5 and read as 2.
        const double days = double(last.msecsTo(now)) / 86400000.0;
        opening = makeLocalizedString("Since the last daily status email sent %i days ago Vigilon performed:\n",
                                      int(std::lround(days)));
    } else {
        opening = tq::localized(
            QStringLiteral("This is the first daily status email. Since its first run Vigilon performed:\n"));
    }

    // One line of text per counter, zero counts included; the sum appears only in the "Status: OK"
    // sentence.
    qint64 total = 0;
    QString countText;
    for (const CheckDescription &check : checkRegistry())
        for (const CheckCounter &counter : check.counters) {
            const qint64 count = defaultInt(key(counter.key));
            total += count;
            countText += makeLocalizedString(counter.reportLine, count);
        }

    const QVariantList problems = defaultArray(key("problems"));
    QString status;
    if (!problems.isEmpty()) {
        status = tq::localized(QStringLiteral(
            "\nStatus: ERROR!\nSome of Vigilon's checks have determined problems since the last daily status email. "
            "Please note that problem reports likely occur multiple times since the checks are performed every few "
            "minutes. Full problem list:\n\n"));
        // A field missing from a record comes out as empty text, so older or partial records still
        // print.
        for (const QVariant &v : problems) {
            const QVariantMap p = v.toMap();
            status += makeLocalizedString(
                "[%@] Name of check: %@\n Name of disk: %@\nOptional status details: %@\nOptional full message: %@\n\n",
                tq::formatDate(p.value(QStringLiteral("DATE")).toDateTime(), tq::DateStyle::Short, tq::DateStyle::Short),
                p.value(QStringLiteral("%C")).toString(), p.value(QStringLiteral("%D")).toString(),
                p.value(QStringLiteral("%S")).toString(), p.value(QStringLiteral("%F")).toString());
        }
    } else {
        status = makeLocalizedString(
            "\nStatus: OK - Vigilon could not find any problems with all %li checks since the last daily status email.",
            total);
    }

    // The disks that got worse since their baseline, that sent no data, or that were left asleep:
    // a state, not events, so it stands in every report until it changes.
    const QStringList watched =
        watch::summaryLines(watch::loadRecords(), int(qMax<qint64>(1, defaultInt(key("smart_stale_runs")))));
    // An empty list leaves out the whole section, heading included.
    if (!watched.isEmpty())
        status += makeLocalizedString("\n\nDisk watch (failure-predicting values against each disk's baseline):\n  %@\n",
                                      watched.join(QStringLiteral("\n  ")));

    // RAID members whose error counters are above their baseline, likewise.
    const QStringList raidGrown = raidwatch::summaryLines(raidwatch::loadRecords());
    if (!raidGrown.isEmpty())
        status += makeLocalizedString("\n\nRAID devices (error counters against each device's baseline):\n  %@\n",
                                      raidGrown.join(QStringLiteral("\n  ")));

    // Each disk's failure-risk band as its latest reading left it, with what each band means.
    QStringList riskLines, riskMeanings;
    // Collects each band once, so its meaning is explained a single time however many disks share
    // it.
    QList<risk::Band> bandsSeen;
    for (const readings::DiskFacts &disk : readings::snapshot().disks) {
        const risk::Assessment assessment{risk::Band(disk.riskBand), disk.riskReasons};
        riskLines.append(risk::summaryLine(makeString("%@ (%@)", disk.name, disk.device), assessment));
        if (!bandsSeen.contains(assessment.band))
            bandsSeen.append(assessment.band);
    }
    // Highest band value first. Disks with bands 0, 2 and 0 give three disk lines but two
    // explanations, that of 2 before that of 0.
    std::sort(bandsSeen.begin(), bandsSeen.end(), [](risk::Band a, risk::Band b) { return a > b; });
    for (const risk::Band band : std::as_const(bandsSeen))
        riskMeanings.append(makeString("%@: %@", risk::bandWord(band), risk::bandExplanation(band)));
    if (!riskLines.isEmpty())
        status += makeLocalizedString("\n\nFailure risk (from the drives' failure-predicting values; see the FAQ):\n  %@\n\n  %@\n",
                                      riskLines.join(QStringLiteral("\n  ")), riskMeanings.join(QStringLiteral("\n  ")));

    const QString appendix = Check::performPlaceholdReplacements(defaultString(key("email_appendix")), nullptr);
    // A record made up only to fill the subject's placeholders: %S is OK or ERROR, %C and %D name
    // the check and disk of the first problem and are empty without one.
    ProblemRecord made;
    made.insert(QStringLiteral("%S"), problems.isEmpty() ? QStringLiteral("OK") : QStringLiteral("ERROR"));
    // The test for an empty list must come first, as front() may not be called on one.
    const QVariantMap first = problems.isEmpty() ? QVariantMap() : problems.front().toMap();
    made.insert(QStringLiteral("%C"), first.value(QStringLiteral("%C")).toString());
    made.insert(QStringLiteral("%D"), first.value(QStringLiteral("%D")).toString());
    const QString subject = Check::performPlaceholdReplacements(defaultString(key("email_daily_subject")), &made);

    // A copy, so the background job can reach the history without touching the service, which may
    // be gone by then.
    HistoryProvider history = history_;
    dispatch_async_back([self = QPointer<EmailService>(this), history, subject, opening, countText, status, appendix] {
        // Done in the background so that working out the digest does not hold up the window.
        const QString digest = smartAttributesLastDay(history ? history() : nullptr);
        const QString attributes =
            digest.isEmpty() ? QString()
                             : makeLocalizedString("\n\nCalculated S.M.A.R.T. attribute information:\n\n%@\n", digest);
        // Back to the main thread because sending looks up the SMTP password, which needs it. The
        // body is put together before the hop, as part of the capture.
        dispatch_async_main([self, subject, body = makeString("%@%@%@%@\n\n\n%@", opening, countText, status,
                                                              attributes, appendix)] {
            if (self)
                self->sendMailWithSubject(subject, body, 60, false);
        });
    });

    // A new period starts now, whether or not the report gets out.
    setDefaultArray(key("problems"), QVariantList());
    // Must stay below the loop that builds countText, or the report would show only zeros. A new
    // counter in the registry is reported and reset without a change here.
    for (const CheckDescription &check : checkRegistry())
        for (const CheckCounter &counter : check.counters)
            setDefaultInt(key(counter.key), 0);
    // The opening line of the next report counts its days from this date.
    setDefaultDate(key("lastStatusMailDate"), now);
    tq_defaults_synchronize();
    // The controller plans the next report 60 s from now, after the new date is stored. The
    // pointer is tested when the timer fires, since the controller is set separately and may be
    // absent.
    replan_ = tq::Timer(60, 0, [this] {
        if (controller_)
            controller_->changeStatusmailTime();
    });
}
