// Waiting for a change of one file without looking at it again and again: inotify watches the
// folder that holds the file (a replacement by rename is a change of the folder, not of the old
// file) and, when the file is a symbolic link, the folder that holds its target. A thread waits
// in wait() until the file was touched, another thread called wake(), or a moment passed.
//
// Where the folder cannot be watched (it does not exist yet, the inotify limits are reached)
// armed() is false; the caller then looks at the file on its own schedule and calls arm() again.
#pragma once

#include <QByteArray>

#include <chrono>

namespace tq {

class FileWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit FileWatch(const QByteArray &nativePath);
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    // Places the watches anew; false when none could be placed.
    bool arm();
    bool armed() const { return armed_; }

    // From any thread: the current wait, or the next one, returns at once.
    void wake();

    struct Outcome {
        bool touched = false; // something happened to the file (or may have: the queue overflowed)
        bool woken = false;   // wake() was called
    };
    // Waits until something happens or until the moment (Clock::time_point::max(): no limit).
    Outcome wait(Clock::time_point until);

private:
    void disarm();
    // Reads the queued events; true when one concerns the file.
    bool drain();

    const QByteArray path_;
    int inotify_ = -1;
    int wake_ = -1; // an eventfd
    int folderWatch_ = -1;
    int targetWatch_ = -1;
    QByteArray name_;       // the file's name in its folder
    QByteArray targetName_; // the link target's name in its folder
    bool armed_ = false;
};

} // namespace tq
