/*
 * Keeps one table of handlers keyed by a rising token and hands machine events to them on the main
 * thread. A post only queues a closure on the main loop; deliver() later picks the handlers of the
 * matching kind. The lock guards the table and the counter, so subscribing and posting may come
 * from different threads.
 */
#include "platform/Events.h"

#include "support/Loop.h"

#include <vector>

namespace tq {

Events::Token Events::onVolumeMounted(std::function<void(const VolumeMountEvent &)> handler)
{
    std::lock_guard guard(lock_);
    handlers_[next_] = Handler{Kind::Mount, std::move(handler), {}};
    return next_++;
}

Events::Token Events::onWillSleep(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    handlers_[next_] = Handler{Kind::Sleep, {}, std::move(handler)};
    return next_++;
}

Events::Token Events::onDidWake(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    handlers_[next_] = Handler{Kind::Wake, {}, std::move(handler)};
    return next_++;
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
        // The map is ordered by token, so the copies keep the order of subscription. The lock ends
        // with this block: a handler that subscribes takes it again, and std::mutex is not
        // recursive.
        std::lock_guard guard(lock_);
        for (const auto &[token, handler] : handlers_)
            if (handler.kind == kind)
                due.push_back(handler);
    }
    for (const Handler &handler : due) {
        if (kind == Kind::Mount)
            handler.mount(event);
        else
            handler.plain();
    }
}

} // namespace tq
