#include "platform/linux/LinuxRaid.h"

namespace tq::lnx {

RaidListingResult LinuxRaid::listRAID(double limitSeconds)
{
    Q_UNUSED(limitSeconds); // reading a proc file does not hang
    RaidListingResult result;
    result.output = root_.readFile(QStringLiteral("/proc/mdstat")).value_or(QByteArray());
    return result;
}

} // namespace tq::lnx
