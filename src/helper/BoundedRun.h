// Running a program for the helper: no shell, a fixed environment, standard input from /dev/null,
// standard error discarded, standard output read up to a limit (a program that writes more is
// killed: nothing after the limit would be used), and a time limit after which the program and
// everything it started are killed.
// One descriptor of the helper's may be handed on under its own number; every other descriptor
// is closed in the child. The child dies with the helper.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tq::helper {

struct BoundedResult {
    bool launched = false;
    bool timedOut = false;
    bool truncated = false;          // more output than the limit came
    std::optional<int> exitStatus;   // none when it was killed by a signal
    QByteArray output;
    QString error;                   // why it did not launch
};

// command: absolute path of the executable, then its arguments. passFd: -1, or a descriptor
// the child keeps open at the same number.
BoundedResult runBounded(const QStringList &command, int passFd, double timeLimitSeconds, qint64 outputLimit,
                         const QString &workingDirectory = QStringLiteral("/"));

} // namespace tq::helper
