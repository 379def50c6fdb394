/*
 * Checks the update check from the inside out: first the verdict on given feed bytes, then the
 * download with its size limit, then the whole action from the stored address to the panel shown.
 * Feeds are temporary files read through file URLs, so no server is needed. Download and action
 * report through callbacks, which is why the tests run an event loop until the answer is there.
 * Panels are collected by a recording presenter and compared afterwards.
 */
#include "core/UpdateCheck.h"
#include "support/Settings.h"
#include "support/recording_presenter.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The build number 300 is what gets compared; 0.3.0 is the version shown to the user.
const QByteArray kAppcast = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel><item><title>Vigilon 0.3.0</title>
  <enclosure url="https://example.org/vigilon-0.3.0.tar.gz" sparkle:version="300" sparkle:shortVersionString="0.3.0" length="1"/>
 </item></channel></rss>
)";

// Turns the callback into a plain return value. No value means that the download failed, which is
// different from an empty feed.
std::optional<QByteArray> fetch(const QUrl &url, qint64 maxBytes = kUpdateFeedMaxBytes)
{
    std::optional<QByteArray> result;
    QEventLoop loop;
    fetchUpdateFeed(url, [&](std::optional<QByteArray> feed) {
        result = std::move(feed);
        // quit() has an effect only while the loop runs, so the callback has to arrive after
        // exec() has begun.
        loop.quit();
    }, maxBytes);
    loop.exec();
    return result;
}

} // namespace

TEST(UpdateCheck, FeedVerdicts)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> feed;
        qint64 installed;
        UpdateFeedVerdict::Kind kind;
        QString version;
    };
    // An unusable feed must end as failed, not as up to date, or a login page of a network would
    // hide updates. The build has to be digits throughout: "12a" is not read as 12, and thirty
    // digits exceed 64 bits. Without a short version the build number is shown, as with 301.
    const Case cases[] = {
        {"newer build", kAppcast, 100, UpdateFeedVerdict::Available, "0.3.0"},
        {"same build", kAppcast, 300, UpdateFeedVerdict::UpToDate, {}},
        {"older build", kAppcast, 400, UpdateFeedVerdict::UpToDate, {}},
        {"no short version", R"(<item sparkle:version="301"/>)", 100, UpdateFeedVerdict::Available, "301"},
        {"letters", R"(<item sparkle:version="abc" sparkle:shortVersionString="x"/>)", 100, UpdateFeedVerdict::Failed, {}},
        {"digits and letters", R"(<item sparkle:version="12a"/>)", 1, UpdateFeedVerdict::Failed, {}},
        {"empty attribute", R"(<item sparkle:version=""/>)", 1, UpdateFeedVerdict::Failed, {}},
        {"too many digits", R"(<item sparkle:version="123456789012345678901234567890"/>)", 1, UpdateFeedVerdict::Failed, {}},
        {"missing attribute", R"(<item sparkle:shortVersionString="0.3.0"/>)", 1, UpdateFeedVerdict::Failed, {}},
        {"HTML page", "<!DOCTYPE html><html><body>Log in to the captive portal</body></html>", 1,
         UpdateFeedVerdict::Failed, {}},
        {"empty", QByteArray(), 1, UpdateFeedVerdict::Failed, {}},
        {"download failed", std::nullopt, 1, UpdateFeedVerdict::Failed, {}},
    };
    for (const Case &c : cases) {
        const UpdateFeedVerdict verdict = evaluateUpdateFeed(c.feed, c.installed);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        if (c.kind == UpdateFeedVerdict::Available) {
            EXPECT_EQ(verdict.newestVersion, c.version) << c.name;
        }
    }
}

TEST(UpdateCheck, HugeFeedIsRefusedAndASmallOneRead)
{
    QTemporaryDir dir;
    QFile huge(dir.filePath("huge.xml"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(kAppcast);
    // Adds 2 MiB of spaces behind a valid feed, so a refusal comes from the size and not from the
    // content.
    huge.write(QByteArray(2 << 20, ' '));
    huge.close();
    QFile small(dir.filePath("small.xml"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(kAppcast);
    small.close();

    // The feed is refused as a whole; cut off at the limit, it would still have held a valid item.
    EXPECT_FALSE(fetch(QUrl::fromLocalFile(huge.fileName())).has_value());
    EXPECT_EQ(fetch(QUrl::fromLocalFile(small.fileName())), kAppcast);
    EXPECT_FALSE(fetch(QUrl::fromLocalFile(dir.filePath("missing.xml"))).has_value());
}

TEST(UpdateCheck, ThePanelsSayWhatTheFeedSaid)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are on disk before the action reads
    // them. EXPECT is used because ASSERT can't leave a function that returns a value.
    const auto feedFile = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName()).toString();
    };
    struct Case {
        QString url;
        QString title;
        QString message; // empty: not compared
        QString button;
    };
    const Case cases[] = {
        {feedFile("html.xml", "<html><body>Not found</body></html>"), "Update Check Failed",
         "The update-check failed - please check your internet connection and try again.", "OK"},
        {feedFile("empty.xml", QByteArray()), "Update Check Failed", {}, "OK"},
        {feedFile("new.xml", kAppcast), "Update Available", {}, "OK"},
        {feedFile("old.xml", R"(<item sparkle:version="1"/>)"), "No Update Available", "This app is fully up-to-date.", "Cool"},
        {"not a url at all", "Update Check Failed", {}, "OK"},
    };
    // Without a stored address there is nothing to check, so this has to come before the first
    // case sets one.
    EXPECT_FALSE(updateCheckAvailable());
    for (const Case &c : cases) {
        setDefaultString("update_feed_url", c.url);
        EXPECT_TRUE(updateCheckAvailable());
        // A new presenter for each case, so the count below covers this case's panels alone.
        RecordingPresenter presenter;
        QEventLoop loop;
        bool finished = false;
        checkForUpdatesAction([&] {
            finished = true;
            loop.quit();
        });
        // The action may finish before it returns. Its quit() would then be lost and exec() would
        // wait forever.
        if (!finished)
            loop.exec();
        // Stops the test when there is no panel, since the next lines read the first one.
        ASSERT_EQ(presenter.modal.size(), 1) << c.url.toStdString();
        EXPECT_EQ(presenter.modal[0].title, c.title) << c.url.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(presenter.modal[0].message, c.message);
        }
        // value(0) gives an empty button if there is none, so the comparison fails without reading
        // past the end.
        EXPECT_EQ(presenter.modal[0].buttons.value(0).title, c.button);
        if (c.title == "Update Available") {
            EXPECT_TRUE(presenter.modal[0].message.contains("0.3.0 (build 300)"));
        }
    }
    removeDefault("update_feed_url");
}
