#include "core/SingleInstance.h"

#include "support/Format.h"
#include "support/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    QString why;
    listenFd_ = listenAt(path, &why);
    if (listenFd_ < 0) {
        // Still the one monitor: later starts see the lock and exit without an answer.
        tq_log_level(kLogWarning, "Cannot listen on %@ for later starts of the application: %@", path, why);
        return Claim::First;
    }
    listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // none waiting, or out of descriptors: the next start tries again
            }
            serve(peer);
        }
    });
    return Claim::First;
}

// The local socket at path, listening, or -1 with the reason. Only its owner may connect: the
// mode is set on the socket before it is bound, which the kernel gives the file it makes.
int SingleInstance::listenAt(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("the path is too long for a local socket");
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // We hold the lock: a socket file left at the path belongs to a process that is gone.
    ::unlink(name.constData());
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// One later start on its connection: its request line comes, our process id goes back.
void SingleInstance::serve(int peer)
{
    auto *reading = new QSocketNotifier(peer, QSocketNotifier::Read, this);
    auto request = std::make_shared<QByteArray>();
    auto done = [reading, peer] {
        reading->setEnabled(false);
        reading->deleteLater();
        ::close(peer);
    };
    connect(reading, &QSocketNotifier::activated, this, [this, reading, peer, request, done] {
        if (!reading->isEnabled())
            return;
        char buffer[kMaxRequest + 1];
        for (;;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                done(); // gone before its line was whole
                return;
            }
            request->append(buffer, n);
            if (request->contains('\n') || request->size() > kMaxRequest)
                break;
        }
        const qsizetype end = request->indexOf('\n');
        if (end < 0) {
            if (request->size() > kMaxRequest)
                done(); // not from us
            return;
        }
        const QString text = QString::fromUtf8(request->left(std::min<qsizetype>(end, kMaxRequest))).trimmed();
        const QByteArray answer = QByteArray::number(qint64(::getpid())) + '\n';
        // A few bytes into an empty socket buffer: they go at once.
        (void)::send(peer, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        done();
        tq_log_level(kLogNotice, "Vigilon was started again (%@); this instance goes on running", text);
        emit requested(text);
    });
}

namespace {

// Waits until fd is ready for events, or the time left is over.
bool waitFor(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        pollfd p {fd, events, 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool SingleInstance::handOver(const QString &request, qint64 *pid, QString *error, int timeoutMs)
{
    *pid = 0;
    const int fd = ::open(QFile::encodeName(lockPath(folder_)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd >= 0) {
        *pid = lockOwner(fd);
        ::close(fd);
    }
    QElapsedTimer clock;
    clock.start();
    const QByteArray name = QFile::encodeName(socketPath(folder_));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("the path is too long for a local socket");
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{socket};
    // A local connect is made at once, or refused at once; a full backlog (EAGAIN) is tried
    // again for a while.
    while (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || clock.elapsed() >= timeoutMs) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::usleep(10000);
    }
    const QByteArray line = request.toUtf8() + '\n';
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t n = ::send(socket, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLOUT, clock, timeoutMs)))) {
            continue;
        } else {
            *error = n < 0 && errno != EAGAIN ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("no answer");
            return false;
        }
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitFor(socket, POLLIN, clock, timeoutMs)) {
            *error = QStringLiteral("no answer");
            return false;
        }
        char buffer[64];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            *error = QStringLiteral("no answer");
            return false;
        }
        answer.append(buffer, n);
        if (answer.size() > 64)
            break;
    }
    bool ok = false;
    const qint64 answered = answer.left(answer.indexOf('\n')).trimmed().toLongLong(&ok);
    if (ok)
        *pid = answered;
    return true;
}

void SingleInstance::release()
{
    if (listening_) {
        delete listening_;
        listening_ = nullptr;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (lockFd_ >= 0) {
        // Removed while still held, so that a start in between finds it gone and makes a new one.
        ::unlink(QFile::encodeName(lockFileName_).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}
