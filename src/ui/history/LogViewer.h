// The application's log file in the history pane, shortened for reading: the program's name,
// process number and the bracket after them are left out of each line. Read and shortened off
// the main thread; the view shows the newest line.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <functional>

// The display text of a whole log file.
QString shortenedLogText(const QString &text);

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
