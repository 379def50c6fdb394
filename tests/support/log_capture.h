// Collects the messages that reach the system log (every tq_log_level line does) for the
// lifetime of the object.
#pragma once

#include "support/Log.h"

#include <QStringList>

#include <mutex>

class LogCapture {
public:
    LogCapture()
    {
        tq::setSystemLogSink([this](tq::SystemLogType type, const QString &message) {
            std::lock_guard guard(lock_);
            all_.append(message);
            if (type == tq::SystemLogType::Error)
                errors_.append(message);
        });
    }
    ~LogCapture() { tq::setSystemLogSink(nullptr); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList errors() const
    {
        std::lock_guard guard(lock_);
        return errors_;
    }
    QStringList all() const
    {
        std::lock_guard guard(lock_);
        return all_;
    }

private:
    mutable std::mutex lock_;
    QStringList all_;
    QStringList errors_;
};
