// The /metrics endpoint: the listen address as written on the command line (loopback unless an
// address is given), the text served to a real client, and a port that is already taken.
#include "export/MetricsServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// One request on a fresh connection; the server runs on this thread, so the wait turns the
// event loop.
QByteArray fetch(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer waited;
    // One timer for both loops: connecting may take 5 seconds, and the whole request ends at 10
    // seconds from here.
    waited.start();
    // A blocking wait would not do, because the server can accept the connection only while this
    // thread's event loop turns.
    while (socket.state() != QAbstractSocket::ConnectedState && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    socket.write(request);
    QByteArray answer;
    // The end of the answer is recognised by the server closing the connection. One that kept it
    // open would hold this loop until the time limit.
    while (socket.state() != QAbstractSocket::UnconnectedState && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForReadyRead(10);
        answer += socket.readAll();
    }
    // Bytes that arrived together with the close may still be in the socket's buffer after the
    // loop has ended.
    return answer + socket.readAll();
}

} // namespace

TEST(MetricsEndpoint, ListenAddresses)
{
    // A port alone, with or without the colon, means loopback. An address alone is refused, as are
    // port 0, 70000 (above 65535), a host name other than localhost, and a bracketed IPv6 address
    // without a colon before the port.
    const struct {
        const char *text;
        const char *address; // nullptr: refused
        int port;
    } cases[] = {
        {"127.0.0.1:9633", "127.0.0.1", 9633}, {"9633", "127.0.0.1", 9633},        {":9633", "127.0.0.1", 9633},
        {"localhost:80", "127.0.0.1", 80},     {"[::1]:9633", "::1", 9633},         {"0.0.0.0:9633", "0.0.0.0", 9633},
        {"127.0.0.1", nullptr, 0},             {"127.0.0.1:0", nullptr, 0},         {"127.0.0.1:70000", nullptr, 0},
        {"example.org:9633", nullptr, 0},      {"[::1]9633", nullptr, 0},           {"", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto where = metrics::parseListenAddress(QString::fromLatin1(c.text), &error);
        if (!c.address) {
            EXPECT_FALSE(where);
            EXPECT_FALSE(error.isEmpty());
            // A refused text has no address to compare, and the assertion below would end the test
            // before the remaining cases.
            continue;
        }
        ASSERT_TRUE(where) << error.toStdString();
        EXPECT_EQ(where->address, QHostAddress(QString::fromLatin1(c.address)));
        EXPECT_EQ(where->port, c.port);
    }
}

TEST(MetricsEndpoint, ServesTheTextAtMetricsOnly)
{
    metrics::MetricsServer server([] { return QByteArray("vigilon_build_info{version=\"1\"} 1\n"); });
    QString error;
    // Port 0 lets the system choose a free one, and port() then tells which. Here it is allowed,
    // although the command line's form refuses it.
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}, &error)) << error.toStdString();
    const QByteArray ok = fetch(server.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK\r\n")) << ok.constData();
    EXPECT_TRUE(ok.contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    // Starting the match at the blank line shows that the body is exactly the given text, with
    // nothing before or after it.
    EXPECT_TRUE(ok.endsWith("\r\n\r\nvigilon_build_info{version=\"1\"} 1\n")) << ok.constData();
    // Any path but the right one gives 404; the right path with another method gives 405.
    EXPECT_TRUE(fetch(server.port(), "GET / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404 "));
    EXPECT_TRUE(fetch(server.port(), "POST /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405 "));
}

TEST(MetricsEndpoint, PortInUseIsRefusedWithTheReason)
{
    // Holds its port until the end of the test, so the second listen is bound to meet it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    metrics::MetricsServer server([] { return QByteArray(); });
    QString error;
    EXPECT_FALSE(server.listen({QHostAddress(QHostAddress::LocalHost), taken.serverPort()}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("in use"), Qt::CaseInsensitive)) << error.toStdString();
}
