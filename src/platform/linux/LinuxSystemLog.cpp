/*
 * Gives access to the kernel's messages from one of two sources: a plain text log file or the
 * systemd journal. The constructor chooses, and an empty file_ stands for the journal from then
 * on; the other methods branch on that. A log file is opened and read by byte offset, while the
 * journal is read by running journalctl, with a cursor marking the place reached. Each chunk from
 * readAfter carries the cursor to pass to the next call, so the caller keeps the reading position
 * and this object holds none.
 */
#include "platform/linux/LinuxSystemLog.h"

#include "platform/linux/LogFollow.h"
#include "support/Log.h"
#include "support/Task.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace tq::lnx {

namespace {

// Upper limit for one run of journalctl; a call of readAfter that fails may need a second run for
// the current cursor.
constexpr double kJournalLimitSeconds = 30;

// Reads go through the file opened by open(), which has to succeed before the object is handed
// out.
class PlainLogFile final : public SystemLogFile {
public:
    explicit PlainLogFile(const QString &path) : file_(path) {}
    bool open() { return file_.open(QIODevice::ReadOnly); }
    QFile::FileError error() const { return file_.error(); }

    // A new QFileInfo on each call asks the file system again, so growth since opening is seen.
    qint64 size() const override { return QFileInfo(file_.fileName()).size(); }

    QByteArray read(qint64 start, qint64 length, bool *failed) override
    {
        *failed = false;
        // Each read seeks first, so reads may come in any order and do not depend on where the
        // last one ended.
        if (!file_.seek(start)) {
            *failed = true;
            return QByteArray();
        }
        QByteArray bytes = file_.read(length);
        // No bytes alone is not a failure, since that is also what the end of the file looks like;
        // the error state has to confirm it.
        if (bytes.isNull() && file_.error() != QFileDevice::NoError)
            *failed = true;
        return bytes;
    }

private:
    QFile file_;
};

// Reduces Qt's error to the errno values that callers of open() get. QFile reports a missing file
// as OpenError, hence ENOENT; whatever has no case of its own becomes EIO.
int errnoOf(QFile::FileError error)
{
    switch (error) {
    case QFileDevice::PermissionsError:
        return EACCES;
    case QFileDevice::OpenError:
        return ENOENT;
    default:
        return EIO;
    }
}

} // namespace

JournalOutput splitJournalOutput(const QByteArray &output)
{
    JournalOutput result;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("-- cursor: ")) {
            // The marker "-- cursor: " is 11 characters long, so "-- cursor: s=1;i=2" leaves
            // "s=1;i=2". Should several such lines occur, the last one counts.
            result.cursor = QString::fromUtf8(line.mid(11).trimmed());
            continue;
        }
        if (line.isEmpty() || line.startsWith("-- "))
            continue; // "-- No entries --", "-- Boot ... --"
        // Each kept line gets its newline back, also a last line that came without one, so the
        // text always consists of whole lines.
        result.text.append(line);
        result.text.append('\n');
    }
    return result;
}

LinuxSystemLog::LinuxSystemLog(SysRoot root, QString journalctl) : root_(std::move(root)), journalctl_(std::move(journalctl))
{
    // The first file that exists wins, so the order is the preference: kern.log comes before the
    // general logs.
    for (const char *candidate : {"/var/log/kern.log", "/var/log/syslog", "/var/log/messages"})
        if (root_.exists(QLatin1String(candidate))) {
            file_ = QLatin1String(candidate);
            break;
        }
    // Any user can write a line tagged "kernel" into the syslog file (logger -t kernel), which
    // its text cannot tell from the kernel's own; the journal's kernel messages come by the
    // kernel's transport only. So a journal beside the file, readable here, is read instead.
    if (!file_.isEmpty() && QFileInfo(journalctl_).isExecutable()) {
        // One readable system journal file is enough to prefer the journal. With none, file_ stays
        // set and the text file remains the source.
        for (const QString &journal : journalFiles(true))
            if (::access(QFile::encodeName(root_.path(journal)).constData(), R_OK) == 0) {
                file_.clear();
                break;
            }
    }
}

SystemLog::Kind LinuxSystemLog::kind() const
{
    return file_.isEmpty() ? Kind::Journal : Kind::File;
}

QString LinuxSystemLog::path() const
{
    return file_.isEmpty() ? QStringLiteral("the systemd journal (journalctl -k)") : root_.path(file_);
}

// Looks for files at <top>/<machine>/<name> in the persistent and the volatile journal folder. The
// paths returned lack the prefix of root_, so callers must pass them through root_.path() before
// touching the file.
QStringList LinuxSystemLog::journalFiles(bool systemOnly) const
{
    QStringList files;
    for (const char *top : {"/var/log/journal", "/run/log/journal"}) {
        const QString folder = QString::fromLatin1(top);
        for (const QString &machine : root_.list(folder))
            for (const QString &name : root_.list(folder + u'/' + machine)) {
                if (!name.endsWith(QLatin1String(".journal")) && !name.endsWith(QLatin1String(".journal~")))
                    continue;
                // Besides the active system.journal, the archived ones named "system@..." count; a
                // name such as "user-1000.journal" is left out, as kernel messages are not kept
                // there.
                if (systemOnly && name != QLatin1String("system.journal") && !name.startsWith(QLatin1String("system@")))
                    continue;
                files.append(folder + u'/' + machine + u'/' + name);
            }
    }
    return files;
}

// The journal exists when there is journalctl and a journal with files (a machine without
// journald, or with its storage off, has none). Its kernel messages are in the system journal,
// which only root and the groups systemd-journal and adm (and wheel on some systems) may read:
// journalctl run by another user reads nothing of it and says nothing.
bool LinuxSystemLog::exists() const
{
    if (!file_.isEmpty())
        return root_.exists(file_);
    // Files of users count here as well, because this asks only whether a journal is kept; whether
    // its kernel messages can be read is for isReadable().
    return QFileInfo(journalctl_).isExecutable() && !journalFiles(false).isEmpty();
}

bool LinuxSystemLog::isReadable() const
{
    if (!file_.isEmpty())
        return QFileInfo(root_.path(file_)).isReadable();
    if (!QFileInfo(journalctl_).isExecutable())
        return false;
    // Stops at the first system file this process may read; without any system file the answer is
    // false.
    for (const QString &file : journalFiles(true))
        if (::access(QFile::encodeName(root_.path(file)).constData(), R_OK) == 0)
            return true;
    return false;
}

QString LinuxSystemLog::accessHint() const
{
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    // Without USER in the environment the hint shows the word USER as a placeholder in the
    // command.
    const QString who = user.isEmpty() ? QStringLiteral("USER") : user;
    if (file_.isEmpty())
        return QStringLiteral("Vigilon may not read the kernel messages of the system journal: add the user to the group "
                              "'systemd-journal' (or 'adm'), for example with 'sudo usermod -aG systemd-journal %1', and log in again.")
            .arg(who);
    return QStringLiteral("Vigilon may not read %1: add the user to the group 'adm', for example with 'sudo usermod -aG adm %2', "
                          "and log in again.")
        .arg(root_.path(file_), who);
}

// Serves the text file only; with the journal as source it fails with ENOENT, and readAfter() is
// the way to read. On success *error is left untouched.
std::unique_ptr<SystemLogFile> LinuxSystemLog::open(int *error) const
{
    if (file_.isEmpty()) {
        *error = ENOENT;
        return nullptr;
    }
    auto file = std::make_unique<PlainLogFile>(root_.path(file_));
    if (!file->open()) {
        *error = errnoOf(file->error());
        return nullptr;
    }
    return file;
}

// Runs journalctl once and returns its whole output, or nullopt with *error set: ENOENT when it
// cannot start, ETIMEDOUT when it takes too long, EIO when it exits with a non-zero status.
// readAfter() relies on EIO being distinct from the others.
std::optional<QByteArray> LinuxSystemLog::journal(const QStringList &arguments, int *error) const
{
    Process process;
    // Error text is dropped so that it cannot mix with the log lines; a failure shows in the exit
    // status.
    process.setStandardError(Process::StandardError::Discard);
    // -k: kernel messages of this boot; -q: no hints; short: "Mon dd hh:mm:ss host kernel: ...".
    if (!process.start(QStringList{journalctl_, QStringLiteral("-k"), QStringLiteral("-q"), QStringLiteral("--no-pager"),
                                   QStringLiteral("-o"), QStringLiteral("short")}
                       + arguments)) {
        *error = ENOENT;
        tq_log_level(kLogError, "I/O-error check: cannot run %@: %@", journalctl_, process.errorString());
        return std::nullopt;
    }
    if (process.waitUntilExitWithTimeout(kJournalLimitSeconds)) {
        *error = ETIMEDOUT;
        tq_log_level(kLogError, "I/O-error check: %@ did not finish within %i seconds.", journalctl_, int(kJournalLimitSeconds));
        return std::nullopt;
    }
    QByteArray output = process.readAll();
    if (process.exitStatus() != 0) {
        *error = EIO;
        return std::nullopt;
    }
    *error = 0;
    return output;
}

QString LinuxSystemLog::currentCursor() const
{
    int error = 0;
    // Asks for the newest entry only, for the sake of the cursor printed after it; the entry's
    // text is discarded. The result is empty when the run fails or prints no cursor.
    const auto output = journal({QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("--show-cursor")}, &error);
    return output ? splitJournalOutput(*output).cursor : QString();
}

SystemLogChunk LinuxSystemLog::readAfter(const QString &cursor) const
{
    SystemLogChunk chunk;
    // An empty cursor means a first call: it returns no text, just the present end, from which the
    // next call goes on.
    if (cursor.isEmpty()) {
        chunk.cursor = currentCursor();
        return chunk;
    }
    int error = 0;
    // From the beginning means no cursor option at all, which because of -k is the start of this
    // boot's messages.
    const QStringList after = cursor == kJournalBeginning ? QStringList() : QStringList{QStringLiteral("--after-cursor=") + cursor};
    const auto output = journal(after + QStringList{QStringLiteral("--show-cursor")}, &error);
    if (!output) {
        // A cursor the journal no longer knows (rotated away, another machine's) starts the
        // reading again at the current end.
        const QString current = currentCursor();
        // Only EIO leads to a new start. After a timeout or a failed launch the old cursor goes
        // back with the error, so the next call tries again from the same place and loses no
        // messages.
        if (error == EIO && !current.isEmpty()) {
            chunk.cursor = current;
            return chunk;
        }
        chunk.error = error;
        chunk.cursor = cursor;
        return chunk;
    }
    JournalOutput split = splitJournalOutput(*output);
    chunk.text = split.text;
    // When no cursor was printed the old one is kept; an empty one would make the next call jump
    // to the end and skip what came in between.
    chunk.cursor = split.cursor.isEmpty() ? cursor : split.cursor;
    return chunk;
}

std::unique_ptr<SystemLogFollow> LinuxSystemLog::follow(std::function<void()> grew)
{
    if (kind() == Kind::File)
        return FileFollow::start(root_.path(file_), std::move(grew));
    // Without a journal there is nothing to follow, so callers must expect a null result.
    if (!exists())
        return nullptr;
    return std::make_unique<JournalFollow>(journalctl_, std::move(grew));
}

} // namespace tq::lnx
