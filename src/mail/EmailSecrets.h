// Where the SMTP password lives: the desktop's secret store (the Secret Service, through
// QtKeychain). Every job has its own time limit, so a locked, missing or hung secret store is
// "no password", never a wait without end.
#pragma once

#include <QString>

#include <optional>

class EmailSecretStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    virtual ~EmailSecretStore() = default;
    // The password of the account on the server; Unavailable when the store could not answer.
    virtual Status read(const QString &server, quint16 port, const QString &account, QString *password) = 0;
    virtual Status write(const QString &server, quint16 port, const QString &account, const QString &password) = 0;
};

// The Secret Service. The item is named "<account>@<server>:<port>" in the service
// "Vigilon SMTP", which names the account, the server and the port as an Internet password item does.
class KeychainSecretStore final : public EmailSecretStore {
public:
    explicit KeychainSecretStore(double limitSeconds = 10) : limit_(limitSeconds) {}
    Status read(const QString &server, quint16 port, const QString &account, QString *password) override;
    Status write(const QString &server, quint16 port, const QString &account, const QString &password) override;

private:
    double limit_;
};

// What keeps the Secret Service from being reached, in words for the user ("there is no session
// D-Bus ..."), and the documented way around it; empty when a Secret Service is on the bus.
QString secretServiceProblem();

// The store in use (the Secret Service unless a test installed another). Not owned.
EmailSecretStore &emailSecretStore();
void setEmailSecretStore(EmailSecretStore *store);
