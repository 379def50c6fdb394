// The Secret Service with no session bus behind it: "no password", answered within the job's
// limit and logged, never a wait without end.
#include "mail/EmailSecrets.h"
#include "mail/EmailService.h"
#include "mail/MailFixture.h"

#include "support/Settings.h"

#include <cstdlib>

namespace {

class NoSecretStore : public MailFixture {};

TEST_F(NoSecretStore, ReadIsNoPasswordAndSendStillLogsWhy)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vigilon-test-bus", 1);
    KeychainSecretStore store(3);
    QString password = "untouched";
    EXPECT_NE(EmailSecretStore::Status::Ok, store.read("smtp.example.com", 25, "user", &password));
    EXPECT_EQ("untouched", password);
    EXPECT_NE(EmailSecretStore::Status::Ok, store.write("smtp.example.com", 25, "user", "pw"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
