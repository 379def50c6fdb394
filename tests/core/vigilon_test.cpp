#include "core/Vigilon.h"

#include "core/Defaults.h"
#include "support/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FixedCheck : public Check {
public:
    explicit FixedCheck(const QString &className) : Check(className) {}
    void check(const CheckTrigger &) override { setStatusWithImage(next); }
    int next = kStatusOK;
};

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
        registerDefaults();
        for (const QString &key : tq::SettingsStore::shared().persistentValues().keys())
            removeDefault(key);
        for (const char *n : {"smart", "ioerror", "raid", "diskspace"})
            setDefaultInt(QString::fromLatin1(n) + QStringLiteral("_enabled"), 0);
    }
    std::unique_ptr<Vigilon> make()
    {
        return std::make_unique<Vigilon>(
            [this] {
                std::vector<std::unique_ptr<Check>> list;
                for (const char *c : {"SMARTCheck", "IOErrorCheck", "RAIDCheck", "DiskSpaceCheck"}) {
                    auto check = makeCheck<FixedCheck>(QString::fromLatin1(c));
                    fixed.push_back(check.get());
                    list.push_back(std::move(check));
                }
                return list;
            },
            &mail);
    }
    void setStatuses(std::initializer_list<int> statuses)
    {
        int k = 0;
        for (int s : statuses)
            fixed[size_t(k++)]->setStatus(s);
    }

    tq::ScopedVirtualLoop loop{QDateTime(QDate(2026, 6, 1), QTime(11, 58), Qt::LocalTime)};
    FakeMail mail;
    std::vector<FixedCheck *> fixed;
};

TEST_F(VigilonTest, AggregationTable)
{
    auto v = make();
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
        for (const char *n : {"smart", "ioerror", "raid", "diskspace"})
            setDefaultInt(QString::fromLatin1(n) + QStringLiteral("_notification_icon"), 1);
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
    EXPECT_TRUE(v->isLaunchConfigured());
    EXPECT_FALSE(v->isLaunchConfigurationValid());
    EXPECT_EQ(v->launchDescription(), QStringLiteral("'app'"));
    v->checkPerformed();
    EXPECT_EQ(v->state(), 2);
    EXPECT_EQ(v->tooltip(), QStringLiteral("Configuration problem warning: e-mail configuration no longer valid.\n\n"));

    mail.configured = true;
    v->checkPerformed();
    EXPECT_EQ(v->tooltip(), QStringLiteral("Configuration problem warning: target for launch notification no longer available.\n\n"));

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
    EXPECT_EQ(v->statusEmailTimer()->date(), QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::LocalTime));
    loop->advance(90); // 11:59:30
    v->changeStatusmailTime();
    EXPECT_EQ(v->statusEmailTimer()->date(), QDateTime(QDate(2026, 6, 2), QTime(12, 0), Qt::LocalTime));
    loop->advance(86429);
    EXPECT_EQ(mail.statusMails, 0);
    loop->advance(1);
    EXPECT_EQ(mail.statusMails, 1);
}

TEST_F(VigilonTest, PeriodicEmailCheckRunsTenSecondsAfterStartWhenOverdue)
{
    setDefaultInt(QStringLiteral("smart_enabled"), 1);
    setDefaultInt(QStringLiteral("smart_notification_email"), 1);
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
    EXPECT_FALSE(v->nextEmailCheck().isValid());
}

} // namespace
