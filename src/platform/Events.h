// What happens to the machine while the application runs: a volume was mounted, the computer
// is about to sleep, it woke up. Backends post; the logic subscribes. Handlers run on the main
// thread.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <mutex>

namespace tq {

struct VolumeMountEvent {
    QString name; // the volume's name
    QString path; // its mount path
};

class Events {
public:
    using Token = quint64;

    Token onVolumeMounted(std::function<void(const VolumeMountEvent &)> handler);
    Token onWillSleep(std::function<void()> handler);
    Token onDidWake(std::function<void()> handler);
    void unsubscribe(Token token);

    // Backends, from any thread: every handler subscribed at delivery time runs on the main
    // thread, in the order of subscription.
    void postVolumeMounted(const VolumeMountEvent &event);
    void postWillSleep();
    void postDidWake();

private:
    enum class Kind { Mount, Sleep, Wake };
    struct Handler {
        Kind kind;
        std::function<void(const VolumeMountEvent &)> mount;
        std::function<void()> plain;
    };
    void deliver(Kind kind, const VolumeMountEvent &event);

    std::mutex lock_;
    Token next_ = 1;
    std::map<Token, Handler> handlers_;
};

} // namespace tq
