// A test interface of the real application (`vigilon --window-script FILE`): steps from a file
// drive the windows through their own operations, never by pixel positions, and print what the
// windows show. Modal panels are answered from the script. The VM tests use it; it is also a quick
// way to look at a window state by hand.
//
// One step per line; blank lines and lines starting with '#' are skipped:
//   open disk-tools              the main window on the S.M.A.R.T. check's disk tools
//   answer TEXT                  the next panel that has a button TEXT is answered with it
//   click DISK TOOL              a tool of a disk's row; DISK is its name, device path or kernel
//                                name (sda); TOOL: attributes, self-test, thresholds, accept, drive-tool, risk
//   wait-self-test SECONDS       until the followed self-test has ended (fails after SECONDS)
//   wait-readings SECONDS        until the drive tool has read every disk, then prints the rows
//   wait-panel SECONDS TEXT      until a panel whose title or text holds TEXT has been shown
//   history KIND NAME            prints the newest history value of NAME (KIND: its number)
//   quit                         ends the application with status 0
// Any failure prints "window-script: FAILED: …" and ends the application with status 1.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class AppDelegate;

class WindowScript : public QObject {
    Q_OBJECT
public:
    // finish ends the application with a status.
    WindowScript(AppDelegate &delegate, std::function<void(int status)> finish, QObject *parent = nullptr);
    ~WindowScript() override;

    // Reads and checks the steps; false with a message for the first line not understood.
    bool load(const QString &path, QString *error);
    // Runs the steps on the event loop, one after the other, from now on.
    void start();

    // The steps of a script text; an empty list and a message when a line is not understood.
    static QStringList parse(const QString &text, QString *error);

private:
    void next();
    bool step(const QString &line, QString *error);
    void fail(const QString &why);
    // Asks met every everyMs until it says yes or limitSeconds have passed, then calls then with
    // its last answer. The script goes on from then.
    void waitUntil(int limitSeconds, int everyMs, std::function<bool()> met, std::function<void(bool met)> then);

    AppDelegate &delegate_;
    std::function<void(int)> finish_;
    QStringList steps_;
    int at_ = 0;
    struct Alerts;
    std::unique_ptr<Alerts> alerts_;
};
