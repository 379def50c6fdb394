// One monitor per user and support folder. The first process takes a lock file and listens on a
// local socket; a later start finds the
// lock held, hands its request to the running process over the socket ("show" opens the main
// window there) and exits instead of writing the same log, settings and history a second time.
//
// The lock is an flock(2) on the lock file, which holds the owner's process id as text. Only a
// process holding the flock counts as running: the kernel lets go of it when the process ends
// (even by SIGKILL or a power loss), so an empty file, one with garbage or one naming a process
// of another host is stale and taken over.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // this process is the monitor of the folder; requests arrive as requested()
        Running, // another process has the folder: hand over and exit
        Failed,  // the lock could not be made (a full disk): the reason in *error; the caller
                 // runs all the same rather than not at all
    };

    explicit SingleInstance(QString supportFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim(QString *error);

    // In a second process: passes request to the running one and waits up to timeoutMs for its
    // answer. True when it answered; *pid is its process id (from the answer, or from the lock
    // file when it did not answer).
    bool handOver(const QString &request, qint64 *pid, QString *error, int timeoutMs = 3000);

    // The local socket's path for a support folder: in $XDG_RUNTIME_DIR when there is one,
    // named after a hash of the folder so that two support folders never share it.
    static QString socketPath(const QString &supportFolder);
    // The lock file: in $XDG_RUNTIME_DIR when there is one (named like the socket), else
    // "Vigilon.lock" in the support folder.
    static QString lockPath(const QString &supportFolder);

    // Lets go of the lock and the socket (before starting a new instance of ourselves).
    void release();

signals:
    // A later start asked for something ("show", "show-icon", "headless"); it has been answered
    // and logged already.
    void requested(const QString &request);

private:
    static int listenAt(const QString &path, QString *error);
    void serve(int peer);

    QString folder_;
    int lockFd_ = -1;       // holds the flock while this process is the monitor
    QString lockFileName_;
    int listenFd_ = -1;     // the local socket later starts connect to
    QSocketNotifier *listening_ = nullptr;
};
