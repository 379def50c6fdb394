/*
 * Feeds hand-made problem records to dispatchProblemNotifications() and looks at what reaches each
 * channel. Which channels are on and how often they may repeat is read from the shared settings,
 * so a test steers the dispatch by writing keys, and the fixture first removes whatever was
 * written before. RecordingChannels keeps every call except the text of on-screen messages and can
 * pretend that a mail or a launch failed. The clock is a virtual loop: mails and launches are
 * recorded during the dispatch, alerts only after the loop has been advanced by a tenth of a
 * second.
 */
#include "core/ProblemNotifications.h"

#include "core/Defaults.h"
#include "support/Log.h"
#include "support/Settings.h"

#include <gtest/gtest.h>

namespace {

// Takes the place of the real channels. Alerts and mails are stored as "title|message", and
// `actions` grows together with `alerts`, so the same index belongs to the same alert.
struct RecordingChannels : NotificationChannels {
    std::vector<QString> alerts, onscreen, mails, launches;
    // Returned by sendMail() as the result of the delivery, just as launchWorks is by launch();
    // the call is recorded either way.
    bool mailWorks = true;
    bool launchWorks = true;
    std::vector<ProblemAction> actions;
    void showAlert(const QString &title, const QString &message, const ProblemAction &action) override
    {
        alerts.push_back(title + u'|' + message);
        actions.push_back(action);
    }
    bool postOnscreen(Check &, const QString &title, const QString &) override
    {
        onscreen.push_back(title);
        return true;
    }
    bool sendMail(const QString &subject, const QString &body, double timeout, bool retry) override
    {
        // Checked on every mail, so each test that sends one also pins the two-minute limit and
        // the request to retry.
        EXPECT_EQ(timeout, 120);
        EXPECT_TRUE(retry);
        mails.push_back(subject + u'|' + body);
        return mailWorks;
    }
    bool launch(const QUrl &url) override
    {
        launches.push_back(url.toString());
        return launchWorks;
    }
};

// Only lends its identity: "DiskSpaceCheck" leads to the settings keys that start with
// "diskspace_". The tests supply the problems themselves, so check() has nothing to do.
class NoopCheck : public Check {
public:
    NoopCheck() : Check(QStringLiteral("DiskSpaceCheck")) {}
    void check(const CheckTrigger &) override {}
};

// The keys are the placeholders of the message templates. With the defaults, the status fills the
// "(3.5 percent free)" of the disk space text.
ProblemRecord problem(const QString &disk, const QString &status = QStringLiteral("3.5"))
{
    return {{QStringLiteral("%D"), disk}, {QStringLiteral("%C"), QStringLiteral("Disk-Space")}, {QStringLiteral("%S"), status}};
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerDefaults();
        // Takes away written values only; the registered defaults stay. keys() returns a list of
        // its own, so removing entries during the loop is harmless.
        for (const QString &key : tq::SettingsStore::shared().persistentValues().keys())
            removeDefault(key);
    }
    // Time stands still at this moment until a test calls advance(), which makes exact comparisons
    // with now() possible.
    tq::ScopedVirtualLoop loop{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    RecordingChannels channels;
    NoopCheck check;
};

TEST_F(NotificationsTest, TemplatesFillPlaceholdersAndDropStrayPercentSigns)
{
    const ProblemRecord p = {{QStringLiteral("%D"), QStringLiteral("Data 100%")}, {QStringLiteral("%C"), QStringLiteral("%D")}};
    // Further rules in the rows: a '%' that starts no placeholder is dropped, a missing %F still
    // leaves its line break, and without a record all placeholders become empty.
    struct Row {
        const char *text;
        const ProblemRecord *problem;
        const char *expected;
    } rows[] = {
        {"no placeholders, 50% off", &p, "no placeholders, 50 off"},
        // "%C" gives "%D", which is not replaced again; the values keep their '%'.
        {"disk %D check %C", &p, "disk Data 100% check %D"},
        {"full:%F|", &p, "full:\n|"},
        {"[%D][%S][%C]%F", nullptr, "[][][]\n"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Check::performPlaceholdReplacements(QString::fromUtf8(r.text), r.problem), QString::fromUtf8(r.expected)) << r.text;
}

TEST_F(NotificationsTest, RepeatPolicyTable)
{
    const QDateTime now = loop->now();
    // Policy 0 lets everything through. 1, 2 and 3 want more than one, two and six hours since the
    // last announcement, so exactly 3600 seconds is still too early and 3601 is enough. 4 ignores
    // the time and refuses only when the last status was 1. Any other number refuses, even if
    // nothing was ever announced.
    struct Row {
        qint64 policy;
        qint64 secondsAgo; // -1: never announced
        int lastStatus;
        bool allowed;
    } rows[] = {
        {0, 1, 1, true},      {1, 3600, 3, false}, {1, 3601, 3, true},  {2, 7200, 3, false}, {2, 7201, 3, true},
        {3, 21600, 3, false}, {3, 21601, 3, true}, {1, -1, 3, true},    {4, 1, 1, false},    {4, 1, 3, true},
        {4, 1, 2, true},      {5, -1, 3, false},   {-1, -1, 3, false},
    };
    for (const Row &r : rows) {
        // An invalid date stands for "never announced", which the hourly policy lets through.
        const QDateTime last = r.secondsAgo < 0 ? QDateTime() : now.addSecs(-r.secondsAgo);
        EXPECT_EQ(repeatPolicyAllows(r.policy, last, now, r.lastStatus), r.allowed) << r.policy << " " << r.secondsAgo;
    }
}

TEST_F(NotificationsTest, SecondProblemOfARunIsHeldBackByPolicyOneButNotByZeroOrFour)
{
    setDefaultInt(QStringLiteral("diskspace_notification_email"), 1);
    setDefaultInt(QStringLiteral("diskspace_notification_alert"), 0);
    // Both problems come at the same virtual time. Under policy 1 the mail about A sets the date,
    // and B, zero seconds later, is held back. Policy 4 looks at the last status, which is still
    // OK for both since the dispatch does not change it.
    for (qint64 policy : {1, 0, 4}) {
        channels.mails.clear();
        // Without a written date the default applies, the epoch, so the first mail of each round
        // is far beyond any waiting time.
        removeDefault(QStringLiteral("diskspace_last_notification_email"));
        setDefaultInt(QStringLiteral("notification_interval_email"), policy);
        check.setLastStatus(kStatusOK);
        dispatchProblemNotifications(check, problem(QStringLiteral("A")), channels);
        dispatchProblemNotifications(check, problem(QStringLiteral("B")), channels);
        EXPECT_EQ(channels.mails.size(), policy == 1 ? 1u : 2u) << policy;
    }
    ASSERT_FALSE(channels.mails.empty());
    // The mails are those of the last round, policy 4, because the list is cleared at the start of
    // each.
    EXPECT_EQ(channels.mails[0],
              QStringLiteral("Vigilon Disk Problem Notification (Disk-Space check)|Vigilon has detected that the free space on the disk A has "
                             "fallen below the specified threshold (3.5 percent free).\n\n")
                  + Check::performPlaceholdReplacements(defaultString(QStringLiteral("email_appendix")), nullptr));
    // The recorded date comes from the virtual clock, which has not moved since the dispatch.
    EXPECT_EQ(defaultDate(QStringLiteral("diskspace_last_notification_email")), loop->now());
}

TEST_F(NotificationsTest, FailedMailOrLaunchRecordsNoDateAndLogs)
{
    setDefaultInt(QStringLiteral("diskspace_notification_alert"), 0);
    setDefaultInt(QStringLiteral("diskspace_notification_email"), 1);
    setDefaultInt(QStringLiteral("diskspace_notification_launch"), 1);
    setDefaultURL(QStringLiteral("notification_launch_url"), QUrl(QStringLiteral("file:///usr/share/applications/gone.desktop")));
    channels.mailWorks = false;
    channels.launchWorks = false;
    std::vector<QString> log;
    // The sink refers to the local `log`, so it has to be taken out again before that goes out of
    // scope.
    tq::setSystemLogSink([&](tq::SystemLogType, const QString &m) { log.push_back(m); });
    dispatchProblemNotifications(check, problem(QStringLiteral("A")), channels);
    tq::setSystemLogSink(nullptr);
    EXPECT_EQ(channels.mails.size(), 1u);
    EXPECT_EQ(channels.launches.size(), 1u);
    // The default date is the epoch, so "not later than the epoch" means that no date was
    // recorded. A failed delivery thus does not start the waiting time, and the next problem may
    // try again.
    EXPECT_FALSE(defaultDate(QStringLiteral("diskspace_last_notification_email")) > QDateTime::fromSecsSinceEpoch(0));
    EXPECT_FALSE(defaultDate(QStringLiteral("diskspace_last_notification_launch")) > QDateTime::fromSecsSinceEpoch(0));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), QStringLiteral("Error: there is a disk problem and 'launch application' notification is switched on, but there was no success "
                                         "launching the selected application (Check: diskspace Application: file:///usr/share/applications/gone.desktop"));
}

TEST_F(NotificationsTest, AlertComesATenthOfASecondLaterAndProblemsAreKeptOnlyForTheDailyReport)
{
    // No setting is written for this: the alert is switched on by default.
    dispatchProblemNotifications(check, problem(QStringLiteral("A")), channels);
    EXPECT_TRUE(channels.alerts.empty());
    loop->advance(0.1);
    ASSERT_EQ(channels.alerts.size(), 1u);
    EXPECT_TRUE(channels.alerts[0].startsWith(QStringLiteral("Vigilon Disk Problem Notification (Disk-Space check)|")));
    EXPECT_TRUE(defaultArray(QStringLiteral("problems")).isEmpty());
    // Tells an empty list that was written from one that merely comes from the table: the dispatch
    // stored it although the daily report is off.
    EXPECT_TRUE(tq::SettingsStore::shared().persistentValue(QStringLiteral("problems")).isValid());

    // From here on problems are kept for the daily report. The list holds B alone, as A came while
    // the report was still off.
    setDefaultInt(QStringLiteral("status_email"), 1);
    dispatchProblemNotifications(check, problem(QStringLiteral("B")), channels);
    const QVariantList stored = defaultArray(QStringLiteral("problems"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toMap().value(QStringLiteral("%D")).toString(), QStringLiteral("B"));
    EXPECT_EQ(stored[0].toMap().value(QStringLiteral("DATE")).toDateTime().toSecsSinceEpoch(), loop->now().toSecsSinceEpoch());
}

// A check whose problems on disk "X" offer a second button.
class ActingCheck : public Check {
public:
    ActingCheck() : Check(QStringLiteral("DiskSpaceCheck")) {}
    void check(const CheckTrigger &) override {}
    ProblemAction problemAction(const ProblemRecord &p) override
    {
        if (p.value(QStringLiteral("%D")) != QStringLiteral("X"))
            return {};
        // The closure holds a bare pointer to the check and cannot tell by itself whether that
        // still exists; whoever runs it has to know.
        return {QStringLiteral("Do It"), [this] { ++done; }};
    }
    int done = 0;
};

// A problem that names its own template is told with it; the others with the check's.
TEST_F(NotificationsTest, ProblemWithItsOwnTemplate)
{
    setDefaultString(QStringLiteral("own_text"), QStringLiteral("own: %D %S %F"));
    ProblemRecord own = problem(QStringLiteral("A"), QStringLiteral("GROWN"));
    own.insert(QStringLiteral("%F"), QStringLiteral("5 grew"));
    // The record carries the name of the setting that holds the template, not the template itself.
    own.insert(kProblemTextKey, QStringLiteral("own_text"));
    dispatchProblemNotifications(check, own, channels);
    dispatchProblemNotifications(check, problem(QStringLiteral("B")), channels);
    loop->advance(0.1);
    ASSERT_EQ(channels.alerts.size(), 2u);
    // The line break before "5 grew" comes from %F, which puts one in front of its value; the
    // space before it is the template's own.
    EXPECT_TRUE(channels.alerts[0].endsWith(QStringLiteral("|own: A GROWN \n5 grew"))) << channels.alerts[0].toStdString();
    EXPECT_TRUE(channels.alerts[1].contains(QStringLiteral("has fallen below the specified threshold (3.5 percent free)")))
        << channels.alerts[1].toStdString();
    // The S.M.A.R.T. watch's own text carries the full message.
    EXPECT_TRUE(defaultString(QStringLiteral("smart_watch_notification_text")).contains(QStringLiteral("%F")));
}

TEST_F(NotificationsTest, AlertOffersTheProblemsActionAndRunsItOnlyWhileTheCheckLives)
{
    // Held by pointer so that the check can be destroyed in the middle of the test while the
    // recorded actions stay.
    auto acting = std::make_unique<ActingCheck>();
    dispatchProblemNotifications(*acting, problem(QStringLiteral("X")), channels);
    dispatchProblemNotifications(*acting, problem(QStringLiteral("Y")), channels);
    loop->advance(0.1);
    ASSERT_EQ(channels.actions.size(), 2u);
    ASSERT_TRUE(channels.actions[0]);
    EXPECT_EQ(channels.actions[0].title, QStringLiteral("Do It"));
    EXPECT_FALSE(channels.actions[1]) << "a problem without an action gets the plain alert";
    channels.actions[0].run();
    EXPECT_EQ(acting->done, 1);

    // An alert answered after the check is gone does nothing.
    acting.reset();
    // There is nothing to compare here, since `done` went with the check. The call has to return
    // without touching the destroyed object, although the stored action is the same one that
    // worked before.
    channels.actions[0].run();
}

} // namespace
