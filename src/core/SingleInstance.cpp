#include "core/SingleInstance.h"

#include "support/Format.h"
#include "support/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A request is one short line; anything longer is not from us.
constexpr qint64 kMaxRequest = 256;
} // namespace

SingleInstance::SingleInstance(QString supportFolder, QObject *parent)
    : QObject(parent), folder_(std::move(supportFolder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

namespace {

QString folderKey(const QString &supportFolder)
{
    const QString canonical = QDir(supportFolder).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(supportFolder) : canonical;
}

// The per-user runtime folder (a tmpfs that only its owner enters), or none.
QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QString();
}

QString hashedName(const QString &key, const char *extension)
{
    return QStringLiteral("vigilon-%1.%2")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)),
             QLatin1String(extension));
}

} // namespace

QString SingleInstance::socketPath(const QString &supportFolder)
{
    const QString key = folderKey(supportFolder);
    const QString name = hashedName(key, "socket");
    QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        // No per-user runtime folder (a service, a su shell): the support folder itself, which
        // only its owner can enter, unless its path is too long for a socket address.
        runtime = (key.size() + name.size() < 100) ? key : QDir::tempPath();
    return runtime + u'/' + name;
}

QString SingleInstance::lockPath(const QString &supportFolder)
{
    // In the runtime folder when there is one: a full disk under the support folder must not
    // keep the monitor from starting.
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? supportFolder + QStringLiteral("/Vigilon.lock")
                             : runtime + u'/' + hashedName(folderKey(supportFolder), "lock");
}

namespace {

// The process id written in a lock file, or 0 when it holds none.
qint64 lockOwner(int fd)
{
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    char *end = nullptr;
    const long long pid = std::strtoll(text, &end, 10);
    return end != text && pid > 0 ? qint64(pid) : 0;
}

} // namespace

SingleInstance::Claim SingleInstance::claim(QString *error)
{
    lockFileName_ = lockPath(folder_);
    const QByteArray name = QFile::encodeName(lockFileName_);
    // A few rounds: a monitor that ends removes its lock file while holding the lock, so the file
    // we opened may be gone from the folder by the time the lock is ours.
    for (int round = 0; round < 8; ++round) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            *error = makeString("the lock file %@ cannot be created (%@)", lockFileName_, QString::fromLocal8Bit(std::strerror(errno)));
            return Claim::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                return Claim::Running;
            *error = makeString("the lock file %@ cannot be locked (%@)", lockFileName_, QString::fromLocal8Bit(std::strerror(why)));
            return Claim::Failed;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::stat(name.constData(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // Ours now, whatever the file said before (nothing, garbage, a process that is gone).
        const QByteArray owner = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, owner.constData(), size_t(owner.size()), 0) != owner.size())
            tq_log_level(kLogWarning, "Cannot write the process id into the lock file %@: %@", lockFileName_,
                         QString::fromLocal8Bit(std::strerror(errno)));
        lockFd_ = fd;
        break;
    }
    if (lockFd_ < 0) {
        *error = makeString("the lock file %@ keeps being replaced", lockFileName_);
        return Claim::Failed;
    }

    const QString path = socketPath(folder_);
    // We hold the lock: a socket file left at the path belongs to a process that is gone.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        // Still the one monitor: later starts see the lock and exit without an answer.
        tq_log_level(kLogWarning, "Cannot listen on %@ for later starts of the application: %@", path, server_->errorString());
        return Claim::First;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kMaxRequest)
                        peer->abort();
                    return;
                }
                const QString request = QString::fromUtf8(peer->readLine(kMaxRequest)).trimmed();
                peer->write(QByteArray::number(qint64(::getpid())) + '\n');
                peer->flush();
                peer->disconnectFromServer();
                tq_log_level(kLogNotice, "Vigilon was started again (%@); this instance goes on running", request);
                emit requested(request);
            });
        }
    });
    return Claim::First;
}

bool SingleInstance::handOver(const QString &request, qint64 *pid, QString *error, int timeoutMs)
{
    *pid = 0;
    const int fd = ::open(QFile::encodeName(lockPath(folder_)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd >= 0) {
        *pid = lockOwner(fd);
        ::close(fd);
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath(folder_));
    QElapsedTimer clock;
    clock.start();
    if (!socket.waitForConnected(timeoutMs)) {
        *error = socket.errorString();
        return false;
    }
    socket.write(request.toUtf8() + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            *error = QStringLiteral("no answer");
            return false;
        }
    }
    bool ok = false;
    const qint64 answered = socket.readLine(64).trimmed().toLongLong(&ok);
    if (ok)
        *pid = answered;
    return true;
}

void SingleInstance::release()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0) {
        // Removed while still held, so that a start in between finds it gone and makes a new one.
        ::unlink(QFile::encodeName(lockFileName_).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}
