// Writing the metrics file for node_exporter's textfile collector: atomically, so that a scrape
// never reads half a file. The text goes to a temporary file in the same folder (".vigilon.prom.XXXXXX",
// which the collector ignores as it does not end in ".prom"), is flushed to the disk, and is
// renamed over "vigilon.prom"; the folder is flushed too.
//
// The folder must exist and be a real folder: a symbolic link is refused, with a line saying
// where it points. Vigilon may run as root; a link can be turned elsewhere by whoever owns the
// folder it sits in, and the file would follow it. Name the folder the link points to instead.
#pragma once

#include <QByteArray>
#include <QString>

namespace metrics {

inline const QString kTextfileName = QStringLiteral("vigilon.prom");

struct WriteOutcome {
    bool ok = false;
    QString error; // why not, for the log: "/var/lib/x does not exist", "... : No space left on device"
};

// Why a folder cannot take the file, in the user's words; empty when it can (it exists, is a real
// folder, and this process may create files in it).
QString folderProblem(const QString &folder);

// Writes text to folder/fileName atomically; on failure nothing of it is left behind and an
// existing file stays as it was.
WriteOutcome writeAtomically(const QString &folder, const QByteArray &text, const QString &fileName = kTextfileName);

} // namespace metrics
