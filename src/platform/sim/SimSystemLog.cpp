// The simulated system log: a text file named by the description, read as a classic log file
// by byte position, or as a journal whose cursor is "sim-offset:" and a byte position.
#include "platform/sim/SimulatedMachine.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace tq::sim {

namespace {

class LogFile final : public SystemLogFile {
public:
    // The file is opened by open() rather than here, so that SimulatedMachine::open can report a
    // failure as an error number.
    explicit LogFile(const QString &path) : file_(path) {}
    bool open() { return file_.open(QIODevice::ReadOnly); }
    qint64 size() const override { return file_.size(); }
    QByteArray read(qint64 start, qint64 length, bool *failed) override
    {
        *failed = false;
        if (!file_.seek(start)) {
            *failed = true;
            return {};
        }
        QByteArray data = file_.read(length);
        if (data.isNull() && length > 0)
            *failed = true;
        return data;
    }

private:
    QFile file_;
};

// The number after the prefix counts the bytes already handed out: "sim-offset:120" resumes at
// byte 120.
const QLatin1String kCursorPrefix("sim-offset:");

} // namespace

SystemLog::Kind SimulatedMachine::kind() const
{
    return machine_.systemLogJournal ? Kind::Journal : Kind::File;
}

QString SimulatedMachine::path() const
{
    return machine_.systemLogPath;
}

bool SimulatedMachine::exists() const
{
    return !machine_.systemLogPath.isEmpty() && QFileInfo::exists(machine_.systemLogPath);
}

bool SimulatedMachine::isReadable() const
{
    // The description can deny access to a file the system would let us read, but it cannot grant
    // access the system refuses.
    return exists() && machine_.systemLogReadable && QFileInfo(machine_.systemLogPath).isReadable();
}

std::unique_ptr<SystemLogFile> SimulatedMachine::open(int *error) const
{
    // Existence is tested first: isReadable() is false for a missing file too, which would then be
    // reported as EACCES instead of ENOENT.
    if (!exists()) {
        *error = ENOENT;
        return nullptr;
    }
    if (!isReadable()) {
        *error = EACCES;
        return nullptr;
    }
    auto file = std::make_unique<LogFile>(machine_.systemLogPath);
    if (!file->open()) {
        *error = EIO;
        return nullptr;
    }
    *error = 0;
    return file;
}

QString SimulatedMachine::currentCursor() const
{
    if (!exists())
        return {};
    // Points just past the last byte, so that readAfter with this cursor returns only what is
    // appended later.
    return kCursorPrefix + QString::number(QFileInfo(machine_.systemLogPath).size());
}

SystemLogChunk SimulatedMachine::readAfter(const QString &cursor) const
{
    SystemLogChunk chunk;
    QFile file(machine_.systemLogPath);
    if (!isReadable() || !file.open(QIODevice::ReadOnly)) {
        // The caller's cursor goes back unchanged, so a later read can resume at the same place
        // once the log is readable again.
        chunk.error = exists() ? EACCES : ENOENT;
        chunk.cursor = cursor;
        return chunk;
    }
    // The size is taken once and bounds the read below; what is appended meanwhile is left for the
    // next call.
    const qint64 end = file.size();
    bool ok = false;
    qint64 start = cursor.startsWith(kCursorPrefix) ? cursor.mid(kCursorPrefix.size()).toLongLong(&ok) : 0;
    if (cursor == kJournalBeginning)
        ok = true; // start stays 0
    // A foreign or malformed cursor leaves ok false; a start beyond the end means the file is now
    // shorter than when the cursor was made. A start equal to the end is valid and yields no text.
    if (!ok || start < 0 || start > end) {
        // Unknown to this journal: continue from its end.
        chunk.cursor = kCursorPrefix + QString::number(end);
        return chunk;
    }
    file.seek(start);
    QByteArray text = file.read(end - start);
    // Whole lines only; a line still being written comes with the next read.
    const qsizetype lastNewline = text.lastIndexOf('\n');
    // Without a newline lastNewline is -1, so the text becomes empty and the cursor stays at
    // start. With start 100 and "ab\ncd" read, three bytes are kept and the cursor becomes 103;
    // "cd" is read again next time.
    text.truncate(lastNewline + 1);
    chunk.text = text;
    chunk.cursor = kCursorPrefix + QString::number(start + text.size());
    return chunk;
}

// Owning this handle is the subscription: destroying it removes the callback. It refers to the
// machine, so it must be destroyed before the machine is.
class SimulatedMachine::LogFollow final : public SystemLogFollow {
public:
    LogFollow(SimulatedMachine &machine, quint64 id) : machine_(machine), id_(id) {}
    ~LogFollow() override { machine_.logFollowers_.erase(id_); }

private:
    SimulatedMachine &machine_;
    quint64 id_;
};

std::unique_ptr<SystemLogFollow> SimulatedMachine::follow(std::function<void()> grew)
{
    // Ids are counted up and not reused, so a handle erases only its own callback.
    const quint64 id = nextLogFollower_++;
    logFollowers_[id] = std::move(grew);
    return std::make_unique<LogFollow>(*this, id);
}

void SimulatedMachine::logWritten()
{
    // Iterates over a copy, because a callback may start following or destroy its handle, and
    // either changes the map.
    const auto followers = logFollowers_;
    for (const auto &[id, grew] : followers)
        grew();
}

} // namespace tq::sim
