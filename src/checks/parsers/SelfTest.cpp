#include "checks/parsers/SelfTest.h"

#include "checks/parsers/ParseText.h"
#include "support/Format.h"

namespace parsers {

SelfTestStart parseSelfTestStart(QStringView output)
{
    if (output.contains(u"Testing has begun"))
        return SelfTestStart::Started;
    if (output.contains(u"Operation not supported by device") || output.contains(u"NVMe device successfully opened"))
        return SelfTestStart::NotSupported;
    return SelfTestStart::Unexpected;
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
    case SelfTestVerdict::Other:
        break;
    }
    return -1.0f;
}

SelfTestLog parseSelfTestLog(QStringView output)
{
    SelfTestLog log;
    log.logNotSupported = output.contains(u"Log not supported");
    for (const QStringView line : outputLines(output)) {
        if (!line.startsWith(u"# 1"))
            continue;
        log.firstEntry = line.toString();
        if (line.contains(u"Completed without error"))
            log.verdict = SelfTestVerdict::Passed;
        else if (line.contains(u"Fatal") || line.contains(u"Completed:"))
            log.verdict = SelfTestVerdict::Failed;
        else
            log.verdict = SelfTestVerdict::Other;
        break;
    }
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
        text.remove(remaining);
        progress.percentRemaining = integerValueInt(text);
        break;
    }
    return progress;
}

QString SelfTestProgress::progressText() const
{
    if (inProgress)
        return makeString("%@ %lli %@", tq::localized(QStringLiteral("Progress:")), qint64(100) - percentRemaining.value_or(0),
                          QStringLiteral("%"));
    if (aborted)
        return tq::localized(QStringLiteral("The test has been aborted"));
    return tq::localized(QStringLiteral("No test in progress"));
}

} // namespace parsers
