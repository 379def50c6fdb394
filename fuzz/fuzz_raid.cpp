// The RAID listing and /proc/mdstat on any bytes. Whatever mdstat gives, its rendering is a
// listing the check accepts, with one set per array (containers aside), under the array's
// name, degraded or offline exactly as the array's status says.
#include "checks/parsers/Mdstat.h"
#include "checks/parsers/RaidListingParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool warnOnlyForDegraded : {false, true}) {
        const parsers::RaidListingReading reading = parsers::parseRaidListing(bytes, warnOnlyForDegraded);
        if (reading.problems.size() > reading.sets.size() || reading.degradedCount > reading.setCount()
            || reading.offlineCount > reading.setCount())
            __builtin_trap();
    }

    const QString text = QString::fromUtf8(bytes);
    parsers::looksLikeMdstat(text);
    const QList<parsers::MdArray> arrays = parsers::parseMdstat(text);
    const QString listing = parsers::renderRaidListing(arrays);
    const parsers::RaidListingReading reading = parsers::parseRaidListing(listing.toLatin1(), false);
    if (!reading.usable)
        __builtin_trap();
    qsizetype set = 0;
    for (const parsers::MdArray &array : arrays) {
        if (array.isContainer())
            continue;
        if (set >= reading.sets.size())
            __builtin_trap();
        QString name = array.name;
        for (QChar &c : name)
            if (c.unicode() >= 0x80)
                c = u'?';
        const QString status = array.listingStatus();
        const parsers::RaidSetStatus &read = reading.sets[set++];
        if (read.name != name || read.degraded != status.startsWith(u"Degraded") || read.offline != (status == u"Offline")
            || read.online != status.startsWith(u"Online"))
            __builtin_trap();
    }
    if (set != reading.sets.size())
        __builtin_trap();
    return 0;
}
