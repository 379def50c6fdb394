// The common base of the four checks: identity, status and texts, the problems of the latest
// run, the schedule from "<name>_enabled" and "<name>_interval", the guard against overlapping
// runs, and the bookkeeping after each run.
#pragma once

#include "support/Loop.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A problem found by a run: "%D" (disk, volume or set), "%C" (kind of problem), "%S" (short
// status), "%F" (full message). Absent keys read as empty.
using ProblemRecord = QVariantMap;
// The settings key of the message template of a problem whose text is not the check's own
// ("<check>_notification_text"), stored under this key in the record.
inline const QString kProblemTextKey = QStringLiteral("TEXT_KEY");
// What started a run: empty for the first run after scheduling; {"timer": true, "userInfo": …}
// for a timer's firing.
using CheckTrigger = QVariantMap;

// Something the user can do about a problem right from its alert, besides dismissing it: the
// button's title and what it does (run on the main thread).
struct ProblemAction {
    QString title;
    std::function<void()> run;
    explicit operator bool() const { return !title.isEmpty() && run != nullptr; }
};

enum CheckStatus : int {
    kStatusNotPerformed = 0, // also: disabled
    kStatusError = 1,
    kStatusWarning = 2,
    kStatusOK = 3,
};

class Check;

// What the rest of the application does after a run: the tooltip and status menu, the history
// store, and the notifications of each problem.
class CheckDelegate {
public:
    virtual ~CheckDelegate() = default;
    virtual void updateTooltip() {}
    virtual void saveHistory() {}
    virtual void dispatchProblem(Check &check, const ProblemRecord &problem) = 0;
};

// The delegate in use; nullptr: problems are only logged.
void setCheckDelegate(CheckDelegate *delegate);
CheckDelegate *checkDelegate();

class Check : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusImagePath READ statusImagePath NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    Q_PROPERTY(QString lastcheckText READ lastcheckText NOTIFY textsChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY textsChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY textsChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY textsChanged)

public:
    // className: the class name of a registered check ("SMARTCheck", ...).
    explicit Check(const QString &className, QObject *parent = nullptr);
    ~Check() override;

    // Restores the last status and schedules the check (or marks it disabled). Separate from
    // the constructor so that a subclass's schedule overrides take part.
    void setUp();

    QString checkDefaultsName() const { return defaultsName_; }
    QString checkPrintableName() const { return printableName_; }

    // One run: refused while the previous one is still in progress, else check().
    virtual void performCheck(const CheckTrigger &trigger);
    // The run contract: check() either has its result when it returns (performCheck then calls
    // checkPerformed()), or it calls finishLater() and hands its work to the background; then
    // the run is in progress until the check calls checkPerformed() with its result, or
    // endRunWithoutResult(), on the main thread. A run in progress refuses the next.
    virtual void check(const CheckTrigger &trigger) = 0;
    // Stores the status and announces the problems added since the last announcement; ends a
    // run that was to finish later.
    void checkPerformed();
    void checkEnabledChanged();
    virtual void checkIntervalChanged();
    // The user clicked an on-screen notification of this check.
    void userNotificationActivated();
    // What the alert of one of this check's problems offers besides "OK"; none by default.
    virtual ProblemAction problemAction(const ProblemRecord &problem);

    bool testRunning() const { return testRunning_.load(); }
    int status() const { return status_.load(); }
    void setStatus(int status);
    int lastStatus() const { return lastStatus_.load(); }
    void setLastStatus(int status) { lastStatus_.store(status); }
    double checkTime() const { return checkTime_.load(); }
    void setCheckTime(double t) { checkTime_.store(t); }

    // When the latest run ended (its latest result, for a check whose run ends in parts), and
    // how long it took from its start; invalid and negative before the first run.
    QDateTime lastRunEnd() const;
    double lastRunSeconds() const;

    QList<ProblemRecord> problems() const;
    void setProblems(const QList<ProblemRecord> &problems);
    void addProblem(const ProblemRecord &problem);

    QString statusImagePath() const;
    QString statusText() const;
    QString lastcheckText() const;
    QString resultText() const;
    QString detailText() const;
    QString tooltipText() const;
    void setStatusImagePath(const QString &v);
    void setStatusText(const QString &v);
    void setLastcheckText(const QString &v);
    void setResultText(const QString &v);
    void setDetailText(const QString &v);
    void setTooltipText(const QString &v);
    // Status code, image and status text of that code together.
    void setStatusWithImage(int status);

    bool hasTimer() const { return checkTimer_.isValid(); }
    const tq::Timer &checkTimer() const { return checkTimer_; }

    // The path of a status image resource: "info", "ok", "warning" or "error".
    static QString imagePath(const QString &name);
    static QString imageNameForStatus(int status);
    static QString statusTextForStatus(int status);
    // "Last check was performed at %@." with the current date and time.
    static QString lastCheckTextNow();
    // Medium date, short time in the user's locale.
    static QString formattedDate(const QDateTime &when);

    // Fills a message template: "%D", "%S", "%C", "%F" from the problem (none: empty, and "%F"
    // a lone line break), "%N", "%H", "%4", "%6", "%M" from the host; then every "%" left over
    // is removed.
    static QString performPlaceholdReplacements(const QString &text, const ProblemRecord *problem);

signals:
    void statusChanged();
    void textsChanged();

protected:
    // A subclass with a performCheck of its own marks the start of its run here.
    void markRunStarted() { runStarted_ = tq::mainLoop().secondsSinceStart(); }
    // Called in check(): the result comes later, see check().
    void finishLater() { finishLater_ = true; }
    // Ends a run that was to finish later without publishing anything.
    void endRunWithoutResult();
    QString key(const char *suffix) const { return defaultsName_ + QLatin1String(suffix); }
    bool enabled() const;

    tq::Timer checkTimer_;

private:
    void setText(QString &field, const QString &value);

    QString defaultsName_;
    QString printableName_;
    std::atomic<bool> testRunning_{false};
    std::atomic<int> status_{0};
    std::atomic<int> lastStatus_{0};
    std::atomic<double> checkTime_{0};
    double runStarted_ = -1; // main thread only
    bool finishLater_ = false;   // main thread only: check() asked for it in this run
    bool runInProgress_ = false; // main thread only: a run to be finished by checkPerformed()
    QDateTime lastRunEnd_;   // under lock_
    double lastRunSeconds_ = -1;

    mutable std::mutex lock_; // texts and problems
    QList<ProblemRecord> problems_;
    // How many of problems_ were announced already: runs of one check that overlap (the
    // S.M.A.R.T. boot-disk and other-disks runs) end with a checkPerformed() each, and each
    // announces only what was added since.
    qsizetype announced_ = 0;
    QString statusImagePath_;
    QString statusText_;
    QString lastcheckText_;
    QString resultText_;
    QString detailText_;
    QString tooltipText_;
};

// Constructs a check and schedules it.
template <typename T, typename... Args>
std::unique_ptr<T> makeCheck(Args &&...args)
{
    auto check = std::make_unique<T>(std::forward<Args>(args)...);
    check->setUp();
    return check;
}
