// How long the main window takes from opening to its first whole frame, and how much memory it
// adds to the running application and keeps after it closed. Run on a display
// (bench/window_open.sh starts Xvfb): prints one line per opening, the first one cold (fonts,
// styles and icons loaded), then warm openings of a window built anew each time (closing drops
// it), and the memory: resident, and the heap in use (malloc's live blocks, which leaves out the
// pages the allocator keeps for later and so shows what the openings really keep).
//
// The window is the one a user opens: the registered checks on a simulated machine
// (SIM_MACHINE, default the healthy laptop), after their first runs, with a history of a few
// weeks of attribute values. The frame counts as painted when every widget visible in it has had
// its paint event, not at the first child's.
#include "core/CheckRegistry.h"
#include "core/Defaults.h"
#include "core/Vigilon.h"
#include "history/CheckKinds.h"
#include "history/HistoryStore.h"
#include "mail/EmailService.h"
#include "platform/Platform.h"
#include "platform/sim/SimulatedMachine.h"
#include "support/Environment.h"
#include "support/Loop.h"
#include "support/Settings.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QSet>
#include <QWindow>

#include <cstdio>
#include <malloc.h>

namespace {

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

// Bytes handed out by malloc and not yet freed: what the process keeps, without the pages the
// allocator holds on to.
long heapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// Paint events of the window's widgets; the frame is whole when every widget with a visible
// part on the screen has had one.
class WholeFrame : public QObject {
public:
    QSet<QObject *> painted;
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted.insert(watched);
        return false;
    }
    bool whole(QWidget *window) const
    {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return false;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() && !w->visibleRegion().isEmpty() && !painted.contains(w))
                return false;
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    tq::SettingsStore::resetShared(std::make_unique<tq::SettingsStore>(dir.filePath(QStringLiteral("prefs.plist"))));
    registerDefaults();
    QString why;
    const QString file = qEnvironmentVariable("SIM_MACHINE", QStringLiteral(VIGILON_SOURCE_DIR "/resources/sim/healthy-apfs.json"));
    auto machine = tq::sim::SimulatedMachine::load(file, &why);
    if (!machine) {
        std::fprintf(stderr, "window_open: %s: %s\n", qPrintable(file), qPrintable(why));
        return 1;
    }
    tq::setPlatform(machine.get());
    // A few weeks of attribute values of four disks, one reading every hour.
    if (HistoryStore *history = HistoryStore::shared()) {
        tq::ScopedVirtualLoop loop(QDateTime::currentDateTimeUtc().addDays(-28));
        for (int hour = 0; hour < 28 * 24; ++hour) {
            for (int disk = 0; disk < 4; ++disk)
                for (int attribute = 0; attribute < 12; ++attribute)
                    history->addEntry(kCheckSMARTAttributeRaw, QStringLiteral("disk%1: Attribute_%2").arg(disk).arg(attribute),
                                      float(hour + attribute));
            loop->advance(3600);
        }
        history->saveAction();
    }
    Vigilon controller(makeRegisteredChecks, nullptr);
    EmailService mail;
    // The checks' first runs, so that the window shows what they found.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        app.processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    const long before = residentKiB();
    const long heapBefore = heapKiB();
    const int runs = argc > 1 ? atoi(argv[1]) : 10;
    long with = 0;
    long afterFirst = 0;
    long heapAfterFirst = 0;
    for (int run = 0; run < runs; ++run) {
        WholeFrame frame;
        QElapsedTimer t;
        t.start();
        auto *window = new MainWindow(&controller, &mail, {});
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(&frame);
        window->installEventFilter(&frame);
        window->show();
        while (!frame.whole(window) && t.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double ms = t.nsecsElapsed() / 1e6;
        for (int i = 0; i < 20; ++i)
            app.processEvents();
        with = residentKiB();
        std::printf("opening %d: %.1f ms to the first whole frame, resident %ld KiB\n", run + 1, ms, with);
        window->close();
        delete window;
        for (int i = 0; i < 20; ++i)
            app.processEvents();
        if (run == 0) {
            afterFirst = residentKiB();
            heapAfterFirst = heapKiB();
        }
    }
    const long after = residentKiB();
    const long heapAfter = heapKiB();
    std::printf("resident before %ld KiB, with the window open %ld KiB: +%.1f MB\n", before, with, (with - before) / 1024.0);
    if (runs > 1)
        std::printf("kept after closing, per open and close (openings 2 to %d): resident %.1f KiB, heap in use %.2f KiB (heap %ld KiB before, %ld KiB at the end)\n",
                    runs, double(after - afterFirst) / (runs - 1), double(heapAfter - heapAfterFirst) / (runs - 1), heapBefore, heapAfter);
    return 0;
}
