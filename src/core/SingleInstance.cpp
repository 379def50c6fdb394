#include "core/SingleInstance.h"

#include "support/Format.h"
#include "support/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
// A request is one short line; anything longer is not from us.
constexpr qint64 kMaxRequest = 256;
} // namespace

SingleInstance::SingleInstance(QString supportFolder, QObject *parent)
    : QObject(parent), folder_(std::move(supportFolder))
{
}

SingleInstance::~SingleInstance() = default;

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

SingleInstance::Claim SingleInstance::claim(QString *error)
{
    lock_ = std::make_unique<QLockFile>(lockPath(folder_));
    // Only a live owner holds the lock, however old it is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError)
            return Claim::Running;
        *error = makeString("the lock file %@ cannot be created (%@)", lock_->fileName(),
                            lock_->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                         : QStringLiteral("unknown error"));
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
    QString host, app;
    if (!lock_ || !lock_->getLockInfo(pid, &host, &app))
        *pid = 0;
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
    if (lock_)
        lock_->unlock();
}
