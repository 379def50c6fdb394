// Reading the kernel's and udev's files under a root folder: "/" on a running system, a small
// fake tree in tests. Paths are given as on the running system ("/sys/class/block").
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tq::lnx {

class SysRoot {
public:
    explicit SysRoot(QString root = QStringLiteral("/"));

    const QString &root() const { return root_; }
    // The path on disk of an absolute system path.
    QString path(const QString &absolute) const;
    bool exists(const QString &absolute) const;
    // The file's bytes; none when it is missing or cannot be read.
    std::optional<QByteArray> readFile(const QString &absolute, qint64 limit = 1 << 20) const;
    // A one-value attribute file, white space trimmed; none when missing or unreadable.
    std::optional<QString> readValue(const QString &absolute) const;
    // Names in a folder, sorted; empty when it is missing.
    QStringList list(const QString &absoluteFolder) const;
    // Where a path leads after every symbolic link, as an absolute system path; empty when it
    // leads nowhere or out of the root.
    QString resolve(const QString &absolute) const;

    // The udev database entry of a block device ("8:2"): its E: properties.
    QHash<QString, QString> udevProperties(const QString &deviceNumber) const;

private:
    QString root_; // without a trailing slash; empty for "/"
};

} // namespace tq::lnx
