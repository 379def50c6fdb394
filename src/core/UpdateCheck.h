// The manual update check: the feed named by "update_feed_url" is fetched, its build number
// compared with ours, and the answer shown in a panel. The feed is a Sparkle appcast; the
// first "sparkle:version" attribute is the newest build number, the first
// "sparkle:shortVersionString" its version text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// False while no feed address is set: the menu then offers no update check.
bool updateCheckAvailable();

struct UpdateFeedVerdict {
    enum Kind { Failed, Available, UpToDate };
    Kind kind = Failed;
    QString newestVersion;  // Available: the feed's version text
    qint64 newestBuild = 0; // Available, UpToDate: the feed's build number
};

// The verdict on a downloaded feed (none: the download failed). A build number that is not a
// text of digits only, or too large to count with, makes the check fail.
UpdateFeedVerdict evaluateUpdateFeed(const std::optional<QByteArray> &feed, qint64 installedBuild);

// Shows "Update Check Failed", "Update Available" or "No Update Available".
void showUpdateCheckAlert(const UpdateFeedVerdict &verdict);

// Fetches a feed without blocking: done gets the bytes, or none on failure, on the main
// thread. A feed larger than maxBytes or slower than timeLimitSeconds counts as failed. Call
// on the main thread.
inline constexpr qint64 kUpdateFeedMaxBytes = 1 << 20;
inline constexpr int kUpdateFeedTimeLimitSeconds = 30;
void fetchUpdateFeed(const QUrl &url, std::function<void(std::optional<QByteArray>)> done,
                     qint64 maxBytes = kUpdateFeedMaxBytes, int timeLimitSeconds = kUpdateFeedTimeLimitSeconds);

// The menu's "Check for Updates…": fetch, evaluate, show the panel; finished runs after the
// panel was answered. Call on the main thread.
void checkForUpdatesAction(std::function<void()> finished = {});
