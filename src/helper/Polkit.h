// Asking polkit whether a caller on the system bus may do an action. With interaction only when
// the caller said it can answer (the D-Bus flag for interactive authorization): polkit then asks
// the caller's authentication agent for a password where its rules say auth_admin or auth_self.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace tq::helper {

enum class PolkitAnswer { Yes, No, Unavailable };

struct PolkitDecision {
    PolkitAnswer answer = PolkitAnswer::Unavailable;
    QString detail; // why it is no or unavailable
};

PolkitDecision checkAuthorization(const QDBusConnection &bus, const QString &busName, const QString &action);

// The CheckAuthorization call, and what its reply says.
QDBusMessage authorizationCall(const QString &busName, const QString &action, bool allowInteraction);
PolkitDecision decisionOf(const QDBusMessage &reply);

// How long polkit may take: a password typed into a dialog takes longer than a look at the rules.
inline constexpr int kPolkitTimeoutMs = 25000;
inline constexpr int kPolkitInteractiveTimeoutMs = 110000;

} // namespace tq::helper
