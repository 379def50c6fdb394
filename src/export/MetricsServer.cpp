#include "export/MetricsServer.h"

#include "support/Format.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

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
    if (host.isEmpty() || host == u"localhost") {
        where.address = QHostAddress(QHostAddress::LocalHost);
    } else if (!where.address.setAddress(host)) {
        *error = makeString("'%@' is not an IP address", host);
        return std::nullopt;
    }
    return where;
}

MetricsServer::MetricsServer(TextProvider text, QObject *parent)
    : QObject(parent), text_(std::move(text)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &MetricsServer::accept);
    // Out of descriptors for a moment (another part of the program took the last ones), the
    // server stops accepting for good: it tries again a second later.
    connect(server_, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(1000, server_, [this] { server_->resumeAccepting(); });
    });
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const ListenAddress &where, QString *error)
{
    if (server_->listen(where.address, where.port))
        return true;
    *error = server_->errorString();
    return false;
}

quint16 MetricsServer::port() const { return server_->serverPort(); }

void MetricsServer::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // Descriptors are handed out lowest first: one this high means few are left.
        if (socket->socketDescriptor() >= descriptorLimit() - kReservedDescriptors) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (open_.size() >= kMaxConnections) {
            QTcpSocket *oldest = open_.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        open_.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { open_.removeOne(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        QTimer::singleShot(kIdleMs, socket, [socket] { socket->abort(); });
    }
}

void MetricsServer::answer(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > kMaxRequest) {
        socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (!request.contains("\r\n\r\n") && !request.contains("\n\n")) {
        socket->setProperty("request", request); // the rest comes later
        return;
    }
    socket->setProperty("request", QVariant());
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
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace metrics
