// Announcing the problems of a check run: the "problems" list of the daily report, and the four
// channels "alert", "onscreen", "email" and "launch", each with its switch per check and its
// repeat policy.
#pragma once

#include "core/Check.h"

#include <QUrl>

// Where announcements go. The application installs the real ones; tests install doubles.
class NotificationChannels {
public:
    virtual ~NotificationChannels() = default;
    // An alert panel with the title, the text and the button "OK", and a second button when the
    // problem offers an action; does not wait for it.
    virtual void showAlert(const QString &title, const QString &message, const ProblemAction &action = {}) = 0;
    // An on-screen (desktop) notification; a click on it reaches check.userNotificationActivated().
    // False when no notification service could take it.
    virtual bool postOnscreen(Check &check, const QString &title, const QString &message) = 0;
    // Sends one e-mail with the configured method; true when it was sent.
    virtual bool sendMail(const QString &subject, const QString &body, double timeout, bool retry) = 0;
    // Starts the application the URL names; true on success.
    virtual bool launch(const QUrl &application) = 0;
};

// Logs what it would announce; e-mail and launch report failure (nothing is recorded for them).
class LoggingNotificationChannels : public NotificationChannels {
public:
    void showAlert(const QString &title, const QString &message, const ProblemAction &action = {}) override;
    bool postOnscreen(Check &check, const QString &title, const QString &message) override;
    bool sendMail(const QString &subject, const QString &body, double timeout, bool retry) override;
    bool launch(const QUrl &application) override;
};

// The channel names in the order they are tried.
const QStringList &notificationChannelNames();

// Whether a channel with the repeat policy may announce now, given its last announcement for
// the check and the check's status before this run.
bool repeatPolicyAllows(qint64 policy, const QDateTime &lastAnnouncement, const QDateTime &now, int lastStatus);

// The dispatch of one problem record of a finished run.
void dispatchProblemNotifications(Check &check, const ProblemRecord &problem, NotificationChannels &channels);

// The check delegate of a running monitor: the tooltip and history hooks, and the dispatch.
class ProblemDispatcher : public CheckDelegate {
public:
    explicit ProblemDispatcher(NotificationChannels &channels) : channels_(channels) {}
    void dispatchProblem(Check &check, const ProblemRecord &problem) override
    {
        dispatchProblemNotifications(check, problem, channels_);
    }
    std::function<void()> onUpdateTooltip;
    std::function<void()> onSaveHistory;
    void updateTooltip() override
    {
        if (onUpdateTooltip)
            onUpdateTooltip();
    }
    void saveHistory() override
    {
        if (onSaveHistory)
            onSaveHistory();
    }

private:
    NotificationChannels &channels_;
};
