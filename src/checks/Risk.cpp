/*
 * Turns what is known of one disk into a failure-risk band with its reasons, and puts both into
 * words. inputsFrom() fills in what the drive reading says; the grown counters, kernel I/O errors
 * and RAID errors are not set there and have to be added before assess() if they are to count.
 * assess() sorts each sign into a high or an elevated list, and the band follows from which list
 * has entries. latest() computes nothing: it returns the band and reasons stored on the readings
 * board.
 */
#include "checks/Risk.h"

#include "checks/parsers/SelfTest.h"
#include "core/Readings.h"
#include "support/Format.h"

namespace risk {

namespace {

using namespace parsers::counter;

// The counters of the 2016 fleet study, and NVMe's own count of the same kind of damage.
const QStringList &predictingCounters()
{
    // The order here is the order of the counter reasons in assess(). A grown counter that is not
    // listed gives no growth reason.
    static const QStringList keys{kReallocated,  kReportedUncorrectable, kCommandTimeout, kCurrentPending, kOfflineUncorrectable,
                                  kMediaErrors,  kGrownDefects,          kScsiUncorrected};
    return keys;
}

} // namespace

Inputs inputsFrom(const parsers::DriveReading &drive, int smartStatus, std::optional<int> exitStatus)
{
    Inputs in;
    if (smartStatus == 1)
        in.driveFailing = true;
    else if (smartStatus == 3)
        in.driveFailing = false;
    // A failing verdict from either source wins: healthPassed false overrides status 3, but
    // healthPassed true does not clear status 1. "!in.driveFailing" asks whether no verdict is set
    // yet, not whether the verdict is false.
    if (drive.healthPassed == false)
        in.driveFailing = true;
    else if (drive.healthPassed == true && !in.driveFailing)
        in.driveFailing = false;
    // A status with an unusable bit is left out whole, so its other bits are not read as signs of
    // failure.
    if (exitStatus && (*exitStatus & parsers::kExitUnusableBits) == 0)
        in.exitStatus = exitStatus;
    in.counters = drive.counters;
    in.selftestVerdict = drive.selftestVerdict;
    if (drive.counters.contains(kCriticalWarning)) {
        // NVMe: "FAILED!", the summary status and exit bit 3 follow any warning bit; the bits
        // themselves are judged below.
        in.driveFailing = false;
        // Only bit 3 is cleared; bit 4 still counts. With warning 0x02 (temperature), status 1 and
        // exit status 0x08, the verdict becomes false and the status 0, so neither makes the band
        // high.
        if (in.exitStatus)
            *in.exitStatus &= ~0x08;
    }
    // A missing exit status does not block the rows; only an unusable one does. Pre-fail rows lead
    // to a high band, usage rows to an elevated one.
    if (!exitStatus || (*exitStatus & parsers::kExitUnusableBits) == 0)
        for (const parsers::AtaAttributeRow &row : drive.failingNow())
            (row.prefail ? in.prefailFailingNow : in.usageFailingNow).append(parsers::attributeText(row));
    return in;
}

Assessment assess(const Inputs &in)
{
    Assessment a;
    // I/O or RAID errors are enough for a band without any S.M.A.R.T. data: 3 kernel errors alone
    // give elevated. With nothing at all the band stays unknown.
    if (!in.hasData() && in.ioErrors == 0 && in.raidErrors == 0)
        return a;
    QStringList high, elevated;
    const int exit = in.exitStatus.value_or(0);

    if (in.driveFailing == true || (exit & parsers::kExitFailingBits))
        high.append(tq::translated("the drive reports itself as failing"));
    for (const QString &attribute : in.prefailFailingNow)
        high.append(makeLocalizedString("pre-fail attribute %@ at or below its threshold now", attribute));
    if (in.selftestVerdict == int(parsers::SelfTestVerdict::Failed))
        high.append(tq::translated("its newest self-test failed"));
    const qint64 warning = in.counters.value(kCriticalWarning, 0);
    if (warning & parsers::kNvmeHealthWarningBits)
        high.append(makeLocalizedString("NVMe critical warning %@", parsers::counterValueText(kCriticalWarning, warning & parsers::kNvmeHealthWarningBits)));
    // Warning bit 0x01 already says that the spare is low, so this reason is added only when the
    // bit is clear.
    if (in.counters.value(kSpareLow, 0) > 0 && !(warning & 0x01))
        high.append(parsers::counterText(kSpareLow));
    for (const QString &key : predictingCounters())
        if (in.grown.contains(key))
            high.append(makeLocalizedString("%@ grew since the baseline, now %@", parsers::counterText(key),
                                            parsers::counterValueText(key, in.counters.value(key))));

    // Counters that grew were listed as high above and are left out here, so none appears twice. A
    // count of 8 that has not grown is elevated only.
    for (const QString &key : predictingCounters())
        if (!in.grown.contains(key) && in.counters.value(key, 0) > 0)
            elevated.append(makeString("%@: %@", parsers::counterText(key), parsers::counterValueText(key, in.counters.value(key))));
    if (in.counters.value(kAtaErrors, 0) > 0)
        elevated.append(makeLocalizedString("%@ errors in the drive's error log", QString::number(in.counters.value(kAtaErrors))));
    if (in.ioErrors > 0)
        elevated.append(makeLocalizedString("%@ kernel I/O errors since Vigilon started", QString::number(in.ioErrors)));
    if (in.raidErrors > 0)
        elevated.append(makeLocalizedString("%@ errors counted by its RAID set", QString::number(in.raidErrors)));
    // The newest failure is already a high reason, so it must not count as an earlier one: with
    // the newest test failed, a count of 1 gives false and 2 gives true. Without the counter only
    // exit bit 7 is left, which cannot tell old from new, so it counts only if the newest test did
    // not fail.
    const bool earlierFailure = in.counters.contains(kSelftestErrors)
                                    ? in.counters.value(kSelftestErrors) > (in.selftestVerdict == int(parsers::SelfTestVerdict::Failed) ? 1 : 0)
                                    : (exit & 0x80) && in.selftestVerdict != int(parsers::SelfTestVerdict::Failed);
    if (earlierFailure)
        elevated.append(tq::translated("the self-test log records an earlier failed test"));
    for (const QString &attribute : in.usageFailingNow)
        elevated.append(makeLocalizedString("usage attribute %@ at or below its threshold now", attribute));
    if (in.counters.value(kWearLevel, 0) >= 2)
        elevated.append(tq::translated("percentage used 100 % or more (NVMe)"));

    a.reasons = high + elevated;
    // One high reason decides the band; elevated reasons never add up to high, however many there
    // are.
    a.band = !high.isEmpty() ? Band::High : !elevated.isEmpty() ? Band::Elevated : in.hasData() ? Band::Low : Band::Unknown;
    return a;
}

QString bandKey(Band band)
{
    // A number outside the enum, which the cast in latest() could bring in, also ends in
    // "unknown".
    switch (band) {
    case Band::Low: return QStringLiteral("low");
    case Band::Elevated: return QStringLiteral("elevated");
    case Band::High: return QStringLiteral("high");
    case Band::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QString bandWord(Band band)
{
    switch (band) {
    case Band::Low: return tq::translated("low");
    case Band::Elevated: return tq::translated("elevated");
    case Band::High: return tq::translated("high");
    case Band::Unknown: break;
    }
    return tq::translated("unknown");
}

QString bandExplanation(Band band)
{
    switch (band) {
    case Band::High:
        return tq::translated("The drive reports a failure, a self-test failed, or a failure-predicting counter is growing. In a 2007 "
                              "study of more than 100,000 drives, drives were 39 times as likely to fail within 60 days after their "
                              "first scan error. Back up this disk now and plan to replace it.");
    case Band::Elevated:
        return tq::translated("A failure-predicting counter is above zero, or the kernel logged I/O errors for this disk. In a 2016 "
                              "study of 67,814 drives, 76.7 per cent of the failed drives had one of the counters 5, 187, 188, 197 or "
                              "198 above zero, against 4.2 per cent of the working drives. Keep its backup current and watch it.");
    case Band::Low:
        return tq::translated("None of the failure-predicting signs is present. This does not rule out a failure: about a third of the "
                              "failed drives in a 2007 study gave no S.M.A.R.T. signal beforehand.");
    case Band::Unknown: break;
    }
    return tq::translated("No S.M.A.R.T. data could be read from this disk, so Vigilon cannot tell its failure risk.");
}

std::optional<Assessment> latest(const QString &device)
{
    const readings::Board board = readings::snapshot();
    if (!board.disks.contains(device))
        return std::nullopt;
    const readings::DiskFacts &disk = board.disks[device];
    // The board keeps the band as a number, so the values of Band must stay in step with what is
    // stored there.
    return Assessment{Band(disk.riskBand), disk.riskReasons};
}

QString summaryLine(const QString &disk, const Assessment &assessment)
{
    // Without reasons, as for a low or unknown band, the brackets are left out.
    if (assessment.reasons.isEmpty())
        return makeLocalizedString("%@: failure risk %@", disk, bandWord(assessment.band));
    return makeLocalizedString("%@: failure risk %@ (%@)", disk, bandWord(assessment.band), assessment.reasons.join(QStringLiteral("; ")));
}

} // namespace risk
