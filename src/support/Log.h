// Logging: one call, tq_log_level, writes the log file line, the per-level ring in the settings
// and the system log. Safe from any thread; a failure of logging never reaches the caller.
#pragma once

#include "support/Format.h"

#include <functional>

enum LogLevel : int {
    kLogEmergency = 0,
    kLogAlert = 1,
    kLogCritical = 2,
    kLogError = 3,
    kLogWarning = 4,
    kLogNotice = 5,
    kLogInfo = 6,
    kLogDebug = 7,
};

// Delivers one already formatted message.
void tq_log_message(int level, const QString &message);

namespace tq {
// A value as the log shows it: line breaks and other control characters in texts (a volume
// name, a tool's output) written as escapes, so that a value can never start a line of its own.
FormatArg loggable(FormatArg value);
QString loggableText(const QString &text);
} // namespace tq

template <typename... Args>
void tq_log_level(int level, const QString &format, const Args &...args)
{
    const tq::FormatArg a[] = {tq::loggable(tq::FormatArg(args))..., tq::FormatArg(nullptr)};
    tq_log_message(level, tq::formatString(format, std::span<const tq::FormatArg>(a, sizeof...(Args))));
}

template <typename... Args>
void tq_log_level(int level, const char *format, const Args &...args)
{
    tq_log_level(level, QString::fromUtf8(format), args...);
}

bool tq_log_enablecapturetofile(const QString &path, quint64 sizeLimit, quint8 minimumLevel);
void log_to_prefs(const QString &message);

[[noreturn]] void tq_fatal_message(const QString &message);
template <typename... Args>
[[noreturn]] void fatal(const char *format, const Args &...args)
{
    tq_fatal_message(makeString(format, args...));
}

namespace tq {
QString levelName(int level);
// The system-log types of the levels: 0 fault, 1 error, 2 default, 3 debug.
enum class SystemLogType { Fault, Error, Default, Debug };
// Tests capture what would go to syslog(3); nullptr restores syslog.
void setSystemLogSink(std::function<void(SystemLogType, const QString &)> sink);
// Tests: close the log file, reset the ring positions, fixed process number (0: the real one).
void resetLoggingForTests(qint64 processNumber = 0);
QString logFilePath(); // empty until capture is enabled
// Command-line tools that only look at the settings turn the ring of recent messages off, so
// that their own messages do not become settings (on by default).
void setPreferencesRingEnabled(bool enabled);
} // namespace tq
