/*
 * Maps absolute system paths onto a root folder and reads what is there, so callers use the same
 * names whatever the root. path() does the mapping for the other methods and resolve() undoes it,
 * while readValue and udevProperties build on readFile.
 */
#include "platform/linux/SysRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tq::lnx {

SysRoot::SysRoot(QString root) : root_(QDir::cleanPath(root))
{
    // With an empty root, "/sys" stays "/sys" instead of becoming "//sys", and resolve has no
    // prefix to strip.
    if (root_ == QLatin1String("/"))
        root_.clear();
}

QString SysRoot::path(const QString &absolute) const
{
    return root_ + absolute;
}

bool SysRoot::exists(const QString &absolute) const
{
    return QFileInfo::exists(path(absolute));
}

std::optional<QByteArray> SysRoot::readFile(const QString &absolute, qint64 limit) const
{
    QFile file(path(absolute));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Attribute files report a size of 4096 or 0 whatever they hold: read until the end.
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray chunk = file.read(qMin<qint64>(65536, limit - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes.append(chunk);
    }
    // An empty chunk means the end or a failed read, and only the error state tells them apart. A
    // file longer than limit comes back cut, not as a failure.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> SysRoot::readValue(const QString &absolute) const
{
    const auto bytes = readFile(absolute, 4096);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes).trimmed();
}

QStringList SysRoot::list(const QString &absoluteFolder) const
{
    return QDir(path(absoluteFolder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString SysRoot::resolve(const QString &absolute) const
{
    const QString canonical = QFileInfo(path(absolute)).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (root_.isEmpty())
        return canonical;
    const QString canonicalRoot = QFileInfo(root_).canonicalFilePath();
    if (canonical == canonicalRoot)
        return QStringLiteral("/");
    // The added slash keeps siblings out: with root "/tmp/t", "/tmp/t2/sys" is refused while
    // "/tmp/t/sys" becomes "/sys".
    if (!canonical.startsWith(canonicalRoot + u'/'))
        return QString();
    return canonical.mid(canonicalRoot.size());
}

QHash<QString, QString> SysRoot::udevProperties(const QString &deviceNumber) const
{
    // Lines such as "E:ID_SERIAL_SHORT=S3Z8NB0K123456X" (udev's database format, one record
    // per line, the type letter before the colon).
    QHash<QString, QString> properties;
    const auto bytes = readFile(QStringLiteral("/run/udev/data/b") + deviceNumber);
    if (!bytes)
        return properties;
    for (const QByteArray &line : bytes->split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const qsizetype equals = line.indexOf('=');
        // Skips a line without "=" (-1) or with an empty name, as "E:" fills positions 0 and 1.
        // Later "=" signs stay in the value, and a repeated name keeps its last value.
        if (equals < 3)
            continue;
        properties.insert(QString::fromUtf8(line.mid(2, equals - 2)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return properties;
}

} // namespace tq::lnx
