/*
 * Turns the drive tool's printed answers about self-tests into enums, small structs and texts by
 * looking for known phrases; nothing here runs the tool or keeps results between calls. One pair
 * of functions judges the answer to starting a test. The others read the log and the capabilities,
 * each on its own, and selfTestState joins both into one poll result, which progressText puts into
 * words. Log entries are judged in selfTestEntryVerdict, so the newest outcome and the count of
 * failures follow the same rule.
 */
#include "checks/parsers/SelfTest.h"

#include "checks/parsers/ParseText.h"
#include "support/Format.h"

#include <QRegularExpression>

namespace parsers {

namespace {

// The tool's answers for a drive whose self-test it cannot reach (compared without case).
const char16_t *const kCannotTest[] = {
    u"Unable to detect device type", // virtio, and other devices without S.M.A.R.T. pass-through
    u"Unknown USB bridge",
    u"specify device type with the -d option",
    u"Read Device Identity failed",          // a USB bridge that passes no ATA command through
    u"Read NVMe Identify Controller failed", // a USB bridge that passes no NVMe command through
    u"lacks SMART capability",               // a RAID controller's virtual disk
    u"Device does not support Self Test",
};

// Takes a single line or a whole output alike, as it only asks whether a marker occurs somewhere
// in the text.
bool cannotTestLine(QStringView line)
{
    for (const char16_t *marker : kCannotTest)
        if (line.contains(QStringView(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// The order decides when an output holds several phrases: a started test wins over both refusals,
// and NotSupported wins over CannotTest. The first two steps compare case, cannotTestLine does
// not.
SelfTestStart parseSelfTestStart(QStringView output)
{
    if (output.contains(u"Testing has begun") || output.contains(u"Self-test has begun") || output.contains(u"Self Test has begun"))
        return SelfTestStart::Started;
    if (output.contains(u"Operation not supported by device") || output.contains(u"NVMe device successfully opened"))
        return SelfTestStart::NotSupported;
    if (cannotTestLine(output))
        return SelfTestStart::CannotTest;
    return SelfTestStart::Unexpected;
}

// Uses the same markers as CannotTest, but line by line, so that the result is just the first line
// that matched, trimmed; a null string when none does.
QString selfTestCannotTestReason(QStringView output)
{
    for (const QStringView line : outputLines(output))
        if (cannotTestLine(line))
            return line.trimmed().toString();
    return QString();
}

std::optional<float> SelfTestLog::pollHistoryValue() const
{
    if (!verdict)
        return std::nullopt;
    switch (*verdict) {
    case SelfTestVerdict::Passed:
        return 1.0f;
    case SelfTestVerdict::Failed:
        return 0.0f;
    // Other leaves the switch and gets -1, which keeps an aborted or running test apart from a
    // failed one at 0.
    case SelfTestVerdict::Other:
        break;
    }
    return -1.0f;
}

SelfTestVerdict selfTestEntryVerdict(QStringView entry)
{
    if (entry.contains(u"Completed without error"))
        return SelfTestVerdict::Passed;
    // The colon matters: "Completed: read failure" is a failure, while "Completed" without it is
    // left for the pattern further down.
    static const char16_t *const failed[] = {u"Fatal", u"Completed:", u"Completed, segment failed", u"Failed in first segment",
                                             u"Failed in second segment", u"Failed in segment", u"Unknown error, incomplete"};
    for (const char16_t *word : failed)
        if (entry.contains(QStringView(word)))
            return SelfTestVerdict::Failed;
    // The bare "Completed" of SCSI logs and of smartctl 5.0: the status column ends there.
    static const QRegularExpression bare(QStringLiteral("\\bCompleted(\\s{2,}|\\s*$)"));
    // Two blanks or the end of the line must follow the word, so a status that goes on after one
    // blank is not taken for a pass.
    if (bare.match(entry).hasMatch())
        return SelfTestVerdict::Passed;
    return SelfTestVerdict::Other;
}

// For a log with "# 1 ... Completed: read failure" and "# 2 ... Completed without error",
// firstEntry is the "# 1" line, the verdict is Failed and failedEntries is 1.
SelfTestLog parseSelfTestLog(QStringView output)
{
    SelfTestLog log;
    log.logNotSupported = output.contains(u"Log not supported");
    static const QRegularExpression nvmeEntry(QStringLiteral("^\\s*\\d+\\s+\\S"));
    static const QRegularExpression nvmeNewest(QStringLiteral("^\\s*0\\s+\\S"));
    static const QRegularExpression ataEntry(QStringLiteral("^#\\s*\\d+\\s"));
    static const QRegularExpression percent(QStringLiteral("\\((\\d+)% completed\\)"));
    bool nvmeTable = false; // after the header of an NVMe log, whose entries count from 0
    int failed = 0;
    bool anyLog = false;
    for (const QStringView line : outputLines(output)) {
        // An idle NVMe drive prints "No self-test in progress", which holds "in progress" too and
        // has to be ruled out.
        if (line.startsWith(u"Self-test status:") && line.contains(u"in progress") && !line.contains(u"No self-test")) {
            log.testInProgress = true;
            if (const QRegularExpressionMatch m = percent.match(line); m.hasMatch())
                log.percentCompleted = m.captured(1).toInt();
        }
        if (line.contains(u"No self-tests have been logged", Qt::CaseInsensitive) || line.contains(u"No Self-tests Logged"))
            anyLog = true;
        if (line.startsWith(u"Num ") && line.contains(u"Power_on_Hours")) {
            nvmeTable = true;
            anyLog = true;
            continue;
        }
        // Past the table, a line that starts with a number is no entry any more; without this
        // reset it could be counted as one.
        if (nvmeTable && line.trimmed().isEmpty())
            nvmeTable = false; // the end of the NVMe table
        const bool entry = ataEntry.match(line).hasMatch() || (nvmeTable && nvmeEntry.match(line).hasMatch());
        if (!entry)
            continue;
        anyLog = true;
        const SelfTestVerdict verdict = selfTestEntryVerdict(line);
        if (verdict == SelfTestVerdict::Failed)
            ++failed;
        // Failures are counted above this point for older entries too, but only the newest entry
        // sets the verdict, and once set, a later "# 1" cannot replace it.
        if (log.verdict || !(line.startsWith(u"# 1 ") || (nvmeTable && nvmeNewest.match(line).hasMatch())))
            continue;
        log.firstEntry = line.toString();
        if (line.contains(u"Self test in progress"))
            log.testInProgress = true;
        log.verdict = verdict;
    }
    // Zero failures and no log at all must stay apart, so the count is set only when an NVMe
    // header, an entry or a line telling of no tests was seen.
    if (anyLog)
        log.failedEntries = failed;
    return log;
}

SelfTestProgress parseSelfTestProgress(QStringView capabilities)
{
    static const QString remaining = QStringLiteral("% of test remaining.");
    SelfTestProgress progress;
    progress.inProgress = capabilities.contains(u"Self-test routine in progress");
    progress.aborted = capabilities.contains(u"The self-test routine was aborted by");
    for (const QStringView line : outputLines(capabilities)) {
        if (!line.contains(remaining))
            continue;
        QString text = line.trimmed().toString();
        // With the phrase cut out, "90% of test remaining." leaves "90" for integerValueInt.
        text.remove(remaining);
        progress.percentRemaining = integerValueInt(text);
        break;
    }
    return progress;
}


} // namespace parsers

namespace parsers {

SelfTestState selfTestState(QStringView selftestLog, QStringView capabilities)
{
    SelfTestState state;
    state.log = parseSelfTestLog(selftestLog);
    const SelfTestProgress progress = parseSelfTestProgress(capabilities);
    state.aborted = progress.aborted;
    // The capabilities win over the log. They tell what is left, so 90 remaining becomes 10 done,
    // held within 0 to 100; without a remaining line the percentage stays unset, even if the log
    // has one.
    if (progress.inProgress) {
        state.inProgress = true;
        if (progress.percentRemaining)
            state.percentDone = qBound(0, 100 - *progress.percentRemaining, 100);
    } else if (state.log.testInProgress) {
        state.inProgress = true;
        // The log already tells the share done, so it is taken without conversion.
        state.percentDone = state.log.percentCompleted;
    }
    return state;
}

QString SelfTestState::progressText() const
{
    // Asks whether a percentage is present, not for its value, so 0 is still shown. Running is
    // tested before aborted, as both flags can be set at once.
    if (inProgress && percentDone)
        return makeString("%@ %lli %@", tq::localized(QStringLiteral("Progress:")), qint64(*percentDone), QStringLiteral("%"));
    if (inProgress)
        return makeString("%@ %@", tq::localized(QStringLiteral("Progress:")), tq::localized(QStringLiteral("in progress")));
    if (aborted)
        return tq::localized(QStringLiteral("The test has been aborted"));
    return tq::localized(QStringLiteral("No test in progress"));
}

} // namespace parsers
