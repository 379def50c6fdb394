// Reading the real-world samples of ../shared/corpus.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A corpus file by its path inside the corpus ("ata_a/....txt").
inline QByteArray corpusBytes(const QString &relative)
{
    return readBytes(QStringLiteral(VIGILON_SHARED_CORPUS "/") + relative);
}

// Every file of the given corpus folders, as paths inside the corpus.
inline QStringList corpusFiles(const QStringList &folders)
{
    QStringList files;
    for (const QString &folder : folders) {
        const QDir dir(QStringLiteral(VIGILON_SHARED_CORPUS "/") + folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            files.append(folder + u'/' + name);
    }
    return files;
}

inline const QStringList &allCorpusFolders()
{
    static const QStringList folders{"ata_a", "nvme_a", "selftest", "capabilities", "nosmart",
                                     "mdstat", "kernlog", "emulated", "macos"};
    return folders;
}
