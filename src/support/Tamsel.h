// Start-up of the support library: the support folder must be a folder (created when missing),
// uncaught exceptions are recorded in the settings before the process ends, the C library's
// random numbers are seeded.
#pragma once

#include <QString>

namespace tq {

class Tamsel {
public:
    // Runs the start-up checks; a support folder that is a file or a link, or one that cannot be
    // created, is shown as an alert and ends the process with status 1.
    static void create();

    // Records an uncaught exception ("Date: %@ Exception:%@", at most ten kept), shows the fatal
    // problem-report panel and ends the process with status 1. description, reason and extra as the exception gives them.
    [[noreturn]] static void exceptionHandler(const QString &name, const QString &reason, const QString &extra);

    // The support folder's problem, or an empty text when it is usable (created if missing).
    static QString checkSupportFolder(const QString &path);
};

} // namespace tq
