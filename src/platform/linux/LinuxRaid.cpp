#include "platform/linux/LinuxRaid.h"

namespace tq::lnx {

RaidListingResult LinuxRaid::listRAID(double limitSeconds)
{
    Q_UNUSED(limitSeconds); // reading a proc file does not hang
    RaidListingResult result;
    const QString path = QStringLiteral("/proc/mdstat");
    if (const auto text = root_.readFile(path))
        result.output = *text;
    else if (!root_.exists(path))
        // The md driver is not loaded, so there is no md array: what the kernel shows then.
        result.output = QByteArrayLiteral("Personalities : \nunused devices: <none>\n");
    return result;
}

} // namespace tq::lnx
