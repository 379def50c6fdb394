// Rewrites a settings file in a loop: a counter and a 100 kB text that depends on it, both in
// one synchronize. Prints each counter whose write has completed. The settings test kills it
// at random moments and checks that the file is always whole.
#include "support/Settings.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_writer FILE\n");
        return 2;
    }
    tq::SettingsStore store(QString::fromLocal8Bit(argv[1]));
    store.setFlushDelay(3600); // only the explicit synchronize writes
    for (qint64 i = store.value(QStringLiteral("counter")).toLongLong() + 1;; ++i) {
        store.setValue(QStringLiteral("counter"), qlonglong(i));
        store.setValue(QStringLiteral("payload"), QString(100000, QChar(char16_t(u'a' + i % 26))));
        if (!store.synchronize())
            return 1;
        std::printf("%lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}
