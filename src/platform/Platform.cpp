/*
 * Holds the chosen machine as one borrowed, atomic pointer for the whole process, which
 * setPlatform() and ScopedPlatform replace while other threads may read it.
 */
#include "platform/Platform.h"

#include "support/Log.h"

#include <atomic>

namespace tq {

static std::atomic<Platform *> g_platform{nullptr};

Platform &platform()
{
    Platform *machine = g_platform.load();
    if (!machine)
        fatal("No machine was chosen: main must call tq::setPlatform before the logic runs.");
    return *machine;
}

void setPlatform(Platform *machine)
{
    g_platform.store(machine);
}

bool hasPlatform()
{
    return g_platform.load() != nullptr;
}

// Nested scopes must end in reverse order, as each restores what it replaced.
ScopedPlatform::ScopedPlatform(Platform &machine) : previous_(g_platform.exchange(&machine)) {}

ScopedPlatform::~ScopedPlatform()
{
    g_platform.store(previous_);
}

} // namespace tq
