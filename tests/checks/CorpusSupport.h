// Reading the real-world samples kept in tests/data/corpus.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A corpus file by its path inside the corpus ("ata_a/....txt").
// A missing or unreadable sample is a test failure naming the file; callers get an empty array
// and must not index into what they parse from it without checking.
inline QByteArray corpusBytes(const QString &relative)
{
    QFile file(QStringLiteral(VIGILON_CORPUS "/") + relative);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "sample " << relative.toStdString() << " cannot be read: "
                      << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

// A small fixture of tests/checks/fixtures (their origins are listed in its README.md); a
// missing one is a test failure naming it.
inline QByteArray fixtureBytes(const QString &name)
{
    QFile file(QStringLiteral(VIGILON_TESTS_DIR "/checks/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture " << name.toStdString() << " cannot be read: " << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

// Every file of the given corpus folders, as paths inside the corpus.
inline QStringList corpusFiles(const QStringList &folders)
{
    QStringList files;
    for (const QString &folder : folders) {
        const QDir dir(QStringLiteral(VIGILON_CORPUS "/") + folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            files.append(folder + u'/' + name);
    }
    return files;
}

inline const QStringList &allCorpusFolders()
{
    static const QStringList folders{"ata_a", "scsi_a", "nvme_a", "selftest", "capabilities", "nosmart",
                                     "mdstat", "kernlog", "emulated", "macos", "exitstatus", "zpool", "btrfs", "lvm"};
    return folders;
}
