#include "app/vigilon/Monitor.h"

std::vector<std::unique_ptr<Check>> makeMonitorChecks()
{
    std::vector<std::unique_ptr<Check>> checks;
    return checks;
}
