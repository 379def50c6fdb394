// The /metrics endpoint of `vigilon --headless --metrics-listen ADDRESS:PORT`, for machines without
// node_exporter: a small HTTP/1.1 server on the main thread that answers "GET /metrics" with the
// latest text and closes the connection. Loopback unless an address is given.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

namespace metrics {

struct ListenAddress {
    QString address; // numeric, as the system writes it: "127.0.0.1", "::1", "fe80::1%eth0"
    quint16 port = 0;
    bool isIPv6() const { return address.contains(u':'); }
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
    class Connection;
    void accept();
    void read(Connection *connection);
    void write(Connection *connection);
    void answer(Connection *connection);
    void drop(Connection *connection);
    void close();

    TextProvider text_;
    int fd_ = -1;
    quint16 port_ = 0;
    QSocketNotifier *accepting_ = nullptr;
    QList<Connection *> open_; // the connections being served, oldest first
};

} // namespace metrics
