// Real servers on loopback for the e-mail tests: a certificate authority made for the run, the
// aiosmtpd server and the HTTPS relay stand-in beside this file, and their records.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace mailtest {

// The folder of the mail tests' helper scripts (not __FILE__: a compiler cache may make it relative).
inline QString here() { return QStringLiteral(VIGILON_TESTS_DIR "/mail"); }

inline bool haveTool(const QString &path) { return QFileInfo(path).isExecutable(); }

inline bool haveAiosmtpd()
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0;
}

inline bool run(const QStringList &cmd)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(cmd.front(), cmd.mid(1));
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Two authorities: "good" signs the server's certificate for 127.0.0.1 and localhost, "other"
// signs nothing the server uses.
struct Authorities {
    QTemporaryDir dir;
    bool ok = false;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    Authorities()
    {
        const QString o = QStringLiteral("/usr/bin/openssl");
        if (!haveTool(o))
            return;
        auto ca = [&](const char *name) {
            return run({o, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        QStringLiteral("/CN=Vigilon test %1").arg(name), "-keyout", path(name) + ".key", "-out",
                        path(name) + ".pem"});
        };
        QFile ext(path("ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        ok = ca("good") && ca("other") &&
             run({o, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"),
                  "-out", path("server.csr")}) &&
             run({o, "x509", "-req", "-in", path("server.csr"), "-CA", path("good.pem"), "-CAkey", path("good.key"),
                  "-CAcreateserial", "-days", "2", "-extfile", path("ext.cnf"), "-out", path("server.pem")});
    }
};

inline QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// One server process; stopped when the object goes.
struct Server {
    QTemporaryDir dir;
    QProcess process;
    int port = 0;
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool start(const QString &script, QStringList args)
    {
        args << "--port-file" << file("port");
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("/usr/bin/python3"), QStringList{here() + "/" + script} + args);
        for (int i = 0; i < 200 && process.state() != QProcess::NotRunning; ++i) {
            QFile f(file("port"));
            if (f.open(QIODevice::ReadOnly)) {
                port = f.readAll().toInt();
                return port > 0;
            }
            QThread::msleep(50);
        }
        return false;
    }
    ~Server()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace mailtest
