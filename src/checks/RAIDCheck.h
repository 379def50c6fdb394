// The R.A.I.D. check: the software RAID sets as the disk utility lists them (on Linux the md
// arrays of /proc/mdstat, read in the same listing form). The listing runs in background work
// and the result comes back to the main thread after check() has returned.
#pragma once

#include "core/Check.h"
#include "core/CheckRegistry.h"

class RAIDCheck : public Check {
    Q_OBJECT
    Q_PROPERTY(bool noRAIDSetsConnected READ noRAIDSetsConnected NOTIFY noRAIDSetsConnectedChanged)
public:
    explicit RAIDCheck(QObject *parent = nullptr) : Check(QStringLiteral("RAIDCheck"), parent) {}
    static CheckDescription describe();

    void check(const CheckTrigger &trigger) override;

    // True after a successful run that found no set; a failed run leaves it as it was.
    bool noRAIDSetsConnected() const { return noRAIDSetsConnected_; }

    // The listing program's limit.
    static constexpr double kTimeLimitSeconds = 30;

signals:
    void noRAIDSetsConnectedChanged();

private:
    struct Outcome;
    void applyResult(const Outcome &outcome);
    void applyFailure(const Outcome &outcome);
    void publishSets(const Outcome &outcome);

    bool noRAIDSetsConnected_ = false;
};
