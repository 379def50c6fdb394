// Asking polkit whether a caller on the system bus may do an action, without interaction: the
// helper runs in the background and has nobody to show a password dialog to.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace tq::helper {

enum class PolkitAnswer { Yes, No, Unavailable };

struct PolkitDecision {
    PolkitAnswer answer = PolkitAnswer::Unavailable;
    QString detail; // why it is no or unavailable
};

PolkitDecision checkAuthorization(const QDBusConnection &bus, const QString &busName, const QString &action);

} // namespace tq::helper
