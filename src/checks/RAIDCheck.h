// The R.A.I.D. check: the software RAID sets as the disk utility lists them (on Linux the md
// arrays of /proc/mdstat, read in the same listing form). The listing runs in background work
// and the result comes back to the main thread after check() has returned.
#pragma once

#include "core/Check.h"
#include "core/CheckRegistry.h"
#include "platform/Events.h"
#include "support/Loop.h"

class RAIDCheck : public Check {
    Q_OBJECT
    Q_PROPERTY(bool noRAIDSetsConnected READ noRAIDSetsConnected NOTIFY noRAIDSetsConnectedChanged)
public:
    explicit RAIDCheck(QObject *parent = nullptr);
    ~RAIDCheck() override;
    static CheckDescription describe();

    void check(const CheckTrigger &trigger) override;

    // True after a successful run that found no set; a failed run leaves it as it was.
    bool noRAIDSetsConnected() const { return noRAIDSetsConnected_; }

    // Makes the current error counters of the RAID devices on this disk (or with this identity)
    // their new baseline; false when none is kept.
    bool acceptBaseline(const QString &diskOrIdentity);
    ProblemAction problemAction(const ProblemRecord &problem) override;
    // The problem's key for the disk (or member identity) whose counters grew.
    static inline const QString kProblemDeviceKey = QStringLiteral("DEVICE");

    // The listing program's limit.
    static constexpr double kTimeLimitSeconds = 30;

signals:
    void noRAIDSetsConnectedChanged();

private:
    struct Outcome;
    struct DeviceWatch {
        QStringList growth; // one message per device whose counters grew in this run
        QStringList grown;  // the devices above their baseline
    };
    DeviceWatch watchDevices(const Outcome &outcome);
    void applyResult(const Outcome &outcome);
    void applyFailure(const Outcome &outcome);
    void publishSets(const Outcome &outcome);

    bool noRAIDSetsConnected_ = false;
    // A member disk vanished (smart_follow_devices): the sets are listed again shortly after.
    tq::Events *events_ = nullptr;
    tq::Events::Token diskToken_ = 0;
    tq::Timer memberGone_;
    QStringList toolNotes_; // logged already
};
