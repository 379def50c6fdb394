// The system log the I/O-error check reads on Linux: the systemd journal's kernel messages
// through journalctl (read after a stored cursor) where there is a journal this process may read,
// else the kernel lines of the classic syslog file (/var/log/kern.log, /var/log/syslog,
// /var/log/messages, in that order). The journal first: a line in the file that says "kernel"
// may have been written by any user.
#pragma once

#include "platform/SystemLog.h"
#include "platform/linux/SysRoot.h"

#include <QStringList>

namespace tq::lnx {

// journalctl's output of "--show-cursor -o short": the lines, and the cursor from the closing
// "-- cursor: s=..." line (empty when there is none, as when no entry was printed).
struct JournalOutput {
    QByteArray text;
    QString cursor;
};
JournalOutput splitJournalOutput(const QByteArray &output);

class LinuxSystemLog final : public SystemLog {
public:
    // journalctl: the program that reads the journal (a stand-in in tests).
    explicit LinuxSystemLog(SysRoot root, QString journalctl = QStringLiteral("/usr/bin/journalctl"));

    Kind kind() const override;
    QString path() const override;
    bool exists() const override;
    bool isReadable() const override;
    QString accessHint() const override;
    std::unique_ptr<SystemLogFile> open(int *error) const override;
    QString currentCursor() const override;
    SystemLogChunk readAfter(const QString &cursor) const override;
    std::unique_ptr<SystemLogFollow> follow(std::function<void()> grew) override;

private:
    // Runs journalctl -k with the arguments; none when it cannot run or fails (*error set).
    std::optional<QByteArray> journal(const QStringList &arguments, int *error) const;
    // The journal's files: the persistent and the volatile journal of every machine id,
    // "system" for the system's own (kernel messages among them), others for users.
    QStringList journalFiles(bool systemOnly) const;

    SysRoot root_;
    QString file_; // the syslog file chosen, empty for the journal
    QString journalctl_;
};

} // namespace tq::lnx
