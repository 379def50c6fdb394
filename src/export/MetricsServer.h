// The /metrics endpoint of `vigilon --headless --metrics-listen ADDRESS:PORT`, for machines without
// node_exporter: a small HTTP/1.1 server on the main thread that answers "GET /metrics" with the
// latest text and closes the connection. Loopback unless an address is given.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace metrics {

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};

// "127.0.0.1:9633", "[::1]:9633", "0.0.0.0:9633", ":9633" and "9633" (both loopback); none, with
// the reason, for anything else.
std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error);

class MetricsServer : public QObject {
    Q_OBJECT
public:
    using TextProvider = std::function<QByteArray()>;
    explicit MetricsServer(TextProvider text, QObject *parent = nullptr);
    ~MetricsServer() override;

    // False with the reason (the port is in use, the address is not this machine's).
    bool listen(const ListenAddress &where, QString *error);
    quint16 port() const;

private:
    void accept();
    void answer(QTcpSocket *socket);

    TextProvider text_;
    QTcpServer *server_;
    QList<QTcpSocket *> open_; // the connections being served, oldest first
};

} // namespace metrics
