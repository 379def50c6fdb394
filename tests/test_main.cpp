// Every test binary starts here: HOME and the XDG folders point into a fresh temporary folder,
// so nothing a test does touches the real user's files, and a QCoreApplication exists (a
// QApplication in the binaries that link the widgets, found by their include path).
#include <QCoreApplication>
#if __has_include(<QApplication>)
#include <QApplication>
#define VIGILON_TEST_WIDGETS 1
#endif
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + "/vigilon-test-XXXXXX");
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").constData(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    QDir().mkpath(home.path() + "/config");
    QDir().mkpath(home.path() + "/data");
    QDir().mkpath(home.path() + "/run");
#ifdef VIGILON_TEST_WIDGETS
    // Windows never show on the person's screen, also when the build lists the tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName("Vigilon");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
