// Following the kernel log on Linux without looking at it while nothing is written.
//
// A syslog file: one inotify descriptor watches the file (written, truncated, moved or deleted)
// and its folder (a file of that name created or moved in: the logger's new file after a
// rotation). The journal: `journalctl -k -f` as a child, which prints only the kernel's new
// messages; its end (journald gone for good, the program killed) is logged once, told as a
// change (look again) and the child started anew some seconds later.
#pragma once

#include "platform/SystemLog.h"
#include "platform/linux/DescriptorWatch.h"
#include "support/Loop.h"

#include <QString>

#include <sys/types.h>

namespace tq::lnx {

class FileFollow final : public SystemLogFollow {
public:
    // Null when inotify is not available (logged).
    static std::unique_ptr<FileFollow> start(const QString &path, std::function<void()> grew);
    ~FileFollow() override = default;

private:
    FileFollow(const QString &path, int fd, std::function<void()> grew);
    void read();
    void watchFile();

    QString path_;
    QByteArray name_; // the file's name inside its folder
    int fd_;
    int fileWatch_ = -1;
    bool overflowLogged_ = false;
    std::function<void()> grew_;
    std::unique_ptr<DescriptorWatch> watch_;
};

class JournalFollow final : public SystemLogFollow {
public:
    JournalFollow(QString journalctl, std::function<void()> grew, double restartSeconds = 10);
    ~JournalFollow() override;

    bool running() const { return child_ > 0; }

private:
    bool spawn();
    void read();
    void lost();
    void ended();

    QString journalctl_;
    std::function<void()> grew_;
    double restartSeconds_;
    pid_t child_ = -1;
    bool lossLogged_ = false;
    double started_ = 0;
    std::unique_ptr<DescriptorWatch> watch_;
    Timer reap_;
    Timer restart_;
};

} // namespace tq::lnx
