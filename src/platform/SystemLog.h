// The system log that the I/O-error check scans for kernel I/O-error lines. Either a classic
// text file that only grows (until it is rotated) and is read by byte position, or the systemd
// journal, read incrementally after an opaque cursor. Either way the text is lines in the
// classic syslog form: "Mon dd hh:mm:ss host kernel: message".
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tq {

// One opened log file.
class SystemLogFile {
public:
    virtual ~SystemLogFile() = default;
    virtual qint64 size() const = 0;
    // Up to length bytes from start; *failed is set when the read reported an error.
    virtual QByteArray read(qint64 start, qint64 length, bool *failed) = 0;
};

// Following the log as it grows, for as long as this object lives.
class SystemLogFollow {
public:
    virtual ~SystemLogFollow() = default;
};

struct SystemLogChunk {
    int error = 0;    // errno-style code when the journal could not be read; 0 on success
    QByteArray text;  // the new lines, each ending in "\n"
    QString cursor;   // the position after them, for the next read
};

class SystemLog {
public:
    enum class Kind { File, Journal };
    // Kind::Journal: the cursor that stands for the journal's beginning (of this boot, for the
    // kernel messages): readAfter() of it gives everything.
    static inline const QString kJournalBeginning = QStringLiteral("beginning");
    virtual ~SystemLog() = default;

    virtual Kind kind() const = 0;
    // The file's path, or a name for the journal; shown in messages.
    virtual QString path() const = 0;
    virtual bool exists() const = 0;
    virtual bool isReadable() const = 0;
    // How a user who may not read the log gets access; empty where the machine has no advice.
    virtual QString accessHint() const { return {}; }

    // Kind::File. Null with *error (an errno value) set when the file cannot be opened.
    virtual std::unique_ptr<SystemLogFile> open(int *error) const = 0;

    // Kind::Journal. The cursor at the current end of the journal (empty when unknown), and
    // the lines after a cursor (after the current end when the cursor is empty or unknown to
    // the journal: nothing is read twice, nothing before the cursor is read).
    virtual QString currentCursor() const = 0;
    virtual SystemLogChunk readAfter(const QString &cursor) const = 0;

    // Calls grew on the main thread whenever lines may have been added: the file grew, was
    // truncated, moved away or replaced; the journal has new kernel messages; or the source was
    // lost and is back, when all since the last read must be looked at again. Nothing is looked
    // at while nothing is written. Null where the log cannot be followed (the scheduled runs
    // still read it).
    virtual std::unique_ptr<SystemLogFollow> follow(std::function<void()> /*grew*/) { return nullptr; }
};

} // namespace tq
