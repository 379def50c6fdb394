/*
 * Finds a way to show the system log and carries it out, in two steps. kernelLogPlan makes the
 * choice with two functions passed in, so the choice itself does not depend on what this machine
 * has installed; openKernelLog supplies the real lookups and acts on the result. The order of the
 * entries in the two lists is the order of preference.
 */
#include "ui/window/KernelLog.h"

#include "support/Alert.h"
#include "support/Format.h"
#include "support/Log.h"
#include "support/SupportMail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

const QStringList &kernelLogViewers()
{
    // GNOME Logs, KDE's log viewer, the journal viewer of the Qt desktops, Xfce's and MATE's.
    static const QStringList viewers{QStringLiteral("gnome-logs"), QStringLiteral("ksystemlog"),
                                     QStringLiteral("qjournalctl"), QStringLiteral("mate-system-log"),
                                     QStringLiteral("gnome-system-log")};
    return viewers;
}

const QStringList &kernelLogFiles()
{
    static const QStringList files{QStringLiteral("/var/log/kern.log"), QStringLiteral("/var/log/syslog"),
                                   QStringLiteral("/var/log/messages")};
    return files;
}

KernelLogPlan kernelLogPlan(const std::function<QString(const QString &)> &findProgram,
                            const std::function<bool(const QString &)> &readable)
{
    for (const QString &viewer : kernelLogViewers()) {
        const QString path = findProgram(viewer);
        if (!path.isEmpty())
            return {KernelLogPlan::Viewer, path, {}};
    }
    for (const QString &file : kernelLogFiles())
        if (readable(file))
            return {KernelLogPlan::File, {}, file};
    // A default plan has the kind Explain and two empty strings, which openKernelLog turns into
    // the panel.
    return {};
}

bool openKernelLog()
{
    const KernelLogPlan plan = kernelLogPlan([](const QString &name) { return QStandardPaths::findExecutable(name); },
                                             [](const QString &file) {
                                                 // isFile() rules out a directory of that name, and
                                                 // isReadable() tests with the rights of this
                                                 // process, so a log closed to the user falls through
                                                 // to the next candidate.
                                                 const QFileInfo info(file);
                                                 return info.isFile() && info.isReadable();
                                             });
    // A program that fails to start does not return here; control goes on to the log entry and the
    // panel.
    if (plan.kind == KernelLogPlan::Viewer && QProcess::startDetached(plan.program, {}))
        return true;
    if (plan.kind == KernelLogPlan::File && tq::openWithSystem(QUrl::fromLocalFile(plan.file)))
        return true;
    // Explain is a planned outcome and not a failure, so only a viewer or file that did not open
    // is logged.
    if (plan.kind != KernelLogPlan::Explain)
        tq_log_level(kLogError, "Could not open the system log with %@",
                     plan.kind == KernelLogPlan::Viewer ? plan.program : plan.file);
    tq::alert(tq::localized(QStringLiteral("Reading the kernel log")),
              tq::localized(QStringLiteral("No log viewer is installed and the system log file cannot be opened. The kernel's messages, I/O errors among them, can be read in a terminal with:\n\n    journalctl -k\n\nMembers of the groups \"adm\" or \"systemd-journal\" can read them without administrator rights.")),
              tq::localized(QStringLiteral("OK")));
    return false;
}
