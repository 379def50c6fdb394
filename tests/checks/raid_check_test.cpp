#include "CheckFixture.h"

#include "checks/RAIDCheck.h"
#include "history/CheckKinds.h"
#include "support/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray raidMachine(const QJsonObject &listing)
{
    return R"({"raid_listing": )" + QJsonDocument(listing).toJson(QJsonDocument::Compact) + "}";
}

// A listing in the disk utility's form: one set per (name, status).
QString listing(const QList<std::pair<QString, QString>> &sets)
{
    QString text = QStringLiteral("AppleRAID sets (%1 found)\n").arg(sets.size());
    for (const auto &[name, status] : sets)
        text += QStringLiteral("===============================================================================\n"
                               "Name:                 %1\n"
                               "Unique ID:            5A7E3A1C-0000-4000-8000-000000000001\n"
                               "Type:                 Mirror\n"
                               "Status:               %2\n"
                               "Size:                 500.1 GB (500107862016 Bytes)\n")
                    .arg(name, status);
    return text;
}

class RAIDCheckTest : public CheckFixture {
protected:
    void SetUp() override
    {
        CheckFixture::SetUp();
        token = tq::NotificationCenter::defaultCenter().addObserver(kCheckPerformedNotification, [this] { ++performed; });
    }
    void TearDown() override
    {
        tq::NotificationCenter::defaultCenter().removeObserver(token);
        CheckFixture::TearDown();
    }
    std::unique_ptr<RAIDCheck> runOnce(const QJsonObject &raid)
    {
        EXPECT_TRUE(useMachine(raidMachine(raid)));
        auto check = makeCheck<RAIDCheck>();
        history.clear();
        delegate.dispatched.clear();
        clearLog();
        performed = 0;
        check->performCheck({});
        EXPECT_EQ(performed, 0); // nothing before the listing has come back
        EXPECT_TRUE(check->testRunning());
        EXPECT_TRUE(delegate.dispatched.empty());
        EXPECT_TRUE(loop->settle(30));
        return check;
    }
    std::vector<float> counts() const
    {
        std::vector<float> values;
        for (const char *name : {"R.A.I.D. set count", "R.A.I.D. degraded count", "R.A.I.D. offline count", "R.A.I.D. status"})
            for (float v : historyValues(kCheckRAID, QString::fromLatin1(name)))
                values.push_back(v);
        return values;
    }

    quint64 token = 0;
    int performed = 0;
};

TEST_F(RAIDCheckTest, ResultsAndTooltipsOfSetStates)
{
    using Sets = QList<std::pair<QString, QString>>;
    struct Case {
        const char *what;
        Sets sets;
        bool warnOnlyForDegraded;
        int status;
        QStringList problems; // "%D|%S"
        const char *result;
        const char *tooltipEnd;
        std::vector<float> history; // sets, degraded, offline, status
        const char *logLine;
    };
    const QString online = QStringLiteral("Online"), degraded = QStringLiteral("Degraded"), offline = QStringLiteral("Offline");
    const Case cases[] = {
        {"one online set", Sets{{"Mirror", online}}, false, kStatusOK, {}, "R.A.I.D. check did not find any problems on all 1 checked set(s).",
         "): O.K.: all 1 RAID sets ONLINE", {1, 0, 0, 1}, "R.A.I.D. check: O.K. - All 1 set(s) online."},
        {"one degraded set", Sets{{"Mirror", degraded}}, false, kStatusError, {"Mirror|DEGRADED"},
         "R.A.I.D. check found 1 of 1 connected set(s) to be degraded!", "): ERROR: 1 of 1 RAID sets DEGRADED", {1, 1, 0, 0},
         "R.A.I.D. check: ERROR! 1 set(s) degraded and 0 set(s) offline: Status: "},
        {"one offline set", Sets{{"Mirror", offline}}, false, kStatusError, {"Mirror|OFFLINE"},
         "R.A.I.D. check found 1 of 1 connected set(s) to be offline!", "): ERROR: 1 of 1 RAID sets OFFLINE", {1, 0, 1, 0}, nullptr},
        {"one offline set, warning only for degraded sets", Sets{{"Mirror", offline}}, true, kStatusOK, {},
         "R.A.I.D. check did not find any problems on all 1 checked set(s).", "): ERROR: 1 of 1 RAID sets OFFLINE", {1, 0, 1, 1},
         "R.A.I.D. check: O.K. - 1 set(s) online and 1 set(s) offline."},
        {"a rebuilding set", Sets{{"Mirror", QStringLiteral("Rebuilding 12%")}}, false, kStatusError, {"Mirror|OFFLINE"},
         "R.A.I.D. check found 0 of 1 connected set(s) to be degraded!", "): O.K.: all 1 RAID sets ONLINE", {1, 0, 0, 0}, nullptr},
        {"degraded and offline", Sets{{"A", degraded}, {"B", offline}}, false, kStatusError, {"A|DEGRADED", "B|OFFLINE"},
         "R.A.I.D. check found 2 of 2 connected set(s) to be degraded or offline!", "): ERROR: 1 RAID sets OFFLINE and 1 RAID sets DEGRADED",
         {2, 1, 1, 0}, "R.A.I.D. check: ERROR! 1 set(s) degraded and 1 set(s) offline"},
        {"degraded and offline, warning only for degraded sets", Sets{{"A", degraded}, {"B", offline}}, true, kStatusError, {"A|DEGRADED"},
         "R.A.I.D. check found 1 of 2 connected set(s) to be degraded!", "): ERROR: 1 RAID sets OFFLINE and 1 RAID sets DEGRADED",
         {2, 1, 1, 0}, "R.A.I.D. check: ERROR! 1 set(s) degraded and 1 set(s) offline"},
        {"no sets", Sets{}, false, kStatusOK, {}, "R.A.I.D. check did not find any problems on all 0 checked set(s).", "): no RAID sets found",
         {0, 0, 0, 1}, "R.A.I.D. check: O.K. - All 0 set(s) online."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setDefaultInt(QStringLiteral("raid_warnforstatus"), c.warnOnlyForDegraded ? 1 : 0);
        const QString output = listing(c.sets);
        auto check = runOnce({{"output", output}});
        EXPECT_EQ(check->status(), c.status);
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        EXPECT_TRUE(check->tooltipText().endsWith(QLatin1String(c.tooltipEnd))) << check->tooltipText().toStdString();
        EXPECT_EQ(counts(), c.history);
        EXPECT_EQ(check->noRAIDSetsConnected(), c.sets.isEmpty());
        QStringList problems;
        for (const ProblemRecord &p : delegate.dispatched) {
            // The name is the "Name:" line from its eighth character on, blanks included.
            problems.append(p.value(QStringLiteral("%D")).toString().trimmed() + u'|' + p.value(QStringLiteral("%S")).toString());
            EXPECT_EQ(p.value(QStringLiteral("%C")).toString(), QStringLiteral("R.A.I.D."));
            EXPECT_EQ(p.value(QStringLiteral("%F")).toString(), output);
        }
        EXPECT_EQ(problems, c.problems);
        EXPECT_EQ(performed, 1);
        const bool errorLine = !logged(QStringLiteral("R.A.I.D. check: ERROR!")).empty();
        EXPECT_EQ(errorLine, c.logLine && QByteArray(c.logLine).contains("ERROR!"));
        if (c.logLine) {
            EXPECT_EQ(logged(QLatin1String(c.logLine)).size(), 1u);
        }
    }
}

TEST_F(RAIDCheckTest, StatusLineBeforeAnyNameBelongsToASetWithoutName)
{
    auto check = runOnce({{"output", "Status: Degraded\nName:   Late\nStatus: Offline\nName:\nStatus: Offline\n"}});
    QStringList names;
    for (const ProblemRecord &p : delegate.dispatched)
        names.append(p.value(QStringLiteral("%D")).toString());
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral(" Late"), QString()}));
    EXPECT_EQ(check->detailText(), QStringLiteral("Status: Degraded\nStatus: Offline\nStatus: Offline\n"));
}

TEST_F(RAIDCheckTest, MdstatIsReadAsAListing)
{
    auto check = runOnce({{"output", "Personalities : [raid1]\n"
                                     "md0 : active raid1 sdb1[1] sda1[0](F)\n"
                                     "      976630464 blocks super 1.2 [2/1] [_U]\n"
                                     "\n"
                                     "unused devices: <none>\n"}});
    EXPECT_EQ(check->status(), kStatusError);
    EXPECT_EQ(dispatchedProblems().size(), 1);
    EXPECT_TRUE(dispatchedProblems().first().startsWith(QStringLiteral("md0|R.A.I.D.|DEGRADED|")));
}

TEST_F(RAIDCheckTest, FailedListingsWarnAndRecordMinusOne)
{
    struct Case {
        const char *what;
        QJsonObject raid;
        const char *result;
        const char *detailStart;
    };
    const Case cases[] = {
        {"hanging tool", {{"output", "Name:  Mirror\n"}, {"timed_out", true}}, "R.A.I.D. check interrupted, 'diskutil' did hang.",
         "Error: 'diskutil' did not complete within 30 seconds - output so far: Name:  Mirror\n"},
        {"empty output", {{"output", ""}}, "R.A.I.D. check was not able to execute 'diskutil'.", "Error: "},
        {"not ASCII", {{"output", QStringLiteral("Name: caf\u00e9\nStatus: Online\n")}}, "R.A.I.D. check was not able to execute 'diskutil'.", "Error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setDefaultInt(QStringLiteral("raid_count"), 0);
        auto check = runOnce(c.raid);
        EXPECT_EQ(check->status(), kStatusWarning);
        EXPECT_EQ(check->statusText(), QStringLiteral("Status: Warning"));
        EXPECT_TRUE(check->statusImagePath().endsWith(QStringLiteral("/warning.png")));
        EXPECT_EQ(check->resultText(), QLatin1String(c.result));
        EXPECT_TRUE(check->detailText().startsWith(QLatin1String(c.detailStart))) << check->detailText().toStdString();
        EXPECT_EQ(counts(), std::vector<float>{-1});
        EXPECT_EQ(performed, 1);
        EXPECT_EQ(defaultInt(QStringLiteral("raid_count")), 1);
    }
}

TEST_F(RAIDCheckTest, ToolThatCannotStartOnlyAlerts)
{
    setDefaultInt(QStringLiteral("raid_count"), 0);
    auto check = runOnce({{"output", ""}, {"launch_fails", true}});
    EXPECT_EQ(performed, 0);
    EXPECT_FALSE(check->testRunning()) << "the run has ended, the next one may start";
    EXPECT_EQ(check->status(), kStatusNotPerformed);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(defaultInt(QStringLiteral("raid_count")), 0);
    EXPECT_FALSE(logged(QStringLiteral("posix_spawn")).empty());
}

// The listing runs in the background: a second run asked for meanwhile is refused, and the
// first one's result is announced once.
TEST_F(RAIDCheckTest, ASecondRunWaitsUntilTheFirstHasItsResult)
{
    ASSERT_TRUE(useMachine(raidMachine({{"output", listing({{"Data", "Online"}})}})));
    auto check = makeCheck<RAIDCheck>();
    EXPECT_TRUE(loop->settle(30));
    clearLog();
    performed = 0;
    check->performCheck({});
    check->performCheck({});
    EXPECT_EQ(logged(QStringLiteral("still running")).size(), 1u);
    EXPECT_TRUE(loop->settle(30));
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(check->testRunning());
    check->performCheck({});
    EXPECT_TRUE(loop->settle(30));
    EXPECT_EQ(performed, 2);
}

} // namespace
