// Application-wide notifications without object or user information ("checkPerformed",
// "openMainWindow"). Observers run on the main thread, in the order they were added.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <mutex>

namespace tq {

class NotificationCenter {
public:
    static NotificationCenter &defaultCenter();

    using Observer = std::function<void()>;
    quint64 addObserver(const QString &name, Observer observer);
    void removeObserver(quint64 token);
    // Delivers at once when called on the main thread, else on the main thread soon.
    void post(const QString &name);

private:
    struct Entry {
        QString name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex lock_;
    std::map<quint64, Entry> observers_;
    quint64 next_ = 1;
};

} // namespace tq

inline const QString kCheckPerformedNotification = QStringLiteral("checkPerformed");
inline const QString kOpenMainWindowNotification = QStringLiteral("openMainWindow");
