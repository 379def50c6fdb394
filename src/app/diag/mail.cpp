// vigilon-diag mail: e-mail from a machine without a window.
//   mail status         the e-mail status line, its level and the recipients
//   mail test           sends the test mail with the current settings and prints the outcome
//   mail set-password   reads the SMTP password from standard input (no echo on a terminal) and
//                       keeps it in the secret store for "auth_user" on "smtp_server":"smtp_port"
#include "app/diag/Diag.h"
#include "app/diag/DiagMachine.h"

#include "core/Defaults.h"
#include "mail/EmailSecrets.h"
#include "mail/EmailService.h"
#include "support/Format.h"
#include "support/Settings.h"

#include <QJsonObject>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

QJsonObject statusJson(const EmailService &service)
{
    static const char *const levels[] = {"unknown", "error", "warning", "ok"};
    const int s = service.emailStatus();
    return QJsonObject{{"status", s},
                       {"level", levels[s >= 0 && s <= 3 ? s : 0]},
                       {"text", service.emailText()},
                       {"recipients", service.emailDescription()},
                       {"configuration", EmailService::currentEmailConfig()}};
}

QString readPassword()
{
    termios old{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        fputs("SMTP password: ", stderr);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        fputs("\n", stderr);
    }
    return line;
}

int runMail(const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto machine = chooseDiagMachine(args, &error);
    if (!machine)
        return diagError(error);
    registerDefaults();
    const QString what = args.value(0);
    EmailService service([] { return nullptr; });
    if (what == QLatin1String("status") && args.size() == 1) {
        service.calculateEmailStatus();
        return printJson(QJsonDocument(statusJson(service)));
    }
    if (what == QLatin1String("test") && args.size() == 1) {
        // The stored password is used as it is; nothing is written to the secret store.
        const bool sent = service.sendMailWithSubject(
            tq::localized(QStringLiteral("Vigilon Test Email")),
            tq::localized(QStringLiteral("This is a test email from Vigilon, sent by 'vigilon-diag mail test'.")), 10, false);
        service.calculateEmailStatus();
        QJsonObject out = statusJson(service);
        out.insert("sent", sent);
        if (!sent)
            out.insert("details", defaultString(QStringLiteral("lastEmailDetails")));
        printJson(QJsonDocument(out));
        return sent ? 0 : 1;
    }
    if (what == QLatin1String("set-password") && args.size() == 1) {
        const QString server = defaultString(QStringLiteral("smtp_server"));
        const QString user = defaultString(QStringLiteral("auth_user"));
        if (server.isEmpty() || user.isEmpty())
            return diagError(QStringLiteral("mail set-password: set smtp_server and auth_user first"));
        // Asked before the password: without a Secret Service the answer is the fallback.
        if (const QString missing = secretServiceProblem(); !missing.isEmpty())
            return diagError(QStringLiteral("mail set-password: the password cannot be kept: ") + missing);
        const QString password = readPassword();
        if (password.isEmpty())
            return diagError(QStringLiteral("mail set-password: no password given"));
        const auto status = emailSecretStore().write(server, quint16(defaultInt(QStringLiteral("smtp_port"))), user, password);
        if (status != EmailSecretStore::Status::Ok) {
            const QString missing = secretServiceProblem();
            return diagError(QStringLiteral("mail set-password: the secret store did not keep the password")
                             + (missing.isEmpty() ? QString() : QStringLiteral(": ") + missing));
        }
        EmailService::passwordFieldEdited();
        tq_defaults_synchronize();
        return printJson(QJsonDocument(QJsonObject{{"stored", true}, {"account", user}, {"server", server}}));
    }
    return diagError(QStringLiteral("mail: expected status, test or set-password"));
}

const DiagRegistration registerMail(
    {"mail", "status | test | set-password  e-mail status, send the test mail, store the SMTP password", runMail});

} // namespace
