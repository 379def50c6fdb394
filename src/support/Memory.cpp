#include "support/Memory.h"

#include <QTimer>

#include <malloc.h>

namespace tq {

void limitAllocatorArenas()
{
    // An arena per thread spares a lock that the monitor's few threads rarely meet.
    mallopt(M_ARENA_MAX, 2);
}

void returnFreeMemorySoon()
{
    static QTimer *timer = [] {
        auto *t = new QTimer;
        t->setSingleShot(true);
        t->setTimerType(Qt::CoarseTimer);
        t->setInterval(3000);
        QObject::connect(t, &QTimer::timeout, [] { malloc_trim(0); });
        return t;
    }();
    timer->start();
}

} // namespace tq
