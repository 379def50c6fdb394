#include "core/ReportHostInformation.h"

#include "disks/ZuHostInformation.h"
#include "platform/Platform.h"
#include "support/Environment.h"

void installHostInformationForReports()
{
    // A report can be composed before the machine is chosen (an early uncaught exception):
    // then the facts read as not known rather than ending the process.
    tq::setHostInformation({
        [] { return tq::hasPlatform() ? ZuHostInformation::machineType() : QString(); },
        [] { return tq::hasPlatform() ? ZuHostInformation::isUserAdmin() : true; },
        [] { return tq::hasPlatform() ? ZuHostInformation::macAddress() : QString(); },
    });
}
