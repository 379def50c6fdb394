/*
 * Builds the monitor's checks one by one and hands the caller sole ownership of them; the push
 * order is the order callers see.
 */
#include "app/vigilon/Monitor.h"

#include "checks/DiskSpaceCheck.h"
#include "checks/IOErrorCheck.h"
#include "checks/RAIDCheck.h"
#include "checks/SMARTCheck.h"

std::vector<std::unique_ptr<Check>> makeMonitorChecks()
{
    std::vector<std::unique_ptr<Check>> checks;
    checks.push_back(makeCheck<SMARTCheck>());
    checks.push_back(makeCheck<IOErrorCheck>());
    checks.push_back(makeCheck<RAIDCheck>());
    checks.push_back(makeCheck<DiskSpaceCheck>());
    return checks;
}
