#include "mail/EmailSecrets.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

const char *const kService = "Vigilon SMTP";

QString itemKey(const QString &server, quint16 port, const QString &account)
{
    return QStringLiteral("%1@%2:%3").arg(account, server).arg(port);
}

// The secret store's jobs run on a thread of their own, with its own event loop; the caller
// waits for the answer on a condition variable. A local event loop in the caller would run the
// main thread's queued work inside the caller (half a history save, a second dispatch).
class SecretStoreThread {
public:
    static SecretStoreThread *instance()
    {
        static SecretStoreThread *thread = [] {
            auto *t = new SecretStoreThread;
            // Ended with the application, before the statics go.
            qAddPostRoutine([] { instance()->stop(); });
            return t;
        }();
        return thread;
    }

    // Runs start on the thread; it must call finish exactly once, there or later.
    void post(std::function<void()> start)
    {
        QMetaObject::invokeMethod(context_, std::move(start), Qt::QueuedConnection);
    }

private:
    SecretStoreThread()
    {
        thread_.setObjectName(QStringLiteral("secret store"));
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
    }
    void stop()
    {
        thread_.quit();
        thread_.wait(2000);
    }

    QThread thread_;
    QObject *context_ = nullptr;
};

// What a job answered, shared between its thread and the caller, who may have stopped waiting.
struct JobAnswer {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Starts the job made by makeJob on the secret store's thread and waits up to limit seconds
// for its answer. False when the limit passed first; the job then ends on its own.
bool runJob(const std::function<QKeychain::Job *()> &makeJob, double limit, const std::shared_ptr<JobAnswer> &answer)
{
    if (!QCoreApplication::instance())
        return false;
    SecretStoreThread::instance()->post([makeJob, answer] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, job] {
            std::lock_guard guard(answer->lock);
            answer->error = job->error();
            answer->errorString = job->errorString();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job); read && job->error() == QKeychain::NoError)
                answer->text = read->textData();
            answer->done = true;
            answer->cv.notify_all();
        });
        job->start();
    });
    std::unique_lock guard(answer->lock);
    return answer->cv.wait_for(guard, std::chrono::milliseconds(qint64(limit * 1000)), [&] { return answer->done; });
}

EmailSecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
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
    const QString key = itemKey(server, port, account);
    auto answer = std::make_shared<JobAnswer>();
    const bool answered = runJob([key] {
        auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
        job->setInsecureFallback(false);
        job->setKey(key);
        return job;
    }, limit_, answer);
    if (!answered) {
        tq_log_level(kLogError, "Error: the secret store did not answer within %i s", int(limit_));
        return Status::Unavailable;
    }
    const Status status = statusOf(answer->error);
    if (status == Status::Unavailable)
        tq_log_level(kLogError, "Error: the secret store did not give the e-mail password: %@", answer->errorString);
    if (status == Status::NotFound && defaultCollectionLocked(limit_)) {
        tq_log_level(kLogError, "Error: the secret store did not give the e-mail password: the keyring is locked");
        return Status::Unavailable;
    }
    if (password && status == Status::Ok)
        *password = answer->text;
    return status;
}

EmailSecretStore::Status KeychainSecretStore::write(const QString &server, quint16 port, const QString &account,
                                                    const QString &password)
{
    const QString key = itemKey(server, port, account);
    auto answer = std::make_shared<JobAnswer>();
    const bool answered = runJob([key, password] {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(password);
        return job;
    }, limit_, answer);
    if (!answered) {
        tq_log_level(kLogError, "Error: the secret store did not answer within %i s", int(limit_));
        return Status::Unavailable;
    }
    const Status status = statusOf(answer->error);
    if (status != Status::Ok)
        tq_log_level(kLogError, "Error: the secret store did not keep the e-mail password: %@", answer->errorString);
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
