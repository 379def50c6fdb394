#include "mail/EmailSecrets.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>

namespace {

const char *const kService = "Vigilon SMTP";

QString itemKey(const QString &server, quint16 port, const QString &account)
{
    return QStringLiteral("%1@%2:%3").arg(account, server).arg(port);
}

// Runs a job with a local event loop and a time limit. False when the limit passed first; the
// job is then left to finish (and delete itself) on its own.
bool runJob(QKeychain::Job *job, double limit)
{
    if (!QCoreApplication::instance()) {
        delete job;
        return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [done, &loop] {
        *done = true;
        loop.quit();
    });
    QTimer::singleShot(int(limit * 1000), &loop, &QEventLoop::quit);
    job->start();
    if (!*done)
        loop.exec();
    return *done;
}

EmailSecretStore::Status statusOf(QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return EmailSecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return EmailSecretStore::Status::NotFound;
    default:
        return EmailSecretStore::Status::Unavailable;
    }
}

// A locked keyring answers a lookup with nothing, as if the entry did not exist (libsecret's
// unlock prompt fails without a display or is dismissed). So after "not found" the Secret Service
// is asked whether its default collection is locked; no answer within the limit counts as not.
bool defaultCollectionLocked(double limit)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    const int ms = int(limit * 1000);
    QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                        QStringLiteral("org.freedesktop.Secret.Service"),
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliasReply = bus.call(alias, QDBus::Block, ms);
    if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty())
        return false;
    const QString path = aliasReply.arguments().front().value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == QStringLiteral("/"))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage getReply = bus.call(get, QDBus::Block, ms);
    if (getReply.type() != QDBusMessage::ReplyMessage || getReply.arguments().isEmpty())
        return false;
    return getReply.arguments().front().value<QDBusVariant>().variant().toBool();
}

KeychainSecretStore &defaultStore()
{
    static KeychainSecretStore store;
    return store;
}

std::atomic<EmailSecretStore *> installed{nullptr};

} // namespace

EmailSecretStore::Status KeychainSecretStore::read(const QString &server, quint16 port, const QString &account,
                                                   QString *password)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(itemKey(server, port, account));
    QString found;
    Status status = Status::Unavailable;
    QObject::connect(job, &QKeychain::Job::finished, job, [&found, &status, job] {
        status = statusOf(job);
        if (status == Status::Ok)
            found = job->textData();
        else if (status == Status::Unavailable)
            tq_log_level(kLogError, "Error: the secret store did not give the e-mail password: %@", job->errorString());
    });
    if (!runJob(job, limit_)) {
        QObject::disconnect(job, nullptr, nullptr, nullptr);
        tq_log_level(kLogError, "Error: the secret store did not answer within %i s", int(limit_));
        return Status::Unavailable;
    }
    if (status == Status::NotFound && defaultCollectionLocked(limit_)) {
        tq_log_level(kLogError, "Error: the secret store did not give the e-mail password: the keyring is locked");
        return Status::Unavailable;
    }
    if (password && status == Status::Ok)
        *password = found;
    return status;
}

EmailSecretStore::Status KeychainSecretStore::write(const QString &server, quint16 port, const QString &account,
                                                    const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(itemKey(server, port, account));
    job->setTextData(password);
    Status status = Status::Unavailable;
    QObject::connect(job, &QKeychain::Job::finished, job, [&status, job] {
        status = statusOf(job);
        if (status != Status::Ok)
            tq_log_level(kLogError, "Error: the secret store did not keep the e-mail password: %@", job->errorString());
    });
    if (!runJob(job, limit_)) {
        QObject::disconnect(job, nullptr, nullptr, nullptr);
        tq_log_level(kLogError, "Error: the secret store did not answer within %i s", int(limit_));
        return Status::Unavailable;
    }
    return status;
}

QString secretServiceProblem()
{
    QString missing;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        missing = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                      ? QStringLiteral("there is no session D-Bus (DBUS_SESSION_BUS_ADDRESS is not set: no desktop session)")
                      : QStringLiteral("the session D-Bus cannot be reached (%1)").arg(bus.lastError().message());
    else if (!bus.interface() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
        missing = QStringLiteral("no Secret Service runs on the session D-Bus (a keyring such as GNOME Keyring, KWallet or "
                                 "KeePassXC with its Secret Service)");
    if (missing.isEmpty())
        return {};
    return missing + QStringLiteral(". Without a Secret Service, set \"DontUseTheKeychain\" to 1 and put the password in "
                                    "\"EmailPassword\" (vigilon-defaults write DontUseTheKeychain -int 1; vigilon-defaults write "
                                    "EmailPassword -string PASSWORD); it is then kept in the clear in the settings file (mode 0600).");
}

EmailSecretStore &emailSecretStore()
{
    EmailSecretStore *s = installed.load();
    return s ? *s : defaultStore();
}

void setEmailSecretStore(EmailSecretStore *store)
{
    installed.store(store);
}
