/*
 * Fetches the update feed, reads its build number and tells the user the outcome in a panel.
 * checkForUpdatesAction() drives it: the bytes from fetchUpdateFeed(), or none after a failure, go
 * through evaluateUpdateFeed() to showUpdateCheckAlert(). Failures thus take the same path as
 * answers, and the caller's callback runs at the end of both. The reason for a failed download
 * goes to the log only.
 */
#include "core/UpdateCheck.h"

#include "support/Alert.h"
#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The text after name="…" up to the next double quote; null when the attribute is absent.
QString attribute(const QString &feed, const QString &name)
{
    return between(feed, name + QStringLiteral("=\""), QStringLiteral("\""));
}

} // namespace

bool updateCheckAvailable()
{
    // Trimmed as in checkForUpdatesAction(), so an address of blanks counts as none.
    return !defaultString(QStringLiteral("update_feed_url")).trimmed().isEmpty();
}

UpdateFeedVerdict evaluateUpdateFeed(const std::optional<QByteArray> &feed, qint64 installedBuild)
{
    // The verdict starts as Failed, so each early return below reports a failed check.
    UpdateFeedVerdict verdict;
    if (!feed)
        return verdict;
    const QString text = QString::fromUtf8(*feed);
    const QString build = attribute(text, QStringLiteral("sparkle:version"));
    bool ok = false;
    const qint64 number = build.toLongLong(&ok);
    // toLongLong() alone would accept a sign or surrounding blanks, hence the digits test; ok
    // turns false when the number does not fit 64 bits.
    if (build.isEmpty() || !isIntegerNumberOnly(build) || !ok)
        return verdict;
    verdict.newestBuild = number;
    // With build 120 installed, 121 in the feed is Available, while 120 and 119 are both UpToDate.
    if (number > installedBuild) {
        verdict.kind = UpdateFeedVerdict::Available;
        verdict.newestVersion = attribute(text, QStringLiteral("sparkle:shortVersionString"));
        if (verdict.newestVersion.isEmpty())
            verdict.newestVersion = build;
    } else {
        verdict.kind = UpdateFeedVerdict::UpToDate;
    }
    return verdict;
}

void showUpdateCheckAlert(const UpdateFeedVerdict &verdict)
{
    switch (verdict.kind) {
    case UpdateFeedVerdict::Failed:
        tq::alert(tq::localized(QStringLiteral("Update Check Failed")),
                  tq::localized(QStringLiteral("The update-check failed - please check your internet connection and try again.")),
                  tq::localized(QStringLiteral("OK")));
        break;
    case UpdateFeedVerdict::Available:
        tq::alert(tq::localized(QStringLiteral("Update Available")),
                  makeLocalizedString("You are running %@ version %@ (build %i). The newest version is %@ (build %i).",
                                      tq::appName(), tq::appVersionString(), tq::appBuildNumber(),
                                      verdict.newestVersion, verdict.newestBuild),
                  tq::localized(QStringLiteral("OK")));
        break;
    case UpdateFeedVerdict::UpToDate:
        tq::alert(tq::localized(QStringLiteral("No Update Available")),
                  tq::localized(QStringLiteral("This app is fully up-to-date.")), tq::localized(QStringLiteral("Cool")));
        break;
    }
}

void fetchUpdateFeed(const QUrl &url, std::function<void(std::optional<QByteArray>)> done, qint64 maxBytes,
                     int timeLimitSeconds)
{
    // The manager has no parent and owns the reply; both live until the finished handler lets them
    // go.
    auto *manager = new QNetworkAccessManager();
    QNetworkRequest request(url);
    // The timeout is in milliseconds: 30 seconds become 30000. Running into it ends the reply with
    // an error, so done is still called.
    request.setTransferTimeout(timeLimitSeconds * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = manager->get(request);
    // Shared by both handlers, so that the finished handler can tell an abort for size from a
    // network error.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, tooLarge](qint64 received, qint64 total) {
        // total is -1 while the length is unknown, so the bytes received are tested too.
        if (received > maxBytes || total > maxBytes) {
            *tooLarge = true;
            // abort() emits finished() itself, so the flag must be set before this call.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, url, maxBytes, tooLarge,
                                                               done = std::move(done)] {
        std::optional<QByteArray> feed;
        if (*tooLarge) {
            tq_log_level(kLogWarning, "Warning: the update feed %@ is larger than %li bytes", url.toString(), maxBytes);
        } else if (reply->error() != QNetworkReply::NoError) {
            tq_log_level(kLogWarning, "Warning: the update feed %@ could not be fetched: %@", url.toString(),
                         reply->errorString());
        } else {
            const QByteArray bytes = reply->readAll();
            // Tests what was really read, whatever progress was reported; exactly maxBytes is
            // still accepted.
            if (bytes.size() > maxBytes)
                tq_log_level(kLogWarning, "Warning: the update feed %@ is larger than %li bytes", url.toString(), maxBytes);
            else
                feed = bytes;
        }
        // This code runs inside a signal of the reply, so deletion has to wait for the event loop.
        reply->deleteLater();
        manager->deleteLater();
        done(feed);
    });
}

void checkForUpdatesAction(std::function<void()> finished)
{
    // StrictMode makes a malformed address invalid instead of repairing it.
    const QUrl url(defaultString(QStringLiteral("update_feed_url")).trimmed(), QUrl::StrictMode);
    const auto conclude = [finished = std::move(finished)](const std::optional<QByteArray> &feed) {
        showUpdateCheckAlert(evaluateUpdateFeed(feed, tq::appBuildNumber()));
        if (finished)
            finished();
    };
    // An address without a scheme is relative and cannot be fetched; it ends in the "failed" panel
    // without a request.
    if (!url.isValid() || url.isRelative()) {
        tq_log_level(kLogWarning, "Warning: the update feed address is not usable: %@",
                     defaultString(QStringLiteral("update_feed_url")));
        conclude(std::nullopt);
        return;
    }
    fetchUpdateFeed(url, conclude);
}
