// A small Linux system tree in a temporary folder: sysfs block devices with their class links,
// slaves and holders, the mount table, the udev database, files under /proc and /var/log. Paths
// are given as on a running system; links are made relative, as the kernel's are.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

class FakeSystem {
public:
    using Attributes = std::initializer_list<std::pair<const char *, QByteArray>>;

    QString root() const { return dir_.path(); }
    QString path(const QString &absolute) const { return dir_.path() + absolute; }

    void write(const QString &absolute, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path(absolute)).absolutePath());
        QFile file(path(absolute));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(absolute);
        file.write(content);
    }

    void link(const QString &absolute, const QString &targetAbsolute)
    {
        const QString from = path(absolute);
        QDir().mkpath(QFileInfo(from).absolutePath());
        QFile::remove(from);
        const QString relative = QDir(QFileInfo(from).absolutePath()).relativeFilePath(path(targetAbsolute));
        ASSERT_TRUE(QFile::link(relative, from)) << qPrintable(absolute);
    }

    void remove(const QString &absolute)
    {
        const QFileInfo info(path(absolute));
        if (info.isDir() && !info.isSymLink())
            QDir(path(absolute)).removeRecursively();
        else
            QFile::remove(path(absolute));
    }

    // A block device: its folder with "dev" and the attributes, linked from /sys/class/block
    // and /sys/dev/block.
    void addBlock(const QString &sysPath, const QString &deviceNumber, Attributes attributes = {})
    {
        const QString name = sysPath.section(u'/', -1);
        write(sysPath + "/dev", deviceNumber.toUtf8() + "\n");
        for (const auto &[file, value] : attributes)
            write(sysPath + u'/' + QLatin1String(file), value);
        QDir().mkpath(path(sysPath + "/holders"));
        QDir().mkpath(path(sysPath + "/slaves"));
        link("/sys/class/block/" + name, sysPath);
        link("/sys/dev/block/" + deviceNumber, sysPath);
    }

    void addPartition(const QString &diskSysPath, const QString &name, const QString &deviceNumber, int number)
    {
        addBlock(diskSysPath + u'/' + name, deviceNumber, {{"partition", QByteArray::number(number) + "\n"}});
    }

    // A logical device of a kernel driver: /sys/devices/virtual/block/<name> with a marker folder
    // ("md", "dm", "loop").
    QString addLogical(const QString &name, const QString &deviceNumber, const QString &marker, Attributes attributes = {})
    {
        const QString sysPath = "/sys/devices/virtual/block/" + name;
        addBlock(sysPath, deviceNumber, attributes);
        if (!marker.isEmpty())
            QDir().mkpath(path(sysPath + u'/' + marker));
        return sysPath;
    }

    // holder is built on slave: slaves/ and holders/ links both ways.
    void stack(const QString &holder, const QString &slave)
    {
        const QString holderPath = QFileInfo(path("/sys/class/block/" + holder)).canonicalFilePath().mid(root().size());
        const QString slavePath = QFileInfo(path("/sys/class/block/" + slave)).canonicalFilePath().mid(root().size());
        ASSERT_FALSE(holderPath.isEmpty()) << qPrintable(holder);
        ASSERT_FALSE(slavePath.isEmpty()) << qPrintable(slave);
        link(holderPath + "/slaves/" + slave, slavePath);
        link(slavePath + "/holders/" + holder, holderPath);
    }

    void udev(const QString &deviceNumber, const QByteArray &entries) { write("/run/udev/data/b" + deviceNumber, entries); }
    void mounts(const QByteArray &mountinfo) { write("/proc/self/mountinfo", mountinfo); }

private:
    QTemporaryDir dir_{QDir::tempPath() + "/vigilon-sys-XXXXXX"};
};
