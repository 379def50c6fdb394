/*
 * Keeps named callbacks in a map behind one mutex and runs those with the posted name on the main
 * thread, whichever thread posts.
 */
#include "support/NotificationCenter.h"

#include "support/Loop.h"

#include <vector>

namespace tq {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

quint64 NotificationCenter::addObserver(const QString &name, Observer observer)
{
    std::lock_guard guard(lock_);
    const quint64 token = next_++;
    observers_[token] = Entry{name, std::make_shared<Observer>(std::move(observer))};
    return token;
}

void NotificationCenter::removeObserver(quint64 token)
{
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void NotificationCenter::post(const QString &name)
{
    if (!mainLoop().isMainThread()) {
        dispatch_async_main([this, name] { post(name); });
        return;
    }
    // Copying the pointers lets callbacks run without lock_, which is not recursive, so they may
    // add or remove observers; one removed during the round still runs in it.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard guard(lock_);
        for (const auto &[token, entry] : observers_)
            if (entry.name == name)
                targets.push_back(entry.observer);
    }
    for (const auto &observer : targets)
        (*observer)();
}

} // namespace tq
