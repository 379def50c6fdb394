// The other parties of the helper's bus tests, on a private bus given by its address:
//
//   bus_peer polkit ADDRESS
//       stands in for polkitd: CheckAuthorization says yes at once for a caller of uid 0, and
//       no after 300 ms (a slow look at the rules) for anyone else
//   bus_peer flood ADDRESS DEVICE CONNECTIONS CALLS SECONDS
//       opens CONNECTIONS connections and keeps CALLS SmartStatus(DEVICE) calls in flight on each
//       for SECONDS (each answer is followed by a new call, half a second later when the helper
//       said it was one too many); prints "sent N" once the first are
//       out, and at the end the replies counted by error name (or "ok"); exits when the last
//       call is answered or 60 s after the flood
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

class FakeAuthority final : public QDBusVirtualObject {
public:
    explicit FakeAuthority(QDBusConnection bus) : bus_(std::move(bus)) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.member() != QLatin1String("CheckAuthorization"))
            return false;
        // The subject (sa{sv}): its bus name.
        QString name;
        const QDBusArgument subject = message.arguments().value(0).value<QDBusArgument>();
        QString kind;
        QVariantMap details;
        subject.beginStructure();
        subject >> kind >> details;
        subject.endStructure();
        name = details.value(QStringLiteral("name")).toString();
        const uint uid = bus_.interface()->serviceUid(name).value();
        message.setDelayedReply(true);
        QDBusMessage reply = message.createReply();
        QDBusArgument result;
        result.beginStructure();
        result << (uid == 0) << false << QMap<QString, QString>();
        result.endStructure();
        reply << QVariant::fromValue(result);
        if (uid == 0)
            bus_.send(reply);
        else
            QTimer::singleShot(300, [bus = bus_, reply]() mutable { bus.send(reply); });
        return true;
    }

private:
    QDBusConnection bus_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<QMap<QString, QString>>();
    if (argc >= 3 && std::strcmp(argv[1], "polkit") == 0) {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("polkit"));
        FakeAuthority authority(bus);
        if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), &authority) ||
            !bus.registerService(QStringLiteral("org.freedesktop.PolicyKit1"))) {
            std::fprintf(stderr, "bus_peer: cannot stand in for polkit: %s\n", qPrintable(bus.lastError().message()));
            return 1;
        }
        return app.exec();
    }
    if (argc >= 7 && std::strcmp(argv[1], "flood") == 0) {
        const QString address = QString::fromLocal8Bit(argv[2]);
        const QString device = QString::fromLocal8Bit(argv[3]);
        const int connections = std::atoi(argv[4]);
        const int calls = std::atoi(argv[5]);
        QElapsedTimer clock;
        clock.start();
        const qint64 floodMs = qint64(std::atof(argv[6]) * 1000);
        int inFlight = 0;
        QMap<QString, int> answers;
        std::function<void(QDBusConnection)> send = [&](QDBusConnection bus) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.quorvex.Vigilon.Helper"), QStringLiteral("/com/quorvex/Vigilon/Helper"),
                                                               QStringLiteral("com.quorvex.Vigilon.Helper1"), QStringLiteral("SmartStatus"));
            call << device;
            ++inFlight;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120000), &app);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &app, [&, bus](QDBusPendingCallWatcher *w) {
                const QDBusMessage reply = w->reply();
                ++answers[reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("ok")];
                w->deleteLater();
                --inFlight;
                // A call refused as one too many is sent again a little later.
                if (clock.elapsed() < floodMs)
                    QTimer::singleShot(reply.errorName().endsWith(QLatin1String(".Busy")) ? 500 : 0, &app, [&send, bus] { send(bus); });
                else if (inFlight == 0)
                    app.quit();
            });
        };
        for (int c = 0; c < connections; ++c) {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("flood%1").arg(c));
            if (!bus.isConnected()) {
                std::fprintf(stderr, "bus_peer: no bus: %s\n", qPrintable(bus.lastError().message()));
                return 1;
            }
            for (int k = 0; k < calls; ++k)
                send(bus);
        }
        std::printf("sent %d\n", connections * calls);
        std::fflush(stdout);
        QTimer::singleShot(floodMs + 60000, &app, &QCoreApplication::quit);
        app.exec();
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            std::printf("%s %d\n", qPrintable(it.key()), it.value());
        return 0;
    }
    std::fprintf(stderr, "usage: bus_peer polkit ADDRESS | flood ADDRESS DEVICE CONNECTIONS CALLS SECONDS\n");
    return 2;
}
