// The crash reports the system wrote for this program: apport's "/var/crash/*.crash" files of
// our executable, and the reports saved from systemd-coredump into the support folder's
// "CrashReports" folder. A support request carries the ones not sent before.
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

// Where crash reports are looked for, in order.
QStringList crashReportFolders();
void setCrashReportFolders(const QStringList &folders); // tests; empty restores the default
// The folder the systemd-coredump reports are saved into.
QString savedCrashReportFolder();

// Full paths of the reports of this program, folder by folder, sorted by name: files ending in
// ".crash" whose name is apport's form of our executable's path ("/" as "_"), whose name begins
// with the application's name (ignoring case), or whose ExecutablePath line names our
// executable. A folder that exists but cannot be read is logged and skipped.
QStringList appCrashLogFilenames();
// A report's text as a support request carries it: apport's encoded fields ("Key: base64", the
// core dump) left out, and everything from the first list of loaded libraries on ("ProcMaps:",
// or coredumpctl's "Found module" lines) cut off.
QString crashReportCut(const QString &text);
// The cut texts of appCrashLogFilenames.
QStringList appCrashLogs();

// The reports not sent before, joined, at most 99,999 characters; each one taken is marked
// "DSC_<path>" = 1. A report that would overflow the limit stays for a later request.
QString collectUnsentCrashReports();

// Saves what systemd-coredump keeps about crashes of our executable (`coredumpctl info`, at
// most the five newest, each call limited to a few seconds) into savedCrashReportFolder(), once
// per crash. Without coredumpctl nothing happens. Blocks: call from background work.
void importSystemdCoredumps();

} // namespace tq
