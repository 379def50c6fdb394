/*
 * Queues machine events to the main thread and hands them to the handlers subscribed when they are
 * delivered, not when they are posted. Handlers sit in one map per instance, guarded by lock_ and
 * filtered by kind at delivery. A separate process-wide set, under its own lock, records which
 * instances exist.
 */
#include "platform/Events.h"

#include "support/Loop.h"

#include <atomic>
#include <set>
#include <vector>

namespace tq {

namespace {
// One counter serves all instances, so no token is issued twice. Tokens are drawn under lock_ and
// rise, which makes the map's key order the order of subscription.
std::atomic<Events::Token> g_nextToken{1};
std::mutex g_aliveLock;
// Callers hold g_aliveLock. Being local, the set is built on first use, even by an instance
// constructed during static initialization.
std::set<const Events *> &aliveEvents()
{
    static std::set<const Events *> events;
    return events;
}
} // namespace

Events::Events()
{
    std::lock_guard guard(g_aliveLock);
    aliveEvents().insert(this);
}

Events::~Events()
{
    std::lock_guard guard(g_aliveLock);
    aliveEvents().erase(this);
}

// The pointer is only compared, not followed, so it may point to a destroyed instance. A new
// instance at the same address also answers true.
bool Events::alive(const Events *events)
{
    std::lock_guard guard(g_aliveLock);
    return aliveEvents().count(events) > 0;
}

Events::Token Events::onVolumeMounted(std::function<void(const VolumeMountEvent &)> handler)
{
    std::lock_guard guard(lock_);
    const Token token = g_nextToken++;
    handlers_[token] = Handler{Kind::Mount, std::move(handler), {}};
    return token;
}

Events::Token Events::onWillSleep(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    const Token token = g_nextToken++;
    handlers_[token] = Handler{Kind::Sleep, {}, std::move(handler)};
    return token;
}

Events::Token Events::onDidWake(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    const Token token = g_nextToken++;
    handlers_[token] = Handler{Kind::Wake, {}, std::move(handler)};
    return token;
}

Events::Token Events::onDiskChanged(std::function<void(const DiskChange &)> handler)
{
    std::lock_guard guard(lock_);
    const Token token = g_nextToken++;
    handlers_[token] = Handler{Kind::Disk, {}, {}, std::move(handler)};
    return token;
}

void Events::postDiskChanged(const DiskChange &change)
{
    dispatch_async_main([this, change] {
        // Handlers are copied under the lock and run after it is released, since one that
        // subscribes or unsubscribes takes lock_ again. A handler removed by an earlier one in the
        // same round still runs once.
        std::vector<std::function<void(const DiskChange &)>> due;
        {
            std::lock_guard guard(lock_);
            for (const auto &[token, handler] : handlers_)
                if (handler.kind == Kind::Disk)
                    due.push_back(handler.disk);
        }
        for (const auto &handler : due)
            handler(change);
    });
}

void Events::unsubscribe(Token token)
{
    std::lock_guard guard(lock_);
    handlers_.erase(token);
}

void Events::postVolumeMounted(const VolumeMountEvent &event)
{
    dispatch_async_main([this, event] { deliver(Kind::Mount, event); });
}

void Events::postWillSleep()
{
    dispatch_async_main([this] { deliver(Kind::Sleep, {}); });
}

void Events::postDidWake()
{
    dispatch_async_main([this] { deliver(Kind::Wake, {}); });
}

void Events::deliver(Kind kind, const VolumeMountEvent &event)
{
    // Copies, so that a handler may subscribe or unsubscribe while the others run.
    std::vector<Handler> due;
    {
        std::lock_guard guard(lock_);
        for (const auto &[token, handler] : handlers_)
            if (handler.kind == kind)
                due.push_back(handler);
    }
    for (const Handler &handler : due) {
        // Disk handlers must not come here: their plain function is empty and calling it would
        // throw.
        if (kind == Kind::Mount)
            handler.mount(event);
        else
            handler.plain();
    }
}

} // namespace tq
