// Opening the system log from the window, the Linux way: the desktop's log viewer where one is
// installed, else the kernel's log file with the desktop's handler for it, else a panel that
// says how to read the kernel messages with journalctl.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct KernelLogPlan {
    enum Kind { Viewer, File, Explain } kind = Explain;
    QString program;   // Viewer: the program to start
    QString file;      // File: the log file to open
};

// findProgram answers the path of an installed program (empty when there is none), readable
// whether a file can be read; the first viewer found, then the first readable file, wins.
KernelLogPlan kernelLogPlan(const std::function<QString(const QString &)> &findProgram,
                            const std::function<bool(const QString &)> &readable);
// The viewers and files tried, in order.
const QStringList &kernelLogViewers();
const QStringList &kernelLogFiles();

// Carries out the plan for this machine; false (and logged) when nothing could be opened and
// the explaining panel was shown instead.
bool openKernelLog();
