/*
 * Guards one process-wide board with a mutex; readers copy it, writers change it in place.
 */
#include "core/Readings.h"

namespace readings {

namespace {
std::mutex g_lock;
Board &board()
{
    static Board instance;
    return instance;
}
} // namespace

Board snapshot()
{
    std::lock_guard guard(g_lock);
    return board();
}

void update(const std::function<void(Board &)> &change)
{
    std::lock_guard guard(g_lock);
    // Runs under the non-recursive lock: the callback must not call these functions.
    change(board());
}

void reset()
{
    std::lock_guard guard(g_lock);
    board() = Board();
}

} // namespace readings
