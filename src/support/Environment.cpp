/*
 * Answers questions about the running program and its host: version, folders, checksums, operating
 * system and hardware. Most answers are worked out afresh on each call from compile-time
 * constants, the environment, Qt or the file system. Two pieces of state outlive a call: the files
 * folder, which takes precedence over the environment in the data path, and the host hooks, which
 * a mutex guards.
 */
#include "support/Environment.h"

#include "support/Text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>

#include <unistd.h>

namespace tq {

QString appName() { return QStringLiteral("Vigilon"); }
QString appBundleIdentifier() { return QStringLiteral("com.quorvex.Vigilon"); }
QString appVersionString() { return QStringLiteral(VIGILON_VERSION); }

qint64 appBuildNumber()
{
    const QStringList parts = appVersionString().split(u'.');
    qint64 number = 0;
    // Missing or non-numeric parts count as 0 and parts after the third are ignored: "1.2" goes 1,
    // 102, 10200. Each part after the first must stay below 100, or it carries over: "0.1.100"
    // gives 200, the same as "0.2.0".
    for (int k = 0; k < 3; ++k)
        number = number * 100 + (k < parts.size() ? parts[k].toLongLong() : 0);
    return number;
}

namespace {
// Read and written without a lock, so it has to be set before other threads ask for a path.
QString g_filesFolder;
}

void setFilesFolder(const QString &folder) { g_filesFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder); }
QString filesFolder() { return g_filesFolder; }

QString supportDirectory()
{
    if (!g_filesFolder.isEmpty())
        return g_filesFolder;
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset; otherwise the data would move with the working
    // directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + u'/' + appName();
}

QString resourceDirectory()
{
    const QString fromEnv = qEnvironmentVariable("VIGILON_RESOURCES");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Qt knows the executable's folder only once the application object exists.
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vigilon");
        if (QFileInfo::exists(installed))
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(VIGILON_SOURCE_RESOURCES);
}

qint64 processIdentifier() { return ::getpid(); }

QString appExecutablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString fileChecksumSHA(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("NoFile");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // A read error midway also ends as "NoFile", never as the hash of a partial file.
    if (!hash.addData(&file))
        return QStringLiteral("NoFile");
    return QString::fromLatin1(hash.result().toHex());
}

QString appChecksumSHA() { return fileChecksumSHA(appExecutablePath()); }

QString appChecksumIncludingFrameworksSHA() { return appChecksumSHA().left(10); }

QString osVersionText()
{
    QString name;
    QFile release(QStringLiteral("/etc/os-release"));
    if (release.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : release.readAll().split('\n')) {
            if (!line.startsWith("PRETTY_NAME="))
                continue;
            // 12 is the length of "PRETTY_NAME=".
            name = QString::fromUtf8(line.mid(12)).trimmed();
            if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
                name = name.mid(1, name.size() - 2);
        }
    }
    if (name.isEmpty())
        name = QSysInfo::prettyProductName();
    return name + QStringLiteral(", ") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
}

QString cpuArchitectureText() { return QSysInfo::currentCpuArchitecture(); }

namespace {

std::mutex hooksLock;
// Callers hold hooksLock while they use the returned reference.
HostInformationHooks &hooks()
{
    static HostInformationHooks installed;
    return installed;
}

} // namespace

void setHostInformation(HostInformationHooks given)
{
    std::lock_guard guard(hooksLock);
    hooks() = std::move(given);
}

QString _machineType()
{
    // The hook is copied under the lock and called after its release, so a slow hook blocks nobody
    // and one that calls back into these functions cannot deadlock.
    std::function<QString()> get;
    {
        std::lock_guard guard(hooksLock);
        get = hooks().machineType;
    }
    return get ? get() : QString();
}

bool _isUserAdmin()
{
    std::function<bool()> get;
    {
        std::lock_guard guard(hooksLock);
        get = hooks().isUserAdmin;
    }
    return get ? get() : true;
}

QString hardwareAddressChecksum()
{
    std::function<QString()> get;
    {
        std::lock_guard guard(hooksLock);
        get = hooks().macAddress;
    }
    return get ? SHA1(get()) : QStringLiteral("N/A");
}

} // namespace tq
