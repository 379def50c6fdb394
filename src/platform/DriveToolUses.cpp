/*
 * Keeps the one table that ties each drive tool use to its argument list, and searches it both
 * ways: from a use to its arguments and from arguments back to the use.
 */
#include "platform/DriveToolUses.h"

const QList<DriveToolUseSpec> &driveToolUses()
{
    static const QList<DriveToolUseSpec> uses{
        {DriveToolUse::StartShortSelfTest, {QStringLiteral("-t"), QStringLiteral("short")}, true},
        {DriveToolUse::StartLongSelfTest, {QStringLiteral("-t"), QStringLiteral("long")}, true},
        {DriveToolUse::SelfTestLog, {QStringLiteral("-l"), QStringLiteral("selftest")}, false},
        {DriveToolUse::Capabilities, {QStringLiteral("-c")}, false},
        {DriveToolUse::AllInformation, {QStringLiteral("-a")}, false},
        {DriveToolUse::WatchReading, {QStringLiteral("-n"), QStringLiteral("standby"), QStringLiteral("-a")}, false},
    };
    return uses;
}

QStringList driveToolArguments(DriveToolUse use)
{
    for (const DriveToolUseSpec &spec : driveToolUses())
        if (spec.use == use)
            return spec.arguments;
    return {};
}

std::optional<DriveToolUse> driveToolUseOf(const QStringList &arguments)
{
    // The whole list must match in content and order: "-a" alone gives AllInformation, "-n standby
    // -a" gives WatchReading, and "-a -n standby" gives none.
    for (const DriveToolUseSpec &spec : driveToolUses())
        if (spec.arguments == arguments)
            return spec.use;
    return std::nullopt;
}
