#include "export/MetricsServer.h"

#include "support/Format.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace metrics {

namespace {
constexpr qsizetype kMaxRequest = 8192;
constexpr int kIdleMs = 10000; // a client that sends nothing is let go
// A scrape takes one connection for a moment: a few dozen at once are plenty. Above that the
// oldest is dropped, so that a slow sender holding many cannot keep out the next scrape.
constexpr qsizetype kMaxConnections = 32;
// Descriptors left for the checks (the system log, the history, the drive tools): a connection
// that would take one of the last of them is closed at once.
constexpr int kReservedDescriptors = 128;

int descriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(1 << 30))
        return 1 << 30;
    return int(limit.rlim_cur);
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A numeric IPv4 or IPv6 address (the latter with an optional "%interface" scope) as a socket
// address, and its text as the system writes it. False for anything else.
bool socketAddress(const QString &text, quint16 port, sockaddr_storage *address, socklen_t *length, QString *canonical)
{
    *address = {};
    char written[INET6_ADDRSTRLEN] = {};
    const QByteArray host = text.toLatin1();
    if (text.isEmpty() || host.contains('\0') || QString::fromLatin1(host) != text)
        return false;
    auto *v4 = reinterpret_cast<sockaddr_in *>(address);
    if (::inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof *v4;
        ::inet_ntop(AF_INET, &v4->sin_addr, written, sizeof written);
        *canonical = QString::fromLatin1(written);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(address);
    const qsizetype percent = host.indexOf('%');
    const QByteArray bare = percent < 0 ? host : host.left(percent);
    if (::inet_pton(AF_INET6, bare.constData(), &v6->sin6_addr) != 1)
        return false;
    QString scope;
    if (percent >= 0) {
        const QByteArray name = host.mid(percent + 1);
        bool numeric = false;
        const uint index = name.toUInt(&numeric);
        v6->sin6_scope_id = numeric ? index : ::if_nametoindex(name.constData());
        if (name.isEmpty() || v6->sin6_scope_id == 0)
            return false;
        scope = u'%' + QString::fromLatin1(name);
    }
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *length = sizeof *v6;
    ::inet_ntop(AF_INET6, &v6->sin6_addr, written, sizeof written);
    *canonical = QString::fromLatin1(written) + scope;
    return true;
}
} // namespace

std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error)
{
    QString host;
    QString port = text.trimmed();
    if (port.startsWith(u'[')) {
        const qsizetype close = port.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            *error = makeString("'%@' is not ADDRESS:PORT", text);
            return std::nullopt;
        }
        host = port.mid(1, close - 1);
        port = port.mid(close + 2);
    } else if (const qsizetype colon = port.lastIndexOf(u':'); colon >= 0) {
        host = port.left(colon);
        port = port.mid(colon + 1);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        *error = makeString("'%@' has no port number from 1 to 65535", text);
        return std::nullopt;
    }
    ListenAddress where;
    where.port = quint16(number);
    sockaddr_storage address;
    socklen_t length = 0;
    if (host.isEmpty() || host == u"localhost") {
        where.address = QStringLiteral("127.0.0.1");
    } else if (!socketAddress(host, where.port, &address, &length, &where.address)) {
        *error = makeString("'%@' is not an IP address", host);
        return std::nullopt;
    }
    return where;
}

// One client: what it sent so far, the answer while it is being written, and the notifiers of
// its descriptor. Owned by the server; deleted later, never from inside its own notifier.
class MetricsServer::Connection : public QObject {
public:
    Connection(int descriptor, QObject *parent)
        : QObject(parent), fd(descriptor), reading(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          writing(new QSocketNotifier(fd, QSocketNotifier::Write, this))
    {
        writing->setEnabled(false);
    }
    ~Connection() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd;
    QSocketNotifier *reading;
    QSocketNotifier *writing;
    QByteArray request;
    QByteArray response;
    qsizetype sent = 0;
    bool answered = false;
};

MetricsServer::MetricsServer(TextProvider text, QObject *parent) : QObject(parent), text_(std::move(text)) {}

MetricsServer::~MetricsServer()
{
    close();
}

void MetricsServer::close()
{
    for (Connection *c : std::as_const(open_))
        delete c;
    open_.clear();
    delete accepting_;
    accepting_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

bool MetricsServer::listen(const ListenAddress &where, QString *error)
{
    close();
    sockaddr_storage address;
    socklen_t length = 0;
    QString canonical;
    if (!socketAddress(where.address, where.port, &address, &length, &canonical)) {
        *error = makeString("'%@' is not an IP address", where.address);
        return false;
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one); // a restart takes the port at once
    if (address.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one); // "::" is IPv6 only, as "0.0.0.0" is IPv4 only
    sockaddr_storage bound {};
    socklen_t boundLength = sizeof bound;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 50) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        *error = systemError(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    accepting_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &MetricsServer::accept);
    return true;
}

quint16 MetricsServer::port() const { return port_; }

void MetricsServer::accept()
{
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors for a moment (another part of the program took the last
                // ones): the waiting client stays queued, and accepting goes on a second later.
                accepting_->setEnabled(false);
                QTimer::singleShot(1000, accepting_, [this] { accepting_->setEnabled(true); });
            }
            return;
        }
        // Descriptors are handed out lowest first: one this high means few are left.
        if (fd >= descriptorLimit() - kReservedDescriptors) {
            ::close(fd);
            continue;
        }
        if (open_.size() >= kMaxConnections)
            drop(open_.first());
        auto *connection = new Connection(fd, this);
        open_.append(connection);
        connect(connection->reading, &QSocketNotifier::activated, this, [this, connection] { read(connection); });
        connect(connection->writing, &QSocketNotifier::activated, this, [this, connection] { write(connection); });
        QTimer::singleShot(kIdleMs, connection, [this, connection] { drop(connection); });
    }
}

void MetricsServer::drop(Connection *connection)
{
    if (!open_.removeOne(connection))
        return;
    connection->reading->setEnabled(false);
    connection->writing->setEnabled(false);
    ::close(connection->fd);
    connection->fd = -1;
    connection->deleteLater();
}

void MetricsServer::read(Connection *connection)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            drop(connection); // closed by the client (or after our answer), or broken
            return;
        }
        if (connection->answered)
            continue; // what comes after the answer is read and let go until the client closes
        connection->request.append(buffer, n);
        if (connection->request.size() > kMaxRequest)
            break;
    }
    if (!connection->answered)
        answer(connection);
}

void MetricsServer::write(Connection *connection)
{
    while (connection->sent < connection->response.size()) {
        const ssize_t n = ::send(connection->fd, connection->response.constData() + connection->sent,
                                 size_t(connection->response.size() - connection->sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            connection->writing->setEnabled(true);
            return;
        }
        if (n < 0) {
            drop(connection);
            return;
        }
        connection->sent += n;
    }
    connection->writing->setEnabled(false);
    // All sent: our side is closed, and the connection ends when the client closes its side
    // (or at the idle limit), so that nothing it still sends resets the answer on its way.
    ::shutdown(connection->fd, SHUT_WR);
}

void MetricsServer::answer(Connection *connection)
{
    const QByteArray &request = connection->request;
    if (request.size() > kMaxRequest) {
        connection->answered = true;
        connection->response = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        write(connection);
        return;
    }
    if (!request.contains("\r\n\r\n") && !request.contains("\n\n"))
        return; // the rest comes later
    const QList<QByteArray> words = request.left(request.indexOf('\n')).trimmed().split(' ');
    QByteArray status = "200 OK", type = "text/plain; version=0.0.4; charset=utf-8", body;
    const QByteArray path = words.size() >= 2 ? words[1].left(words[1].indexOf('?') < 0 ? words[1].size() : words[1].indexOf('?')) : QByteArray();
    if (words.size() < 3 || (words[0] != "GET" && words[0] != "HEAD")) {
        status = "405 Method Not Allowed";
        type = "text/plain; charset=utf-8";
        body = "Vigilon answers GET /metrics only.\n";
    } else if (path != "/metrics") {
        status = "404 Not Found";
        type = "text/plain; charset=utf-8";
        body = "Vigilon's metrics are at /metrics.\n";
    } else {
        body = text_();
    }
    QByteArray response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n";
    if (words.value(0) != "HEAD")
        response += body;
    connection->answered = true;
    connection->response = response;
    connection->request.clear();
    write(connection);
}

} // namespace metrics
