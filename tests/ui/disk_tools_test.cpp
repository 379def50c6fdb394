/*
 * Tests how a drive's self-test is started and followed, how exclusion and threshold lists are
 * edited and stored, and what the disk tools page answers to clicks. No drive is needed: a
 * scripted tool hands out canned outputs, which the follower turns into progress texts and
 * recorded results. In the follower tests background work runs at once, so the effect of a poll
 * can be read on the next line; the test of a hung tool uses a blocked report and the event loop
 * instead. The sheets and the page work on a settings store made anew for each test.
 */
#include "core/Defaults.h"
#include "support/Alert.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "ui/disktools/DiskToolsPage.h"
#include "ui/disktools/Editors.h"
#include "ui/disktools/SelfTestFollower.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>

namespace {

// The tool reports what remains, the follower shows what is done: 90% remaining is expected as
// "Progress: 10 %", and the 30% of the next text as "Progress: 70 %".
const char *kInProgress90 =
    "General SMART Values:\n"
    "Self-test execution status:      ( 249)\tSelf-test routine in progress...\n"
    "\t\t\t\t\t90% of test remaining.\n";
const char *kInProgress30 =
    "Self-test execution status:      ( 243)\tSelf-test routine in progress...\n"
    "\t\t\t\t\t30% of test remaining.\n";
const char *kDone = "Self-test execution status:      (   0)\tThe previous self-test routine completed\n";
const char *kAborted = "Self-test execution status:      (  16)\tThe self-test routine was aborted by\n\t\t\t\t\tthe host.\n";
// The log decides the outcome once the test has ended: this entry is recorded as 1, the read
// failure below as 0 and the aborted one as -1.
const char *kLogPassed =
    "Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error\n"
    "# 1  Short offline       Completed without error       00%      1234         -\n";
const char *kLogReadFailure = "# 1  Extended offline    Completed: read failure       90%      1234         12345\n";
const char *kLogAborted = "# 1  Short offline       Aborted by host               90%      1234         -\n";

// The drive tool as a script: each use of each disk answers its queued outputs in turn, the
// last one again when the queue is down to it.
struct ScriptedTool {
    // Keyed by disk and use together, so a test can queue capabilities for disk 2 and disk 5
    // without one using up the answers of the other.
    std::map<std::pair<int, DriveToolUse>, std::deque<QString>> answers;
    // Holds the calls in order, including those that fail to launch, because run() appends before
    // it looks at installed. Tests use it to show that no tool was started.
    QList<std::pair<int, DriveToolUse>> calls;
    void add(int disk, DriveToolUse use, std::initializer_list<const char *> outputs)
    {
        // Appends to what is already queued, so a second add() for the same disk and use is
        // answered after the first. To replace an answer, assign the queue itself.
        for (const char *o : outputs)
            answers[{disk, use}].push_back(QString::fromUtf8(o));
    }
    bool installed = true;
    tq::DriveToolRefusal refusal = tq::DriveToolRefusal::None; // the helper's refusal, with installed false
    DriveToolResult run(int disk, DriveToolUse use)
    {
        calls.append({disk, use});
        DriveToolResult r;
        r.launched = installed;
        if (!installed) {
            r.refusal = refusal;
            r.refusalDetail = QStringLiteral("not authorised for com.quorvex.Vigilon.start-self-test");
        }
        // A disk and use without a script gets an empty queue here, and the result is a launched
        // tool with empty output, not a failure.
        auto &q = answers[{disk, use}];
        if (!q.empty()) {
            r.output = q.front();
            // The last answer stays, so further polls see the final state again. With three
            // outputs queued, the size goes 3, 2, 1 and the third output is repeated from then on.
            if (q.size() > 1)
                q.pop_front();
        }
        return r;
    }
};

struct Recorded {
    QString name;
    float value;
};

// The hooks hold references to tool and recorded and the bare pointer scheduled, so all three must
// outlive the follower or page that gets the hooks. Without a pointer no scheduled test is
// reported.
SelfTestFollower::Hooks hooksFor(ScriptedTool &tool, QList<Recorded> &recorded, bool *scheduled = nullptr)
{
    SelfTestFollower::Hooks h;
    h.run = [&tool](int d, DriveToolUse u) { return tool.run(d, u); };
    // Calls done before returning, on the same thread. That is why the tests can check progress()
    // directly after poll() without running an event loop.
    h.background = [](std::function<QString()> work, std::function<void(QString)> done) { done(work()); };
    // The pointer is followed at the time of the call, so a test can change its bool after the
    // follower has been built.
    h.scheduledTestRunning = [scheduled] { return scheduled && *scheduled; };
    h.record = [&recorded](const QString &n, float v) { recorded.append({n, v}); };
    return h;
}

TEST(SelfTestFollower, PollSequences)
{
    struct Case {
        const char *what;
        bool longTest;
        const char *start;
        std::initializer_list<const char *> capabilities;
        const char *log;
        // Its length also sets the number of polls: the first case has three entries and is polled
        // three times, and the last entry is the text after the test has ended.
        QStringList progress; // after each poll
        const char *recordedName;
        float value;
        double interval;
    };
    const Case cases[] = {
        {"short test to the end", false, "Testing has begun.", {kInProgress90, kInProgress30, kDone}, kLogPassed,
         {"Progress: 10 %", "Progress: 70 %", "No test in progress"}, "Short self-test", 1.0f, 10},
        {"long test with a read failure", true, "Testing has begun.", {kInProgress90, kDone}, kLogReadFailure,
         {"Progress: 10 %", "No test in progress"}, "Long self-test", 0.0f, 360},
        {"aborted", false, "Testing has begun.", {kAborted}, kLogAborted, {"The test has been aborted"}, "Short self-test", -1.0f, 10},
    };
    for (const Case &c : cases) {
        ScriptedTool tool;
        QList<Recorded> recorded;
        // The start output is queued for the kind of test asked for and not for the other, so
        // starting the wrong kind would get an empty answer.
        tool.add(3, c.longTest ? DriveToolUse::StartLongSelfTest : DriveToolUse::StartShortSelfTest, {c.start});
        tool.add(3, DriveToolUse::Capabilities, c.capabilities);
        tool.add(3, DriveToolUse::SelfTestLog, {c.log});
        SelfTestFollower follower(hooksFor(tool, recorded));
        ASSERT_EQ(follower.start(3, c.longTest), SelfTestFollower::Start::Started) << c.what;
        EXPECT_TRUE(follower.isSelftestRunning()) << c.what;
        EXPECT_TRUE(follower.isFollowing()) << c.what;
        EXPECT_EQ(follower.pollInterval(), c.interval) << c.what;
        // Nothing has been polled yet, so there is no percentage to show. Starting sets the
        // waiting text, and the first poll replaces it.
        EXPECT_EQ(follower.progress(), QStringLiteral("Please wait…")) << c.what;
        for (const QString &expected : c.progress) {
            follower.poll();
            EXPECT_EQ(follower.progress(), expected) << c.what;
        }
        EXPECT_FALSE(follower.isSelftestRunning()) << c.what;
        EXPECT_FALSE(follower.isFollowing()) << c.what;
        EXPECT_EQ(follower.output(), QString::fromUtf8(c.log)) << c.what;
        // One result for the whole test, however many polls it took; a record per poll would add
        // false entries to the history.
        ASSERT_EQ(recorded.size(), 1) << c.what;
        EXPECT_EQ(recorded[0].name, QLatin1String(c.recordedName)) << c.what;
        EXPECT_EQ(recorded[0].value, c.value) << c.what;
    }
}

// An NVMe test as smartctl 7.4 and later show it: the log's "Self-test status" line is the
// progress (the capabilities say nothing of it), the newest entry " 0" the outcome.
TEST(SelfTestFollower, NvmeTestFollowedThroughItsLog)
{
    // EXPECT and not ASSERT, since ASSERT needs a function without a return value. A file that
    // cannot be opened fails the test and yields an empty array.
    auto corpus = [](const char *file) {
        QFile f(QStringLiteral(VIGILON_CORPUS "/") + QString::fromLatin1(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        return f.readAll();
    };
    const QByteArray running = corpus("nvme_a/pysmart_samsung_980pro_extended_test_in_progress_pre7.4.txt");
    const QByteArray done = corpus("nvme_a/pysmart_toshiba_kbg30zmv256g_smartctl7.4_selftest.txt");
    ScriptedTool tool;
    QList<Recorded> recorded;
    tool.add(1, DriveToolUse::StartLongSelfTest, {"Self-test has begun\nUse smartctl -X to abort test\n"});
    // Two polls, two logs: the first shows the test running, the second its outcome. The byte
    // arrays only have to live until add() returns, as it makes strings of them.
    tool.add(1, DriveToolUse::SelfTestLog, {running.constData(), done.constData()});
    tool.add(1, DriveToolUse::Capabilities, {"Optional Admin Commands (0x0017):   Security Format Frmw_DL Self_Test\n"});
    SelfTestFollower follower(hooksFor(tool, recorded));
    ASSERT_EQ(follower.start(1, true), SelfTestFollower::Start::Started);
    follower.poll();
    // The 28 can only come from the log, because the scripted capabilities line holds no
    // percentage.
    EXPECT_EQ(follower.progress(), QStringLiteral("Progress: 28 %"));
    EXPECT_TRUE(follower.isSelftestRunning());
    EXPECT_TRUE(recorded.isEmpty());
    follower.poll();
    EXPECT_EQ(follower.progress(), QStringLiteral("No test in progress"));
    EXPECT_FALSE(follower.isSelftestRunning());
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].value, 1.0f);
}

TEST(SelfTestFollower, NotSupportedScheduledRunningAndASecondDisk)
{
    ScriptedTool tool;
    QList<Recorded> recorded;
    bool scheduled = true;
    tool.add(1, DriveToolUse::StartShortSelfTest, {"SMART command failed: Operation not supported by device\n"});
    tool.add(2, DriveToolUse::StartShortSelfTest, {"Testing has begun."});
    tool.add(2, DriveToolUse::Capabilities, {kInProgress90});
    tool.add(5, DriveToolUse::Capabilities, {kInProgress30});
    SelfTestFollower follower(hooksFor(tool, recorded, &scheduled));
    // While a scheduled test runs, the start is refused before the tool is called, so the call
    // list is still empty.
    EXPECT_EQ(follower.start(2, false), SelfTestFollower::Start::Refused);
    EXPECT_TRUE(tool.calls.isEmpty());
    scheduled = false;

    follower.start(1, false);
    EXPECT_EQ(follower.output(), QStringLiteral("This disk does not support S.M.A.R.T."));
    EXPECT_FALSE(follower.isSelftestRunning());
    EXPECT_FALSE(follower.isFollowing());

    follower.start(2, false);
    follower.poll();
    EXPECT_EQ(follower.progress(), QStringLiteral("Progress: 10 %"));
    // A second disk while the first is followed: no tool starts a test, disk 5 is polled.
    const qsizetype before = tool.calls.size();
    // Asks for a long test, but as disk 2 is still being followed, the follower just turns to disk
    // 5. The request still shows in the poll interval, which is 360 below, the value for long
    // tests.
    follower.start(5, true);
    EXPECT_EQ(tool.calls.size(), before);
    EXPECT_EQ(follower.followedDisk(), 5);
    follower.poll();
    EXPECT_EQ(tool.calls.last().first, 5);
    EXPECT_EQ(follower.progress(), QStringLiteral("Progress: 70 %"));
    EXPECT_EQ(follower.pollInterval(), 360);
    // A log the drive does not keep: the capabilities are shown after it.
    tool.add(5, DriveToolUse::SelfTestLog, {"Log not supported\n"});
    // Replaces the queue because the last answer stays in it. With add() the queue would be 30%
    // remaining followed by done, and the next poll would still see a running test.
    tool.answers[{5, DriveToolUse::Capabilities}] = {QString::fromUtf8(kDone)};
    follower.poll();
    EXPECT_EQ(follower.output(), QStringLiteral("Log not supported\n") + QString::fromUtf8(kDone));
    // The test has ended, but the log tells no outcome, so nothing is recorded rather than a
    // guess.
    EXPECT_TRUE(recorded.isEmpty());

    // The drive tool goes missing: at the start, and while a test is followed.
    const QString missing = QStringLiteral("The drive tool (smartctl) could not be started.");
    tool.installed = false;
    follower.start(2, false);
    EXPECT_TRUE(follower.output().startsWith(missing)) << follower.output().toStdString();
    EXPECT_FALSE(follower.isFollowing());
    tool.installed = true;
    // Disk 2 can be started again without a new script, since its single start answer is still in
    // the queue.
    follower.start(2, false);
    ASSERT_TRUE(follower.isFollowing());
    tool.installed = false;
    // A tool that cannot be launched ends the following instead of being retried, and leaves no
    // result, as the outcome of the test is unknown.
    follower.poll();
    EXPECT_TRUE(follower.output().startsWith(missing));
    EXPECT_FALSE(follower.isFollowing());
    EXPECT_FALSE(follower.isSelftestRunning());
    EXPECT_TRUE(recorded.isEmpty());

    // The helper refuses (polkit's no): told as a refusal with how to grant it, not as a tool
    // that is missing.
    tool.refusal = tq::DriveToolRefusal::NotAuthorized;
    // installed is still false from above, which run() needs in order to pass the refusal on. The
    // result has not launched in either case; the refusal alone decides which message is shown.
    follower.start(2, false);
    EXPECT_TRUE(follower.output().startsWith(QStringLiteral("Refused: polkit does not allow"))) << follower.output().toStdString();
    EXPECT_TRUE(follower.output().contains(QStringLiteral("/etc/polkit-1/rules.d/")));
    EXPECT_FALSE(follower.output().contains(missing));
    EXPECT_FALSE(follower.isFollowing());
}

class EditorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath("prefs.plist")));
        registerDefaults();
    }
    void TearDown() override { tq::SettingsStore::resetShared(); }
};

TEST_F(EditorTest, ExclusionListsKeepDetachedDisksAndListEachNameOnce)
{
    // The attached disks come first, in their order, with the second Boot dropped. Data is
    // attached and excluded, so it is marked where it stands. Old USB is excluded but not attached
    // and goes to the end, which makes four entries: Boot, Data, Backup, Old USB.
    const auto entries = editors::exclusionEntries({"Boot", "Data", "Boot", "Backup"}, {"Old USB", "Data"});
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].name, QStringLiteral("Boot"));
    EXPECT_FALSE(entries[0].exclude);
    EXPECT_TRUE(entries[1].exclude); // Data
    EXPECT_EQ(entries[3].name, QStringLiteral("Old USB"));
    EXPECT_TRUE(entries[3].exclude);
    EXPECT_EQ(editors::excludedNames(entries), QStringList({"Data", "Old USB"}));

    // The sheet: clearing the detached disk's mark and storing drops it.
    setDefaultArray("smart_exclude_list", {QStringLiteral("Old USB")});
    ExclusionSheet sheet("smart_exclude_list", "Disks left out", {"Boot", "Data"});
    // Two attached disks and the stored Old USB, which is row 2 and starts out checked.
    ASSERT_EQ(sheet.list()->count(), 3);
    EXPECT_EQ(sheet.list()->item(2)->checkState(), Qt::Checked);
    sheet.list()->item(2)->setCheckState(Qt::Unchecked);
    sheet.list()->item(0)->setCheckState(Qt::Checked);
    sheet.done();
    // Storing writes the checked names and nothing else. Old USB is neither attached nor excluded
    // now, so a new sheet would have no reason to list it.
    EXPECT_EQ(defaultArray("smart_exclude_list"), QVariantList({QStringLiteral("Boot")}));
}

TEST_F(EditorTest, ThresholdsOfferedPrunedAddedAndEditedAsWholeNumbers)
{
    setDefaultArray("5_names", {QStringLiteral("Boot:Reallocated_Sector_Ct"), QStringLiteral("Data:Temperature_Celsius"),
                                QStringLiteral("Boot:Temperature_Celsius")});
    setDefaultArray("6_names", {QStringLiteral("Boot:Reallocated_Sector_Ct"), QStringLiteral("Percentage Used")});
    // Names with the prefix "Boot:" are taken, first those of 5_names marked [scaled], then those
    // of 6_names marked [raw]. Data:Temperature_Celsius belongs to another disk and is left out.
    const QStringList offered = editors::offeredAttributes("Boot");
    EXPECT_EQ(offered, QStringList({"Boot:Reallocated_Sector_Ct [scaled]", "Boot:Temperature_Celsius [scaled]",
                                    "Boot:Reallocated_Sector_Ct [raw]"}));
    // NVMe attributes carry no disk name: such a disk is offered nothing.
    EXPECT_TRUE(editors::offeredAttributes("Fast NVMe").isEmpty());

    setDefaultArray("Boot__thresholds",
                    {QVariantMap{{"attribute", "Boot:Spin_Retry_Count [raw]"}, {"lowerBound", 0}, {"upperBound", 1}},
                     QVariantMap{{"attribute", "Boot:Temperature_Celsius [scaled]"}, {"lowerBound", 10}, {"upperBound", 60}}});
    // Opening the sheet already prunes: Spin_Retry_Count is not among the offered attributes, so
    // its threshold goes and the one for Temperature_Celsius moves up to row 0.
    ThresholdSheet sheet("Boot", offered);
    ASSERT_EQ(sheet.table()->rowCount(), 1); // the stale one is gone, also from the settings
    EXPECT_EQ(defaultArray("Boot__thresholds").size(), 1);
    // Stores the new row at once, with the first offered attribute and the wide bounds -1 and
    // 999999, to be narrowed by editing.
    sheet.addThreshold();
    ASSERT_EQ(sheet.table()->rowCount(), 2);
    const QVariantMap added = defaultArray("Boot__thresholds").at(1).toMap();
    EXPECT_EQ(added.value("attribute").toString(), offered[0]);
    EXPECT_EQ(added.value("lowerBound").toLongLong(), -1);
    EXPECT_EQ(added.value("upperBound").toLongLong(), 999999);

    // Column 0 holds the attribute, column 1 the lowest value and column 2 the highest.
    auto *lower = qobject_cast<QLineEdit *>(sheet.table()->cellWidget(1, 1));
    ASSERT_NE(lower, nullptr);
    // Cut to a whole number and not rounded: 12.7 becomes 12, in the field as well as in the
    // settings.
    lower->setText("12.7");
    emit lower->editingFinished();
    EXPECT_EQ(defaultArray("Boot__thresholds").at(1).toMap().value("lowerBound").toLongLong(), 12);
    EXPECT_EQ(lower->text(), QStringLiteral("12"));
    // A bound that is no number, or a lowest value above the highest, is said under the table,
    // stays as typed and is not stored; a good pair clears the message.
    for (const char *typed : {"twelve", "1000000"}) {
        lower->setText(typed);
        emit lower->editingFinished();
        EXPECT_EQ(defaultArray("Boot__thresholds").at(1).toMap().value("lowerBound").toLongLong(), 12) << typed;
        EXPECT_EQ(lower->text(), QLatin1String(typed));
        EXPECT_FALSE(sheet.message()->isHidden()) << typed;
        EXPECT_FALSE(lower->accessibleDescription().isEmpty()) << typed;
    }
    auto *upper = qobject_cast<QLineEdit *>(sheet.table()->cellWidget(1, 2));
    // The field for the lowest value still shows the rejected 1000000. Raising the highest value
    // to 2000000 makes the pair valid, so both are stored together, although just one field was
    // edited.
    upper->setText("2000000");
    emit upper->editingFinished();
    EXPECT_TRUE(sheet.message()->isHidden()) << sheet.message()->text().toStdString();
    EXPECT_EQ(defaultArray("Boot__thresholds").at(1).toMap().value("lowerBound").toLongLong(), 1000000);
    EXPECT_EQ(defaultArray("Boot__thresholds").at(1).toMap().value("upperBound").toLongLong(), 2000000);
    auto *attribute = qobject_cast<QComboBox *>(sheet.table()->cellWidget(1, 0));
    attribute->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test sends it.
    emit attribute->activated(2);
    EXPECT_EQ(defaultArray("Boot__thresholds").at(1).toMap().value("attribute").toString(), offered[2]);
    // Removal works on the current row. Row 0 goes, and the row edited above moves up with its
    // attribute offered[2].
    sheet.table()->setCurrentCell(0, 1);
    sheet.removeThreshold();
    EXPECT_EQ(defaultArray("Boot__thresholds").size(), 1);
    EXPECT_EQ(defaultArray("Boot__thresholds").at(0).toMap().value("attribute").toString(), offered[2]);
}

class Presenter final : public tq::AlertPresenter {
public:
    QStringList messages;
    // Returns at once with an empty answer, so no dialog blocks the test. The title is kept where
    // a request has no message.
    tq::AlertAnswer runModal(const tq::AlertRequest &r) override
    {
        messages.append(r.message.isEmpty() ? r.title : r.message);
        return {};
    }
    void showNonModal(const tq::NonModalAlert &, std::function<void(bool)>) override {}
};

TEST_F(EditorTest, DiskToolsClicksOnTheNameOrADiskWithoutAttributes)
{
    Presenter presenter;
    tq::setAlertPresenter(&presenter);
    QStringList log;
    tq::setSystemLogSink([&log](tq::SystemLogType, const QString &m) { log.append(m); });
    ScriptedTool tool;
    QList<Recorded> recorded;
    DiskToolsPage page(nullptr, hooksFor(tool, recorded));
    page.table()->setRowCount(1);
    auto *item = new QTableWidgetItem("Fast NVMe");
    // The row is filled by hand, with the disk's data in the item of the name column: a number
    // under UserRole and the name under UserRole + 1.
    item->setData(Qt::UserRole, 1);
    item->setData(Qt::UserRole + 1, "Fast NVMe");
    page.table()->setItem(0, 0, item);
    // Column 0 is the name and has no tool behind it: the click is logged as a problem, and no
    // alert is shown.
    page.toolClicked(0, 0);
    EXPECT_TRUE(log.join('\n').contains("problem selftest"));
    EXPECT_TRUE(presenter.messages.isEmpty());
    page.toolClicked(0, 3);
    ASSERT_EQ(presenter.messages.size(), 1);
    EXPECT_TRUE(presenter.messages[0].startsWith("No S.M.A.R.T. attributes have been collected for this disk yet."));
    // Accepting grown values asks the monitor and says what happened.
    QStringList accepted;
    page.setAcceptBaseline([&accepted](const QString &device) {
        accepted.append(device);
        return true;
    });
    page.toolClicked(0, 4);
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_TRUE(presenter.messages.last().startsWith("The current values of Fast NVMe are its baseline now"));
    page.setAcceptBaseline([](const QString &) { return false; });
    page.toolClicked(0, 4);
    EXPECT_TRUE(presenter.messages.last().startsWith("Vigilon has not read Fast NVMe yet"));
    // A disk whose values did not grow is offered nothing to accept.
    page.setValuesGrew([](const QString &) { return false; });
    // The callback that returns false is still set, so asking the monitor would add a message. An
    // unchanged count shows that the click ended before that.
    const qsizetype said = presenter.messages.size();
    page.toolClicked(0, 4);
    EXPECT_EQ(presenter.messages.size(), said);
    EXPECT_EQ(accepted.size(), 1);
    setDefaultInt("smart_attribute_enabled", 0);
    // The disk still has no attributes, so the message about the setting shows that the setting is
    // looked at first.
    page.toolClicked(0, 3);
    EXPECT_TRUE(presenter.messages.last().startsWith("S.M.A.R.T. attribute checking must be enabled"));
    // The sink refers to the local log and the presenter is a local object, so both have to be
    // taken out before the test returns.
    tq::setSystemLogSink(nullptr);
    tq::setAlertPresenter(nullptr);
}

// A drive tool that does not answer: the sheet says so after a while and offers Cancel, which
// ends the wait; the answer that comes late is not shown over what the sheet says then.
TEST_F(EditorTest, HungDriveToolCanBeCancelled)
{
    DiskToolsPage page(nullptr, {});
    page.table()->setRowCount(1);
    auto *item = new QTableWidgetItem("Slow");
    item->setData(Qt::UserRole, 0);
    item->setData(Qt::UserRole + 1, "Slow");
    page.table()->setItem(0, 0, item);
    // Keeps the report blocked until the test releases it. The callback holds its own copies of
    // the future and the flag, so they stay valid however long it runs.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    page.setAttributeReport([released, answered](int, const QString &) {
        released.wait();
        answered->store(true);
        return QStringLiteral("late attributes");
    });
    page.setSlowAnswerAfter(50);
    page.toolClicked(0, 1);
    ASSERT_NE(page.sheet(), nullptr);
    EXPECT_EQ(page.sheet()->output(), QStringLiteral("Please wait…"));
    // isHidden() asks for the state of the button itself; isVisible() would also be false while a
    // parent is not shown.
    EXPECT_FALSE(page.sheet()->cancelButton()->isHidden());
    // Events have to be processed for the notice to appear. 400 rounds of 5 ms give it at least 2
    // s before the test fails instead of hanging.
    for (int i = 0; i < 400 && !page.sheet()->output().contains("has not answered"); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(page.sheet()->output().contains("has not answered")) << page.sheet()->output().toStdString();
    page.sheet()->cancelButton()->click();
    EXPECT_TRUE(page.sheet()->output().startsWith("Cancelled")) << page.sheet()->output().toStdString();
    EXPECT_TRUE(page.sheet()->cancelButton()->isHidden());
    release->set_value();
    for (int i = 0; i < 100 && !answered->load(); ++i)
        QThread::msleep(5);
    // The flag is set before the callback returns, so the late answer may still be on its way. 20
    // rounds of 5 ms let it arrive and show whether it overwrites the text.
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(page.sheet()->output().startsWith("Cancelled"));

    // An answer in time replaces the wait and takes the Cancel button away.
    page.setAttributeReport([](int, const QString &) { return QStringLiteral("attributes"); });
    page.toolClicked(0, 1);
    for (int i = 0; i < 400 && page.sheet()->output() != QStringLiteral("attributes"); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page.sheet()->output(), QStringLiteral("attributes"));
    EXPECT_TRUE(page.sheet()->cancelButton()->isHidden());
}

} // namespace
