/*
 * Runs a check on a schedule and publishes its outcome. setUp() restores the stored status and
 * starts the timer; the timer calls performCheck(), which clears the old problems and calls the
 * subclass's check(). The result then passes through checkPerformed(), which stores the status,
 * posts a notification and hands new problems to the delegate. Texts and problems are shared under
 * lock_, status values are atomics, and the run flags belong to the main thread. Signals and
 * delegate calls are made with lock_ released, because the getters take the same lock.
 */
#include "core/Check.h"

#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "support/DateFormat.h"
#include "support/Environment.h"
#include "support/Log.h"
#include "support/NotificationCenter.h"
#include "support/Settings.h"
#include "support/Task.h"

#include <QPointer>

namespace {

// A plain pointer without ownership: whoever sets it must keep the delegate alive until another or
// nullptr is set.
std::atomic<CheckDelegate *> g_delegate{nullptr};

} // namespace

void setCheckDelegate(CheckDelegate *delegate) { g_delegate.store(delegate); }
CheckDelegate *checkDelegate() { return g_delegate.load(); }

Check::Check(const QString &className, QObject *parent) : QObject(parent)
{
    // "SMARTCheck" becomes "smart", the prefix of settings keys such as "smart_enabled".
    defaultsName_ = QString(className).remove(QStringLiteral("Check")).toLower();
    if (const CheckDescription *description = checkDescriptionOfClass(className))
        printableName_ = QString::fromLatin1(description->printableName);
    lastcheckText_ = tq::localized(QStringLiteral("Check was not yet performed during this session."));
    statusText_ = tq::localized(QStringLiteral("Status: Check not yet performed"));
    statusImagePath_ = imagePath(QStringLiteral("info"));
    resultText_ = tq::localized(QStringLiteral("N/A"));
    tooltipText_ = makeLocalizedString("%@ check not yet performed", tq::localized(printableName_));
}

Check::~Check()
{
    // The timer's callback holds a bare this, so it must not fire once the object goes away.
    checkTimer_.invalidate();
}

void Check::setUp()
{
    // The restored status must be in place before the schedule is set up; a disabled check then
    // resets it to not performed.
    status_.store(int(defaultInt(key("_laststatus"))));
    emit statusChanged();
    checkEnabledChanged();
}

bool Check::enabled() const { return defaultInt(key("_enabled")) != 0; }

void Check::checkIntervalChanged()
{
    // A disabled check returns with its old timer untouched; checkEnabledChanged() is what stops
    // it.
    if (!enabled())
        return;
    const double seconds = intervalSeconds(key("_interval"), IntervalUnit::Minute);
    checkTimer_.invalidate();
    // The call is queued for 0.1 s later and the check may be destroyed by then; QPointer turns
    // null in that case and the run is dropped.
    QPointer<Check> self(this);
    dispatch_after_main([self] {
        if (self)
            self->performCheck(CheckTrigger());
    }, 0.1f);
    checkTimer_ = tq::Timer(seconds, seconds, [this] {
        performCheck(CheckTrigger{{QStringLiteral("timer"), true}});
    });
}

void Check::checkEnabledChanged()
{
    checkIntervalChanged();
    if (enabled())
        return;
    checkTimer_.invalidate();
    {
        // These texts are set directly because the standard text for kStatusNotPerformed would say
        // "not yet performed" instead of "disabled".
        std::lock_guard guard(lock_);
        statusImagePath_ = imagePath(QStringLiteral("info"));
        statusText_ = tq::localized(QStringLiteral("Status: Check disabled"));
        tooltipText_ = tq::localized(makeLocalizedString("%@ check disabled", tq::localized(printableName_)));
    }
    emit textsChanged();
    setStatus(kStatusNotPerformed);
    // Stored as well, so that the next setUp() does not bring back a result from before the check
    // was disabled.
    setDefaultInt(key("_laststatus"), kStatusNotPerformed);
    tq::NotificationCenter::defaultCenter().post(kCheckPerformedNotification);
}

void Check::performCheck(const CheckTrigger &trigger)
{
    if (tq::programsStopped())
        return; // the application stops: no new run
    if (testRunning_.load()) {
        tq_log_level(kLogError, "Error: last test %@ still running, skipping", printableName_);
        return;
    }
    testRunning_.store(true);
    runStarted_ = tq::mainLoop().secondsSinceStart();
    tq::disableSuddenTermination();
    // Keeps the status from before this run, so that it can be compared with the new one.
    lastStatus_.store(status_.load());
    {
        std::lock_guard guard(lock_);
        problems_.clear();
        announced_ = 0;
    }
    // Reset before check(), which may set it again through finishLater().
    finishLater_ = false;
    check(trigger);
    // testRunning_ and the hold on sudden termination stay in force after this return, until
    // endRunWithoutResult() releases both. The result must be delivered after check() has
    // returned, when runInProgress_ is set.
    if (finishLater_) {
        runInProgress_ = true; // checkPerformed() or endRunWithoutResult() ends it
        return;
    }
    // runInProgress_ is false on this path, so the endRunWithoutResult() inside does nothing and
    // the two lines below release the run exactly once.
    checkPerformed();
    tq::enableSuddenTermination();
    testRunning_.store(false);
}

void Check::endRunWithoutResult()
{
    // Makes a second call harmless: sudden termination is enabled once for each time it was
    // disabled.
    if (!runInProgress_)
        return;
    runInProgress_ = false;
    tq::enableSuddenTermination();
    testRunning_.store(false);
}

QDateTime Check::lastRunEnd() const
{
    std::lock_guard guard(lock_);
    return lastRunEnd_;
}

double Check::lastRunSeconds() const
{
    std::lock_guard guard(lock_);
    return lastRunSeconds_;
}

void Check::checkPerformed()
{
    // Negative means no start was ever marked, so there is no duration to record.
    if (runStarted_ >= 0) {
        const double seconds = tq::mainLoop().secondsSinceStart() - runStarted_;
        std::lock_guard guard(lock_);
        lastRunEnd_ = tq::tq_now();
        lastRunSeconds_ = qMax(0.0, seconds);
    }
    setDefaultInt(key("_laststatus"), status_.load());
    tq::NotificationCenter::defaultCenter().post(kCheckPerformedNotification);
    // Read once, so that the whole announcement goes to the same delegate even if another is set
    // meanwhile.
    CheckDelegate *delegate = checkDelegate();
    if (delegate) {
        delegate->updateTooltip();
        delegate->saveHistory();
    }
    QList<ProblemRecord> fresh;
    {
        std::lock_guard guard(lock_);
        // With 3 problems of which 2 were announced, mid(2) yields the third alone. Copying and
        // advancing the count under one lock keeps a problem added in between for the next call.
        fresh = problems_.mid(announced_);
        announced_ = problems_.size();
    }
    // Done without lock_: the delegate gets this check and may call problems(), which would
    // deadlock on the non-recursive mutex.
    for (const ProblemRecord &problem : std::as_const(fresh)) {
        if (delegate)
            delegate->dispatchProblem(*this, problem);
        else
            tq_log_level(kLogNotice, "%@ problem: %@ %@ %@", printableName_, problem.value(QStringLiteral("%D")),
                         problem.value(QStringLiteral("%C")), problem.value(QStringLiteral("%S")));
    }
    // Comes last, so a run that finishes later still refuses a new one while its problems are
    // being dispatched.
    endRunWithoutResult();
}

void Check::userNotificationActivated()
{
    tq::NotificationCenter::defaultCenter().post(kOpenMainWindowNotification);
}

ProblemAction Check::problemAction(const ProblemRecord &) { return {}; }

void Check::setStatus(int status)
{
    // exchange() returns the old value in one step, so setting the same status again emits
    // nothing.
    if (status_.exchange(status) != status)
        emit statusChanged();
}

QList<ProblemRecord> Check::problems() const
{
    std::lock_guard guard(lock_);
    return problems_;
}

void Check::setProblems(const QList<ProblemRecord> &problems)
{
    std::lock_guard guard(lock_);
    problems_ = problems;
    // The new list replaces the old one, so all of it counts as not yet announced.
    announced_ = 0;
}

void Check::addProblem(const ProblemRecord &problem)
{
    std::lock_guard guard(lock_);
    problems_.append(problem);
}

// The setter passes the member by reference without reading it; setText() does the reading and
// writing under lock_.
#define CHECK_TEXT_ACCESSORS(Getter, Setter, field)                                                                    \
    QString Check::Getter() const                                                                                      \
    {                                                                                                                  \
        std::lock_guard guard(lock_);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Check::Setter(const QString &v) { setText(field, v); }

CHECK_TEXT_ACCESSORS(statusImagePath, setStatusImagePath, statusImagePath_)
CHECK_TEXT_ACCESSORS(statusText, setStatusText, statusText_)
CHECK_TEXT_ACCESSORS(lastcheckText, setLastcheckText, lastcheckText_)
CHECK_TEXT_ACCESSORS(resultText, setResultText, resultText_)
CHECK_TEXT_ACCESSORS(detailText, setDetailText, detailText_)
CHECK_TEXT_ACCESSORS(tooltipText, setTooltipText, tooltipText_)
#undef CHECK_TEXT_ACCESSORS

void Check::setText(QString &field, const QString &value)
{
    {
        std::lock_guard guard(lock_);
        // An unchanged text returns without a signal, which spares listeners needless updates.
        if (field == value)
            return;
        field = value;
    }
    // Emitted after the guard's scope ends, since a directly connected slot will likely call a
    // getter that locks again.
    emit textsChanged();
}

void Check::setStatusWithImage(int status)
{
    // The status goes first, so a slot on statusChanged still sees the old image and text;
    // textsChanged follows for those that differ.
    setStatus(status);
    setStatusImagePath(imagePath(imageNameForStatus(status)));
    setStatusText(statusTextForStatus(status));
}

QString Check::imagePath(const QString &name)
{
    return tq::resourceDirectory() + QStringLiteral("/images/") + name + QStringLiteral(".png");
}

QString Check::imageNameForStatus(int status)
{
    switch (status) {
    case kStatusError: return QStringLiteral("error");
    case kStatusWarning: return QStringLiteral("warning");
    case kStatusOK: return QStringLiteral("ok");
    // Covers kStatusNotPerformed and also an unknown number restored from the settings.
    default: return QStringLiteral("info");
    }
}

QString Check::statusTextForStatus(int status)
{
    switch (status) {
    case kStatusError: return tq::localized(QStringLiteral("Status: Error!"));
    case kStatusWarning: return tq::localized(QStringLiteral("Status: Warning"));
    case kStatusOK: return tq::localized(QStringLiteral("Status: O.K."));
    default: return tq::localized(QStringLiteral("Status: Check not yet performed"));
    }
}

QString Check::formattedDate(const QDateTime &when)
{
    return tq::formatDate(when, tq::DateStyle::Medium, tq::DateStyle::Short);
}

QString Check::lastCheckTextNow()
{
    return makeLocalizedString("Last check was performed at %@.", formattedDate(tq::tq_now()));
}
