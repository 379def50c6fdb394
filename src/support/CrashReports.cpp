/*
 * Finds this program's crash reports, trims them for sending and turns systemd-coredump records
 * into report files. Both readers, appCrashLogs and collectUnsentCrashReports, start from
 * appCrashLogFilenames and pass what they read through crashReportCut. The import writes into the
 * saved-report folder under names that the search accepts, so it has to run before a collection
 * that should include new core dumps. Shared state is the folder override, kept under a mutex, and
 * the per-path marks in the settings.
 */
#include "support/CrashReports.h"

#include "support/Environment.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/Settings.h"
#include "support/Task.h"
#include "support/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>

namespace tq {

namespace {

// Compared with QString sizes, so it counts UTF-16 units and not bytes.
constexpr qsizetype kCrashReportLimit = 99999;

// Guards the override list; crashReportFolders returns a copy, so callers walk the folders without
// holding the lock.
std::mutex foldersLock;
QStringList &overriddenFolders()
{
    static QStringList folders;
    return folders;
}

// apport names a report after the executable's path with "/" as "_": _usr_bin_vigilon.1000.crash
QString apportPrefix() { return QString(appExecutablePath()).replace(u'/', u'_'); }

// Reads just the first 8192 bytes, so a report with a core dump of megabytes is not loaded to be
// identified. The whole line must match; a file that cannot be opened counts as not ours.
bool namesOurExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString head = QString::fromUtf8(file.read(8192));
    const QString line = QStringLiteral("ExecutablePath: ") + appExecutablePath();
    for (const QString &l : head.split(u'\n'))
        if (l == line)
            return true;
    return false;
}

QString readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tq_log_level(kLogNotice, "Warning: can not read the crash report %@: %@", path, file.errorString());
        return {};
    }
    return stringFromData(file.readAll());
}

} // namespace

QString savedCrashReportFolder() { return supportDirectory() + QStringLiteral("/CrashReports"); }

QStringList crashReportFolders()
{
    {
        std::lock_guard guard(foldersLock);
        if (!overriddenFolders().isEmpty())
            return overriddenFolders();
    }
    return {QStringLiteral("/var/crash"), savedCrashReportFolder()};
}

void setCrashReportFolders(const QStringList &folders)
{
    std::lock_guard guard(foldersLock);
    overriddenFolders() = folders;
}

QStringList appCrashLogFilenames()
{
    QStringList paths;
    const QString prefix = apportPrefix();
    for (const QString &folder : crashReportFolders()) {
        const QFileInfo info(folder);
        // A missing folder is passed over without a log line, because a machine without apport or
        // without saved reports is an ordinary case.
        if (!info.exists())
            continue;
        QDir dir(folder);
        if (!info.isDir() || !info.isReadable() || !dir.isReadable()) {
            tq_log_level(kLogNotice, "Warning: can not read the crash-report folder %@", folder);
            continue;
        }
        QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : names) {
            if (!name.endsWith(QStringLiteral(".crash")))
                continue;
            const QString path = dir.filePath(name);
            // The name tests come first and cost nothing; the file is opened when both fail. The
            // dot after the prefix keeps the name test from taking
            // "_usr_bin_vigilon-helper.1000.crash" for a report of "/usr/bin/vigilon".
            if (name.startsWith(prefix + u'.') || name.startsWith(appName(), Qt::CaseInsensitive) || namesOurExecutable(path))
                paths.append(path);
        }
    }
    return paths;
}

QString crashReportCut(const QString &text)
{
    // apport: "Key: value" lines, continuation lines indented by one space; encoded fields are
    // "Key: base64" followed by indented Base64 (the core dump runs to megabytes).
    QStringList kept;
    // Set by an encoded field's header line and kept through its indented lines. "CoreDump:
    // base64" and the Base64 under it are dropped, and the next unindented line, such as "Signal:
    // 11", decides anew.
    bool skipping = false;
    for (const QString &line : text.split(u'\n')) {
        const bool continuation = line.startsWith(u' ');
        if (!continuation) {
            if (line.startsWith(QStringLiteral("ProcMaps:")))
                break;
            if (line.trimmed().startsWith(QStringLiteral("Found module ")))
                break;
            // Must follow the two cut-off tests and precede the append below, so that the header
            // of an encoded field is dropped along with its data.
            skipping = line.endsWith(QStringLiteral(": base64"));
        } else if (line.trimmed().startsWith(QStringLiteral("Found module "))) {
            // coredumpctl indents its module list, so the marker has to be looked for in
            // continuation lines as well.
            break;
        }
        if (!skipping)
            kept.append(line);
    }
    return kept.join(u'\n');
}

// Keeps the order and length of the file list: a report that cannot be read contributes an empty
// text.
QStringList appCrashLogs()
{
    QStringList texts;
    for (const QString &path : appCrashLogFilenames())
        texts.append(crashReportCut(readReport(path)));
    return texts;
}

// Taking a report marks it at once, so a second call does not return it again; the caller has to
// hold on to the returned text.
QString collectUnsentCrashReports()
{
    QString collected;
    for (const QString &path : appCrashLogFilenames()) {
        const QString key = makeString("DSC_%@", path);
        if (!path.endsWith(QStringLiteral("crash")) || defaultInt(key) != 0)
            continue;
        const QString text = crashReportCut(readReport(path));
        // Goes on instead of stopping, so a smaller report can still fit: after 60,000 characters
        // one of 50,000 is passed over, but a following one of 30,000 is taken.
        if (collected.size() + text.size() > kCrashReportLimit)
            continue;
        collected.append(text);
        setDefaultInt(key, 1);
    }
    return collected;
}

void importSystemdCoredumps()
{
    const QString coredumpctl = QStandardPaths::findExecutable(QStringLiteral("coredumpctl"));
    if (coredumpctl.isEmpty())
        return;
    const QString executable = appExecutablePath();
    // Runs coredumpctl with its error output discarded and gives its output as text. A failed
    // start or a non-zero wait result gives an empty string, which the callers below treat as
    // nothing to save.
    const auto run = [&](const QStringList &arguments) -> QString {
        Process process;
        process.setStandardError(Process::StandardError::Discard);
        if (!process.start(QStringList {coredumpctl} + arguments))
            return {};
        if (process.waitUntilExitWithTimeout(5))
            return {};
        // Keeps at most 4 MiB (4 << 20 bytes) of the output.
        return QString::fromUtf8(process.readAll().left(4 << 20));
    };
    // One line per crash, oldest first: "TIME PID UID GID SIG COREFILE EXE SIZE".
    const QString list = run({QStringLiteral("--no-pager"), QStringLiteral("--no-legend"), QStringLiteral("list"), executable});
    QStringList entries = list.split(u'\n', Qt::SkipEmptyParts);
    // The newest entries stand last, so the tail is kept.
    if (entries.size() > 5)
        entries = entries.mid(entries.size() - 5);
    // Skips the weekday, captures date and time, skips the time zone and captures the process
    // number. "Fri 2026-12-04 10:15:30 CET 4321 1000 ..." gives "2026-12-04", "10:15:30" and
    // "4321", hence a file name ending in "-coredump-2026-12-04-10-15-30-4321.crash".
    static const QRegularExpression fields(QStringLiteral(R"(^\s*\S+\s+(\S+)\s+(\S+)\s+\S+\s+(\d+)\s)"));
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = fields.match(entry);
        if (!match.hasMatch())
            continue;
        // Process numbers come round again: the crash's time makes the name unique.
        const QString pid = match.captured(3);
        QString when = match.captured(1) + u'-' + match.captured(2);
        when.replace(u':', u'-');
        const QString path = makeString("%@/%@-coredump-%@-%@.crash", savedCrashReportFolder(), appName(), when, pid);
        // The file itself records that a crash was imported, so changing the name pattern would
        // import old crashes again.
        if (QFileInfo::exists(path))
            continue;
        const QString info = run({QStringLiteral("--no-pager"), QStringLiteral("info"), pid});
        // Without any information no file is created, which lets a later import try this crash
        // again.
        if (info.isEmpty() || !QDir().mkpath(savedCrashReportFolder()))
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(info.toUtf8());
        tq_log_level(kLogNotice, "Info: saved the crash report of process %@ from systemd-coredump", pid);
    }
}

} // namespace tq
