// Attribute thresholds: the user's ranges of acceptable S.M.A.R.T. attribute values, checked as
// each new value reaches the history store.
//
// A threshold record is a dictionary {"attribute": text, "lowerBound": number, "upperBound":
// number}. "attribute" is an entry name followed by " [scaled]" (normalised values, kind 5) or
// " [raw]" (raw values, kind 6); in the global list the disk's name in it reads "GLOBAL". The
// settings hold the lists "<disk name>__thresholds" (written by the threshold editor) and
// "GLOBAL__thresholds" (only ever read).
#pragma once

#include <QString>

// How a crossing reaches the user. The alert panel and the e-mail belong to later layers, which
// install their notifier at start-up; until then the crossing is logged.
class ThresholdNotifier {
public:
    virtual ~ThresholdNotifier() = default;
    // A modal panel with the title, the message and the single button "OK". Main thread.
    virtual void showAlert(const QString &title, const QString &message) = 0;
    // An e-mail, sent synchronously with a time limit in seconds and retries when asked.
    virtual void sendMail(const QString &subject, const QString &body, double timeoutSeconds, bool retry) = 0;
};

// Writes each crossing to the log at level Warning and nothing else.
class LoggingThresholdNotifier final : public ThresholdNotifier {
public:
    void showAlert(const QString &title, const QString &message) override;
    void sendMail(const QString &subject, const QString &body, double timeoutSeconds, bool retry) override;
};

// The notifier in use; nullptr restores the logging one. Not owned.
ThresholdNotifier &thresholdNotifier();
void setThresholdNotifier(ThresholdNotifier *notifier);

// Checks one new value (kind 5 or 6, entry name, value, disk name) against the disk's list and
// the global list; every applying record whose range the value leaves is announced through
// thresholdNotifier(), by e-mail when "thresholdNotificationType" is not 0, else by a panel.
// Returns the number of crossings announced. Main thread.
int evaluateThresholds(int kind, const QString &name, float value, const QString &diskname);
