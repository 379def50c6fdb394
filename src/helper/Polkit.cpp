/*
 * Builds polkit's CheckAuthorization call for a bus name and turns the reply into a yes, a no or
 * no usable answer. HelperService sends the call asynchronously and hands the reply to decisionOf,
 * while checkAuthorization does both in one blocking step. A decision starts as Unavailable and
 * becomes Yes only when polkit's reply says so.
 */
#include "helper/Polkit.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>

namespace {

// polkit's subject: (sa{sv}), here a system bus name.
struct Subject {
    QString kind;
    QVariantMap details;
};

// Writing the two fields inside one structure gives the signature (sa{sv}); their order is part of
// the protocol.
QDBusArgument &operator<<(QDBusArgument &argument, const Subject &subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

// Not used for any reply here, but qDBusRegisterMetaType needs both operators.
const QDBusArgument &operator>>(const QDBusArgument &argument, Subject &subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

using Details = QMap<QString, QString>;

} // namespace

Q_DECLARE_METATYPE(Subject)

namespace tq::helper {

QDBusMessage authorizationCall(const QString &busName, const QString &action, bool allowInteraction)
{
    // The static makes the registration run once, even with several threads, and before the first
    // message carrying these types is built.
    static const bool registered = [] {
        qDBusRegisterMetaType<Subject>();
        qDBusRegisterMetaType<Details>();
        return true;
    }();
    Q_UNUSED(registered);

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                                       QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                                       QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                                       QStringLiteral("CheckAuthorization"));
    const Subject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), busName}}};
    // Flag 1: AllowUserInteraction.
    call << QVariant::fromValue(subject) << action << QVariant::fromValue(Details{}) << quint32(allowInteraction ? 1 : 0) << QString();
    // This sets the message header's flag, separate from the flags argument above; both follow
    // allowInteraction.
    call.setInteractiveAuthorizationAllowed(allowInteraction);
    return call;
}

// Blocks the calling thread for up to 25 seconds and never allows a password dialog.
PolkitDecision checkAuthorization(const QDBusConnection &bus, const QString &busName, const QString &action)
{
    return decisionOf(bus.call(authorizationCall(busName, action, false), QDBus::Block, kPolkitTimeoutMs));
}

PolkitDecision decisionOf(const QDBusMessage &reply)
{
    PolkitDecision decision;
    // An error named org.freedesktop.PolicyKit1.Error.Failed becomes No, whereas
    // org.freedesktop.DBus.Error.ServiceUnknown stays Unavailable.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        decision.detail = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // polkit itself answering "no such subject" is a refusal; its absence is not an answer.
        if (reply.errorName().startsWith(QLatin1String("org.freedesktop.PolicyKit1.")))
            decision.answer = PolkitAnswer::No;
        return decision;
    }
    if (reply.arguments().isEmpty()) {
        decision.detail = QStringLiteral("polkit gave an empty answer");
        return decision;
    }
    const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
    bool authorized = false, challenge = false;
    Details details;
    // The result is one structure (bba{ss}), read in wire order.
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    // The challenge flag only chooses the wording; an action that still needs authentication
    // counts as No.
    decision.answer = authorized ? PolkitAnswer::Yes : PolkitAnswer::No;
    if (!authorized)
        decision.detail = challenge ? QStringLiteral("the action needs an administrator's authentication")
                                    : QStringLiteral("the action is not allowed for this caller");
    return decision;
}

} // namespace tq::helper
