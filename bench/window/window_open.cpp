// How long the main window takes from opening to its first painted frame, and how much memory
// it adds to the running application. Run on a display (bench/window_open.sh starts Xvfb):
// prints one line per opening, the first one cold (fonts, styles and icons loaded), then warm
// openings of a window built anew each time (closing drops it), and the resident memory.
#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "core/Vigilon.h"
#include "mail/EmailService.h"
#include "support/Settings.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class IdleCheck final : public Check {
public:
    explicit IdleCheck(const QString &className) : Check(className) {}
    void check(const CheckTrigger &) override {}
};

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Paint events reach the window's widgets; the first one ends the measurement.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("prefs.plist"))));
    registerDefaults();
    Vigilon controller(
        [] {
            std::vector<std::unique_ptr<Check>> checks;
            for (const CheckDescription &description : checkRegistry())
                checks.push_back(std::make_unique<IdleCheck>(QString::fromLatin1(description.className)));
            return checks;
        },
        nullptr);
    EmailService mail;
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    const long before = residentKiB();
    const int runs = argc > 1 ? atoi(argv[1]) : 10;
    long with = 0;
    for (int run = 0; run < runs; ++run) {
        FirstPaint paint;
        QElapsedTimer t;
        t.start();
        auto *window = new MainWindow(&controller, &mail, {});
        window->installEventFilter(&paint);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(&paint);
        window->show();
        while (!paint.painted)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double ms = t.nsecsElapsed() / 1e6;
        for (int i = 0; i < 20; ++i)
            app.processEvents();
        with = residentKiB();
        std::printf("opening %d: %.1f ms to the first painted frame, resident %ld KiB\n", run + 1, ms, with);
        window->close();
        delete window;
        app.processEvents();
    }
    std::printf("resident before %ld KiB, with the window open %ld KiB: +%.1f MB\n", before, with, (with - before) / 1024.0);
    return 0;
}
