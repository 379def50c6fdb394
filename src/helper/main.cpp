// vigilon-helper: the privileged part of Vigilon. Started by the system bus when a caller first
// needs it, it answers S.M.A.R.T. status queries and runs smartctl for the user's Vigilon, each
// call authorised by polkit, and ends after a while without calls.
//
// Usage: vigilon-helper [--idle-seconds N]
#include "helper/HelperRules.h"
#include "helper/HelperService.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    double idleSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc) {
            idleSeconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--idle-seconds N]\n", argv[0]);
            return 2;
        }
    }
    if (idleSeconds <= 0)
        idleSeconds = 30;
    QCoreApplication app(argc, argv);
    tq::setPreferencesRingEnabled(false); // no settings of root's are written

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vigilon-helper: no system bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    tq::helper::HelperService service(bus);
    if (!bus.registerVirtualObject(QString::fromLatin1(tq::helper::kObjectPath), &service)) {
        std::fprintf(stderr, "vigilon-helper: cannot register the object\n");
        return 1;
    }
    if (!bus.registerService(QString::fromLatin1(tq::helper::kServiceName))) {
        std::fprintf(stderr, "vigilon-helper: cannot own %s: %s\n", tq::helper::kServiceName, qPrintable(bus.lastError().message()));
        return 1;
    }
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, &app, [&] {
        if (service.idleFor(qint64(idleSeconds * 1000))) {
            // Give the name up first: a call that comes now starts a new helper.
            bus.unregisterService(QString::fromLatin1(tq::helper::kServiceName));
            app.quit();
        }
    });
    idle.start(250);
    return app.exec();
}
