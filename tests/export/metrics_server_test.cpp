// The /metrics endpoint: the listen address as written on the command line (loopback unless an
// address is given), the text served to a real client, and a port that is already taken.
#include "export/MetricsServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
    const struct {
        const char *text;
        const char *address; // nullptr: refused
        int port;
    } cases[] = {
        {"127.0.0.1:9633", "127.0.0.1", 9633}, {"9633", "127.0.0.1", 9633},        {":9633", "127.0.0.1", 9633},
        {"localhost:80", "127.0.0.1", 80},     {"[::1]:9633", "::1", 9633},         {"0.0.0.0:9633", "0.0.0.0", 9633},
        {"127.0.0.1", nullptr, 0},             {"127.0.0.1:0", nullptr, 0},         {"127.0.0.1:70000", nullptr, 0},
        {"example.org:9633", nullptr, 0},      {"[::1]9633", nullptr, 0},           {"", nullptr, 0},
        {"[0:0::1]:80", "::1", 80},            {"[::]:9633", "::", 9633},           {"[fe80::1%lo]:9633", "fe80::1%lo", 9633},
        {"[fe80::1%nosuch0]:9633", nullptr, 0}, {"127.1:9633", nullptr, 0},         {"[::1%]:9633", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto where = metrics::parseListenAddress(QString::fromLatin1(c.text), &error);
        if (!c.address) {
            EXPECT_FALSE(where);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(where) << error.toStdString();
        EXPECT_EQ(where->address, QString::fromLatin1(c.address));
        EXPECT_EQ(where->port, c.port);
    }
}

TEST(MetricsEndpoint, ServesTheTextAtMetricsOnly)
{
    metrics::MetricsServer server([] { return QByteArray("vigilon_build_info{version=\"1\"} 1\n"); });
    QString error;
    ASSERT_TRUE(server.listen({QStringLiteral("127.0.0.1"), 0}, &error)) << error.toStdString();
    const QByteArray ok = fetch(server.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK\r\n")) << ok.constData();
    EXPECT_TRUE(ok.contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    EXPECT_TRUE(ok.endsWith("\r\n\r\nvigilon_build_info{version=\"1\"} 1\n")) << ok.constData();
    EXPECT_TRUE(fetch(server.port(), "GET / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404 "));
    EXPECT_TRUE(fetch(server.port(), "POST /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405 "));
}

TEST(MetricsEndpoint, PortInUseIsRefusedWithTheReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    metrics::MetricsServer server([] { return QByteArray(); });
    QString error;
    EXPECT_FALSE(server.listen({QStringLiteral("127.0.0.1"), taken.serverPort()}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("in use"), Qt::CaseInsensitive)) << error.toStdString();
}

namespace {

// A loopback connection that is not waited for (the server may not accept it yet).
int connectLater(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    return fd;
}

// Sends request on a fresh connection and reads until the server closes it or timeoutMs pass.
QByteArray fetchRaw(quint16 port, const QByteArray &request, int timeoutMs)
{
    const int fd = connectLater(port);
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    QByteArray answer;
    while (clock.elapsed() < timeoutMs) {
        pollfd p {fd, short(sent < request.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (errno != EAGAIN)
                break;
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

} // namespace

// A local user holding hundreds of connections open, each with half a request, against a monitor
// with few descriptors: the next scrape is still answered, and the monitor goes on.
TEST(MetricsEndpoint, SlowSendersHoldingManyConnectionsDoNotKeepOutTheNextScrape)
{
    const QString binary = QStringLiteral(VIGILON_BUILD_DIR "/src/app/vigilon");
    if (!QFileInfo::exists(binary))
        GTEST_SKIP() << "vigilon is not built";
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Few descriptors: a soft limit below the hard one, which the monitor raises to it.
    monitor.setChildProcessModifier([] {
        const rlimit few {200, 256};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    monitor.start(binary, {QStringLiteral("--headless"), QStringLiteral("--simulate"),
                           QStringLiteral(VIGILON_SOURCE_RESOURCES "/sim/healthy-apfs.json"), QStringLiteral("--metrics-listen"),
                           QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(monitor.waitForStarted(10000));
    QByteArray first;
    for (int k = 0; k < 100 && !first.startsWith("HTTP/1.1 200 OK"); ++k) {
        first = fetchRaw(port, "GET /metrics HTTP/1.1\r\n\r\n", 2000);
        QThread::msleep(100);
    }
    ASSERT_TRUE(first.startsWith("HTTP/1.1 200 OK")) << first.constData();
    QFile limits(QStringLiteral("/proc/%1/limits").arg(monitor.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    EXPECT_TRUE(limits.readAll().simplified().contains("Max open files 256 256 files")) << "the soft limit is raised";

    // Opened in batches, each connection sending half a request once it is through; those the
    // monitor never takes in are given up soon.
    std::vector<int> slow;
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<pollfd> waiting;
        for (int k = 0; k < 20; ++k)
            waiting.push_back({connectLater(port), POLLOUT, 0});
        QElapsedTimer clock;
        clock.start();
        for (size_t left = waiting.size(); left > 0 && clock.elapsed() < 300;) {
            if (::poll(waiting.data(), nfds_t(waiting.size()), 100) <= 0)
                continue;
            for (pollfd &p : waiting)
                if (p.fd >= 0 && p.revents) {
                    ::send(p.fd, "GET /metrics HTTP/1.1\r\n", 23, MSG_NOSIGNAL);
                    slow.push_back(p.fd);
                    p.fd = -p.fd - 1; // done: poll skips it
                    --left;
                }
        }
        for (const pollfd &p : waiting)
            if (p.fd >= 0)
                slow.push_back(p.fd);
    }
    const QByteArray answer = fetchRaw(port, "GET /metrics HTTP/1.1\r\n\r\n", 5000);
    for (int fd : slow)
        ::close(fd);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.constData();
    EXPECT_TRUE(answer.contains("vigilon_")) << answer.constData();
    EXPECT_EQ(monitor.state(), QProcess::Running);
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished(20000));
    EXPECT_EQ(monitor.exitCode(), 0);
}
