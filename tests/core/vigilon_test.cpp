#include "core/CheckRegistry.h"
#include "core/DesktopNotificationState.h"
#include "core/Vigilon.h"

#include "core/Defaults.h"
#include "support/Settings.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Stands in for each registered check: a run examines nothing and just reports the status held in
// next. The counters tell a run from a rescheduling.
class FixedCheck : public Check {
public:
    explicit FixedCheck(const QString &className) : Check(className) {}
    void check(const CheckTrigger &) override
    {
        ++runs;
        setStatusWithImage(next);
    }
    void checkIntervalChanged() override
    {
        // The base class is still called, so timers are set up as for a real check and tests can
        // read them.
        ++schedulings;
        Check::checkIntervalChanged();
    }
    int next = kStatusOK;
    int runs = 0;
    int schedulings = 0;
};

// One flag answers both questions about the mail configuration, and sending only counts. The
// fixture owns it; Vigilon gets a pointer.
struct FakeMail : MonitorMail {
    bool configured = true;
    int emailChecks = 0;
    int statusMails = 0;
    bool isEmailConfigured() const override { return configured; }
    bool isEmailConfigurationValid() const override { return configured; }
    void performEmailCheck() override { ++emailChecks; }
    void sendStatusMail() override { ++statusMails; }
};

class VigilonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values stored by an earlier test would override the registered defaults, so they are
        // removed. keys() returns a list of its own, so entries can be removed during the loop.
        registerDefaults();
        for (const QString &key : tq::SettingsStore::shared().persistentValues().keys())
            removeDefault(key);
        for (const QString &n : registeredCheckNames())
            setDefaultInt(n + QStringLiteral("_enabled"), 0);
    }
    // To be called once per test, after the settings that matter at start. The Vigilon owns the
    // checks; fixed keeps plain pointers to them in registry order, usable only while the returned
    // object lives. As fixed is only appended to, a second call would leave the old pointers in
    // front.
    std::unique_ptr<Vigilon> make()
    {
        return std::make_unique<Vigilon>(
            [this] {
                std::vector<std::unique_ptr<Check>> list;
                for (const CheckDescription &description : checkRegistry()) {
                    auto check = makeCheck<FixedCheck>(QString::fromLatin1(description.className));
                    fixed.push_back(check.get());
                    list.push_back(std::move(check));
                }
                return list;
            },
            &mail);
    }
    void setStatuses(std::initializer_list<int> statuses)
    {
        // Statuses go to the checks by position, so the list must not be longer than the registry.
        // Call checkPerformed() afterwards to have them evaluated.
        int k = 0;
        for (int s : statuses)
            fixed[size_t(k++)]->setStatus(s);
    }

    // Two minutes before noon; the daily report test counts its seconds from here.
    tq::ScopedVirtualLoop loop{QDateTime(QDate(2026, 6, 1), QTime(11, 58), Qt::LocalTime)};
    FakeMail mail;
    std::vector<FixedCheck *> fixed;
};

// `vigilon-defaults write` while the monitor runs: the settings file changes under it, and the
// change is applied as the window would apply it.
TEST_F(VigilonTest, SettingsChangedByAnotherProgramAreApplied)
{
    setDefaultInt(QStringLiteral("ioerror_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_enabled"), 1);
    tq_defaults_synchronize();
    auto v = make();
    loop->advance(1);

    const auto writeElsewhere = [](const QString &key, const QVariant &value) {
        // A second store on the same file plays the other program, so the shared store learns of
        // the change only through the file.
        tq::SettingsStore other(tq::SettingsStore::shared().path());
        other.setValue(key, value);
    };
    // Until the change has come through (the store's own watcher may be the one to read it).
    const auto eventually = [&](const std::function<bool()> &done) {
        // Waits in real time, up to five seconds, because advancing the virtual clock does not
        // make a file change arrive. The condition is tried at least once, and again on giving up,
        // so the result is its latest state.
        QElapsedTimer clock;
        clock.start();
        tq::SettingsStore::shared().synchronize();
        for (;;) {
            loop->runPending();
            if (done() || clock.elapsed() > 5000)
                return done();
            QThread::msleep(5);
        }
    };

    struct Case {
        const char *key;
        QVariant value;
        int rescheduled; // the check set up again (tag), -1: none
    };
    // The last number is the position in fixed: 0 S.M.A.R.T., 1 I/O errors, 2 RAID, 3 disk space.
    const Case cases[] = {
        {"diskspace_enabled", qlonglong(1), 3},
        {"ioerror_interval", qlonglong(25), 1},
        {"smart_selftest_interval", qlonglong(720), 0},
        {"smart_interval_other", qlonglong(240), 0},
        {"raid_interval", qlonglong(20), 2}, // rescheduled, and as it is disabled nothing runs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<int> before;
        for (FixedCheck *f : fixed)
            before.push_back(f->schedulings);
        writeElsewhere(QString::fromLatin1(c.key), c.value);
        EXPECT_TRUE(eventually([&] { return fixed[size_t(c.rescheduled)]->schedulings > before[size_t(c.rescheduled)]; }));
        // A changed key must reach its own check only; the others keep the count taken before the
        // write.
        for (size_t tag = 0; tag < fixed.size(); ++tag) {
            if (int(tag) != c.rescheduled) {
                EXPECT_EQ(fixed[tag]->schedulings, before[tag]) << tag;
            }
        }
    }

    // The disk-space check switched on runs at once, the I/O-error check on its new interval.
    loop->advance(1);
    EXPECT_EQ(fixed[3]->runs, 1);
    // The setting is in minutes and the timer in seconds: 25 becomes 1500.
    EXPECT_EQ(fixed[1]->checkTimer().interval(), 25 * 60);
    EXPECT_FALSE(fixed[2]->hasTimer());

    ASSERT_EQ(v->statusEmailTimer(), nullptr);
    writeElsewhere(QStringLiteral("status_email"), qlonglong(1));
    EXPECT_TRUE(eventually([&] { return v->statusEmailTimer() != nullptr; }));

    // A value written again unchanged, and keys of no schedule, set nothing up again.
    const int schedulings = fixed[1]->schedulings;
    writeElsewhere(QStringLiteral("ioerror_interval"), qlonglong(25));
    // The key has the prefix of the I/O-error check but no bearing on its schedule, so the prefix
    // alone must not trigger anything.
    writeElsewhere(QStringLiteral("ioerror_exclude"), qlonglong(1));
    tq::SettingsStore::shared().synchronize();
    loop->runPending();
    EXPECT_EQ(fixed[1]->schedulings, schedulings);
}

TEST_F(VigilonTest, AggregationTable)
{
    auto v = make();
    // The lowest status other than 0 wins among the checks whose icon switch is on. With 1, 2, 3,
    // 3 the state is 1; with the first check's switch off it is 2. If nothing is left, as with 1,
    // 0, 0, 0 and the first switched off, it is 3.
    struct Row {
        std::initializer_list<int> statuses;
        std::initializer_list<int> iconOff; // indexes whose icon switch is off
        int state;
    } rows[] = {
        {{0, 0, 0, 0}, {}, 3},
        {{3, 2, 3, 0}, {}, 2},
        {{1, 2, 3, 3}, {}, 1},
        {{1, 2, 3, 3}, {0}, 2},
        {{1, 0, 0, 0}, {0}, 3},
        {{3, 3, 3, 3}, {}, 3},
    };
    for (const Row &r : rows) {
        // Switches turned off for the previous row have to be on again first.
        for (const QString &n : registeredCheckNames())
            setDefaultInt(n + QStringLiteral("_notification_icon"), 1);
        for (int off : r.iconOff)
            setDefaultInt(fixed[size_t(off)]->checkDefaultsName() + QStringLiteral("_notification_icon"), 0);
        setStatuses(r.statuses);
        v->checkPerformed();
        EXPECT_EQ(v->state(), r.state);
        EXPECT_TRUE(v->tooltip().isEmpty());
    }
}

TEST_F(VigilonTest, ConfigurationWarningsOnlyForEnabledChecksAndEmailWins)
{
    mail.configured = false;
    setDefaultInt(QStringLiteral("raid_notification_email"), 1); // raid disabled: no warning
    auto v = make();
    v->checkPerformed();
    EXPECT_EQ(v->state(), 3);

    setDefaultInt(QStringLiteral("raid_enabled"), 1);
    setDefaultInt(QStringLiteral("raid_notification_launch"), 1);
    setDefaultURL(QStringLiteral("notification_launch_url"), QUrl::fromLocalFile(QStringLiteral("/nonexistent/app.desktop")));
    v->verifyLaunchSettings();
    // Configured means a target is set, valid that it exists; this one is set but missing. The
    // description is the file name without its ending, in quotes.
    EXPECT_TRUE(v->isLaunchConfigured());
    EXPECT_FALSE(v->isLaunchConfigurationValid());
    EXPECT_EQ(v->launchDescription(), QStringLiteral("'app'"));
    v->checkPerformed();
    // Both mail and launch target are at fault now, but only the mail warning is shown. It turns
    // the all-clear 3 into 2.
    EXPECT_EQ(v->state(), 2);
    EXPECT_EQ(v->tooltip(), QStringLiteral("Configuration problem warning: e-mail configuration no longer valid.\n\n"));

    mail.configured = true;
    v->checkPerformed();
    EXPECT_EQ(v->tooltip(), QStringLiteral("Configuration problem warning: target for launch notification no longer available.\n\n"));

    // A failing check outranks the configuration warning: the state is 1 and the tooltip is empty,
    // though the launch target is still missing.
    setStatuses({1, 0, 0, 0});
    v->checkPerformed();
    EXPECT_EQ(v->state(), 1);
    EXPECT_TRUE(v->tooltip().isEmpty());
}

TEST_F(VigilonTest, DailyReportIsDueTodayUnlessLessThanAMinuteAhead)
{
    setDefaultInt(QStringLiteral("status_email"), 1);
    setDefaultInt(QStringLiteral("status_email_time"), 12);
    auto v = make(); // 11:58
    ASSERT_NE(v->statusEmailTimer(), nullptr);
    // Noon is 120 seconds ahead, enough for today.
    EXPECT_EQ(v->statusEmailTimer()->date(), QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::LocalTime));
    loop->advance(90); // 11:59:30
    v->changeStatusmailTime();
    // Now only 30 seconds are left, so the report moves to the next day.
    EXPECT_EQ(v->statusEmailTimer()->date(), QDateTime(QDate(2026, 6, 2), QTime(12, 0), Qt::LocalTime));
    // From 11:59:30 to noon the next day is 86430 seconds; this stops one second short to show
    // that the report does not go out early.
    loop->advance(86429);
    EXPECT_EQ(mail.statusMails, 0);
    loop->advance(1);
    EXPECT_EQ(mail.statusMails, 1);
}

TEST_F(VigilonTest, PeriodicEmailCheckRunsTenSecondsAfterStartWhenOverdue)
{
    setDefaultInt(QStringLiteral("smart_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_notification_email"), 1);
    // Five days without a test mail make the check overdue, so it is set for shortly after the
    // start instead of a date in the past.
    setDefaultDate(QStringLiteral("lastTestDate"), loop->now().addDays(-5));
    auto v = make();
    EXPECT_EQ(loop->now().secsTo(v->nextEmailCheck()), 10);
    loop->advance(10);
    EXPECT_EQ(mail.emailChecks, 1);
    EXPECT_TRUE(defaultString(QStringLiteral("tamsel_logtoprefs_pos0")).contains(QStringLiteral("performEmailCheck. - scheduling next: 10.000000")));
}

TEST_F(VigilonTest, NoEmailCheckWhenOnlyDisabledChecksMail)
{
    setDefaultInt(QStringLiteral("smart_notification_email"), 1);
    auto v = make();
    // An invalid date means that nothing is scheduled: the only check that mails is disabled.
    EXPECT_FALSE(v->nextEmailCheck().isValid());
}

} // namespace

// Desktop notifications that cannot be shown are said in the tooltip while a check uses them,
// whatever the state, and the all-clear icon turns to a warning.
TEST_F(VigilonTest, DesktopNotificationsThatCannotBeShownAreSaid)
{
    auto v = make();
    // Off everywhere first, so that the one check switched on below is the only user.
    for (const QString &n : registeredCheckNames())
        setDefaultInt(n + QStringLiteral("_notification_onscreen"), 0);
    setDefaultInt(QStringLiteral("smart_enabled"), 1);
    setDesktopNotificationProblem(QStringLiteral("no server"));
    v->checkPerformed();
    EXPECT_EQ(v->state(), 3) << "not in use: nothing to say";
    setDefaultInt(QStringLiteral("smart_notification_onscreen"), 1);
    v->checkPerformed();
    EXPECT_EQ(v->state(), 2);
    EXPECT_TRUE(v->tooltip().contains(QStringLiteral("(no server)"))) << v->tooltip().toStdString();
    // Unlike the configuration warnings, this message stays in the tooltip when a check is
    // failing.
    setStatuses({1, 0, 0, 0});
    v->checkPerformed();
    EXPECT_EQ(v->state(), 1);
    EXPECT_TRUE(v->tooltip().contains(QStringLiteral("(no server)")));
    // The problem text is set through a free function and not kept in v, so clearing it also keeps
    // it away from later tests.
    setDesktopNotificationProblem({});
    v->checkPerformed();
    EXPECT_TRUE(v->tooltip().isEmpty());
}
