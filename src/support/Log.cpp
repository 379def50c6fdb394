#include "support/Log.h"

#include "support/Environment.h"
#include "support/FileIO.h"
#include "support/Loop.h"
#include "support/Settings.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

const char *const kLevelNames[8] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};

struct LogState {
    // The file: opened once at enable, then only read. Appends are serialized by fileLock.
    std::atomic<int> fd{-1};
    std::atomic<int> minimumLogType{0};
    std::mutex fileLock;
    QString path;
    // A write failed (a full disk): part of a line may be in the file, so the next line first
    // makes sure it starts on a line of its own.
    bool lineMayBeCut = false;

    // The line prefix depends only on the time of day as the locale's short format shows it,
    // which has seconds in some locales (C, C.UTF-8): it is built once per second.
    qint64 prefixSecond = -1;
    QByteArray datePart; // "Dec 04 1:05 PM  Vigilon["
    qint64 pid = 0;

    // "_tq_log_toprefs_LOCK": the ring positions.
    std::mutex prefsLock;
    int levelPosition[8] = {};
    int diagnosticPosition = 0;

    std::mutex sinkLock;
    std::function<void(tq::SystemLogType, const QString &)> sink;
    std::atomic<bool> ringEnabled {true};
};

LogState &state()
{
    static LogState s;
    return s;
}

// syslog(3) may block (a busy journal) or retry a connection on every call (no /dev/log), so the
// system-log copy goes through one writer thread; order is kept, and a flood beyond the queue's
// bound is dropped there rather than slowing the caller.
class SystemLogWriter {
public:
    static SystemLogWriter &instance()
    {
        static SystemLogWriter writer;
        return writer;
    }
    void push(int priority, QByteArray text)
    {
        {
            std::lock_guard guard(lock_);
            if (!hasSystemLogger())
                return;
            if (queue_.size() >= kMaxQueued)
                return;
            queue_.emplace_back(priority, std::move(text));
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }
    ~SystemLogWriter()
    {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    static constexpr size_t kMaxQueued = 10000;
    // Without a system logger listening (a container, an early boot), syslog(3) would try to
    // connect again for every message; look for its socket at most every 5 seconds instead.
    bool hasSystemLogger()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - lastProbe_ > 5000 || now < lastProbe_) {
            lastProbe_ = now;
            struct stat st {};
            loggerPresent_ = ::stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode);
        }
        return loggerPresent_;
    }
    qint64 lastProbe_ = std::numeric_limits<qint64>::min() / 2;
    bool loggerPresent_ = false;
    void run()
    {
        static const QByteArray ident = tq::appName().toUtf8();
        openlog(ident.constData(), LOG_PID, LOG_USER);
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] { return stop_ || !queue_.empty(); });
            while (!queue_.empty()) {
                auto [priority, text] = std::move(queue_.front());
                queue_.pop_front();
                guard.unlock();
                syslog(priority, "%s", text.constData());
                guard.lock();
            }
            if (stop_)
                return;
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<int, QByteArray>> queue_;
    std::thread thread_;
    bool stop_ = false;
};

tq::SystemLogType typeForLevel(int level)
{
    if (level <= 2)
        return tq::SystemLogType::Fault;
    if (level == 3)
        return tq::SystemLogType::Error;
    if (level <= 5)
        return tq::SystemLogType::Default;
    return tq::SystemLogType::Debug;
}

void toSystemLog(tq::SystemLogType type, const QString &message)
{
    LogState &s = state();
    {
        std::lock_guard guard(s.sinkLock);
        if (s.sink) {
            s.sink(type, message);
            return;
        }
    }
    int priority = LOG_DEBUG;
    switch (type) {
    case tq::SystemLogType::Fault: priority = LOG_CRIT; break;
    case tq::SystemLogType::Error: priority = LOG_ERR; break;
    case tq::SystemLogType::Default: priority = LOG_NOTICE; break;
    case tq::SystemLogType::Debug: priority = LOG_DEBUG; break;
    }
    const int mask = setlogmask(0);
    if (!(mask & LOG_MASK(priority)))
        return;
    SystemLogWriter::instance().push(priority, message.toUtf8());
}

// "yyyy-MM-dd HH:mm:ss +0000" of now, built once per second.
QString nowDescription()
{
    static std::mutex lock;
    static qint64 cachedSecond = std::numeric_limits<qint64>::min();
    static QString cached;
    const qint64 ms = tq::mainLoop().nowMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::lock_guard guard(lock);
    if (second != cachedSecond) {
        cached = tq::describe(QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC));
        cachedSecond = second;
    }
    return cached;
}

void toLogFile(int level, const QString &message)
{
    LogState &s = state();
    const int fd = s.fd.load(std::memory_order_acquire);
    if (fd < 0 || level > s.minimumLogType.load(std::memory_order_relaxed))
        return;

    const qint64 ms = tq::mainLoop().nowMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::lock_guard guard(s.fileLock);
    if (second != s.prefixSecond) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
        static const QLocale posix(QStringLiteral("en_US_POSIX"));
        const QString date = posix.toString(now.date(), QStringLiteral("MMM dd"));
        const QString time = QLocale().toString(now.time(), QLocale::ShortFormat);
        s.datePart = (date + u' ' + time + QStringLiteral("  ") + tq::appName() + u'[' + QString::number(s.pid ? s.pid : tq::processIdentifier()) + QStringLiteral("] <")).toUtf8();
        s.prefixSecond = second;
    }
    QByteArray line;
    const QByteArray text = message.toUtf8();
    line.reserve(s.datePart.size() + 16 + text.size());
    line += s.datePart;
    line += kLevelNames[level];
    line += ">: ";
    line += text;
    line += '\n';
    if (s.lineMayBeCut) {
        struct stat st {};
        char last = '\n';
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            line.prepend('\n');
    }
    s.lineMayBeCut = !tq::writeAll(fd, line.constData(), size_t(line.size()));
    if (s.lineMayBeCut)
        toSystemLog(tq::SystemLogType::Fault, QStringLiteral("Fatal: your disk is full - please never let that happen again"));
}

// Why the log file cannot be a file at path: empty when it can. Only a regular file is
// written: a named pipe would block every message once nobody reads it, a device or a socket
// is not a log.
QString notARegularFile(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return {};
    const char *kind = S_ISFIFO(st.st_mode) ? "a named pipe" : S_ISDIR(st.st_mode) ? "a folder" : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)                 ? "a device"
                                                                                      : "not a file";
    return makeString("it is not a regular file but %s", kind);
}

void refuseLogFile(const QString &path, const QString &why)
{
    tq_log_level(kLogError, "could not open file %@ for log file usage", path);
    tq_log_level(kLogError, "The log file %@ is not used (%@); log messages reach only the system log and the settings.", path, why);
}

void toPrefs(int level, const QString &message)
{
    LogState &s = state();
    if (!s.ringEnabled.load())
        return;
    const QString value = QStringLiteral("date: ") + nowDescription() + QStringLiteral(" message: ") + message;
    int position;
    {
        std::lock_guard guard(s.prefsLock);
        position = s.levelPosition[level];
        s.levelPosition[level] = position <= 8 ? position + 1 : 0;
    }
    // Outside the lock: the settings store may itself log (a damaged file), which comes back here.
    setDefaultString(makeString("tamsel_asl_lev%i_pos%i", level, position), value);
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

QVariant loggableVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return tq::loggableText(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString &item : list)
            item = tq::loggableText(item);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = loggableVariant(item);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            map.insert(tq::loggableText(it.key()), loggableVariant(it.value()));
        return map;
    }
    default:
        return value;
    }
}

} // namespace

QString tq::loggableText(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            out += c;
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else
            out += (u < 0x100 ? QStringLiteral("\\x%1") : QStringLiteral("\\u%1")).arg(uint(u), u < 0x100 ? 2 : 4, 16, QLatin1Char('0'));
    }
    return out;
}

tq::FormatArg tq::loggable(FormatArg value)
{
    if (value.obj.isValid())
        value.obj = loggableVariant(value.obj);
    return value;
}

void tq_log_message(int level, const QString &message)
{
    level = std::clamp(level, 0, 7);
    toLogFile(level, message);
    toPrefs(level, message);
    toSystemLog(typeForLevel(level), message);
}

namespace {

// Keeps the last sizeLimit bytes of the open file, copied forward in blocks so that trimming
// never needs memory of the file's size.
void trimToLast(int fd, off_t size, quint64 sizeLimit)
{
    const off_t start = off_t(quint64(size) - sizeLimit);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    off_t done = 0;
    while (done < off_t(sizeLimit)) {
        const size_t want = size_t(std::min<off_t>(buffer.size(), off_t(sizeLimit) - done));
        const ssize_t got = ::pread(fd, buffer.data(), want, start + done);
        if (got <= 0 || ::pwrite(fd, buffer.constData(), size_t(got), done) != got)
            return;
        done += got;
    }
    if (::ftruncate(fd, off_t(sizeLimit)) == 0)
        ::fsync(fd);
}

} // namespace

bool tq_log_enablecapturetofile(const QString &path, quint64 sizeLimit, quint8 minimumLevel)
{
    LogState &s = state();
    const QByteArray native = QFile::encodeName(path);
    // Opened once and then only used through the descriptor: never through a symbolic link
    // (the data folder may be writable by someone else than the process's user, as with
    // "sudo -E"), without blocking (something put at the path must not hang us), and made
    // readable by its owner only, like the history and the settings.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    QString why;
    struct stat st {};
    if (fd < 0)
        why = errno == ELOOP    ? QStringLiteral("it is a symbolic link")
              : errno == EISDIR ? QStringLiteral("it is not a regular file but a folder")
                                : QString::fromLocal8Bit(std::strerror(errno));
    else if (::fstat(fd, &st) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (why = notARegularFile(st); !why.isEmpty()) {
    } else if (st.st_uid != ::geteuid())
        why = makeString("it belongs to user %u, not to this process's user %u", uint(st.st_uid), uint(::geteuid()));
    else if (st.st_nlink > 1)
        why = makeString("it has %u names (hard links)", uint(st.st_nlink));
    if (!why.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        refuseLogFile(path, why);
        s.minimumLogType.store(minimumLevel);
        return false;
    }
    if ((st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    if (sizeLimit != 0 && quint64(st.st_size) > sizeLimit)
        trimToLast(fd, st.st_size, sizeLimit);
    // A regular file never blocks; from here on every write appends.
    ::fcntl(fd, F_SETFL, (::fcntl(fd, F_GETFL) & ~O_NONBLOCK) | O_APPEND);
    {
        std::lock_guard guard(s.fileLock);
        const int old = s.fd.exchange(fd);
        if (old >= 0)
            ::close(old);
        s.path = path;
        s.prefixSecond = -1;
    }
    s.minimumLogType.store(minimumLevel);
    return true;
}

void log_to_prefs(const QString &message)
{
    LogState &s = state();
    const QString value = QStringLiteral("date: ") + nowDescription() + QStringLiteral(" message: ") + message;
    int position;
    {
        std::lock_guard guard(s.prefsLock);
        position = s.diagnosticPosition;
        s.diagnosticPosition = position <= 41 ? position + 1 : 0;
    }
    setDefaultString(makeString("tamsel_logtoprefs_pos%i", position), value);
}

void tq_fatal_message(const QString &message)
{
    const QByteArray text = message.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    std::exit(1);
}

namespace tq {

QString levelName(int level)
{
    return QString::fromLatin1(kLevelNames[std::clamp(level, 0, 7)]);
}

void setSystemLogSink(std::function<void(SystemLogType, const QString &)> sink)
{
    LogState &s = state();
    std::lock_guard guard(s.sinkLock);
    s.sink = std::move(sink);
}

void resetLoggingForTests(qint64 processNumber)
{
    LogState &s = state();
    {
        std::lock_guard guard(s.fileLock);
        const int old = s.fd.exchange(-1);
        if (old >= 0)
            ::close(old);
        s.path.clear();
        s.prefixSecond = -1;
        s.pid = processNumber;
    }
    s.minimumLogType.store(0);
    std::lock_guard guard(s.prefsLock);
    for (int &p : s.levelPosition)
        p = 0;
    s.diagnosticPosition = 0;
}

void setPreferencesRingEnabled(bool enabled)
{
    state().ringEnabled.store(enabled);
}

QString logFilePath()
{
    LogState &s = state();
    std::lock_guard guard(s.fileLock);
    return s.path;
}

} // namespace tq
