// The application's log file in the history pane, shortened for reading: the program's name,
// process number and the bracket after them are left out of each line. Read and shortened off
// the main thread; the view shows the newest line.
#pragma once

#include <QIODevice>
#include <QPlainTextEdit>
#include <QString>

#include <functional>

// The display text of a whole log file.
QString shortenedLogText(const QString &text);
// The display text of a log read from a device in pieces of chunkBytes (cut after line breaks),
// keeping only its last `keep` characters from a line's start on, behind a first line saying
// that earlier lines are left out. Memory stays near chunkBytes and keep whatever the file's size.
QString shortenedLogTail(QIODevice &device, qsizetype keep, qint64 chunkBytes = 1 << 20);

class LogViewer : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogViewer(QWidget *parent = nullptr);

    // Reads the file again (logfileReload); done runs on the main thread once it is shown.
    void reload(std::function<void()> done = {});
    // Opens the whole file with the desktop's handler for text files (logfileOpen).
    void openInDesktop();

    static QString logFilePath();
};
