#include "export/Textfile.h"

#include "support/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metrics {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

WriteOutcome failed(const QString &why) { return {false, why}; }

// Whether the entry at path may be renamed or replaced by a user other than root and this
// process's user: its folder is someone else's, or someone else may write to it (in a sticky
// folder, like /tmp, only the entry's owner may).
bool othersMayReplace(const QByteArray &path, const struct stat &parent)
{
    const uid_t me = ::geteuid();
    if (parent.st_uid != 0 && parent.st_uid != me)
        return true;
    if (!(parent.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    if (!(parent.st_mode & S_ISVTX))
        return true;
    struct stat st {};
    return ::lstat(path.constData(), &st) != 0 || (st.st_uid != 0 && st.st_uid != me);
}

// The first folder on the way to folder (as written, and with its links resolved) in which
// another user may replace what comes next, or empty: such a user could turn the path elsewhere
// between two uses.
QString replaceableAncestor(const QByteArray &folder)
{
    QList<QByteArray> paths{folder};
    if (char *real = ::realpath(folder.constData(), nullptr)) {
        paths.append(QByteArray(real));
        std::free(real);
    }
    for (const QByteArray &path : paths) {
        if (!path.startsWith('/'))
            continue;
        struct stat parent {};
        if (::lstat("/", &parent) != 0)
            return QStringLiteral("/");
        QByteArray parentPath = "/";
        qsizetype from = 1;
        while (from < path.size()) {
            qsizetype slash = path.indexOf('/', from);
            if (slash < 0)
                slash = path.size();
            if (slash > from) {
                const QByteArray prefix = path.left(slash);
                if (othersMayReplace(prefix, parent))
                    return QFile::decodeName(parentPath);
                if (::stat(prefix.constData(), &parent) != 0)
                    return QFile::decodeName(prefix);
                parentPath = prefix;
            }
            from = slash + 1;
        }
    }
    return {};
}

// A name for the temporary file in the folder: ".vigilon.prom.XXXXXX", which the collector
// ignores as it does not end in ".prom".
QByteArray temporaryName(const QString &fileName)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = "." + QFile::encodeName(fileName) + ".";
    for (int k = 0; k < 8; ++k)
        name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    return name;
}

} // namespace

QString folderProblem(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        return tq::localized(QStringLiteral("This folder does not exist."));
    if (S_ISLNK(st.st_mode))
        return makeLocalizedString("This is a symbolic link to %@. Choose the folder it points to.", QFileInfo(folder).symLinkTarget());
    if (!S_ISDIR(st.st_mode))
        return tq::localized(QStringLiteral("This is not a folder."));
    if (const QString unsafe = replaceableAncestor(QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()))); !unsafe.isEmpty())
        return makeLocalizedString("Another user can change %@, a folder on the way to this one. Choose a folder whose path only root and you can change.", unsafe);
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return tq::localized(QStringLiteral("Vigilon may not create files in this folder."));
    return {};
}

WriteOutcome writeAtomically(const QString &folder, const QByteArray &text, const QString &fileName)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        return failed(errno == ENOENT ? makeString("the folder %@ does not exist", folder)
                                      : makeString("the folder %@ cannot be reached: %@", folder, errnoText(errno)));
    if (S_ISLNK(st.st_mode))
        return failed(makeString("%@ is a symbolic link to %@; name the folder it points to instead", folder,
                                 QFileInfo(folder).symLinkTarget()));
    if (!S_ISDIR(st.st_mode))
        return failed(makeString("%@ is not a folder", folder));
    if (const QString unsafe = replaceableAncestor(QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()))); !unsafe.isEmpty())
        return failed(makeString("another user can change %@, a folder on the way to %@, and so turn it elsewhere; choose a folder whose path only "
                                 "root and this process's user can change",
                                 unsafe, folder));

    // From here on only the folder opened now is used, whatever its path comes to name.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return failed(makeString("the folder %@ cannot be opened: %@", folder, errnoText(errno)));
    struct stat opened {};
    if (::fstat(dirFd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(dirFd);
        return failed(makeString("the folder %@ was replaced while being opened", folder));
    }
    const QByteArray target = QFile::encodeName(fileName);
    const QString shownTarget = folder + u'/' + fileName;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(fileName);
        fd = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        ::close(dirFd);
        return failed(makeString("cannot create a file in %@: %@", folder, errnoText(error)));
    }
    auto abandon = [&](const QString &what, int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(dirFd, temporary.constData(), 0);
        ::close(dirFd);
        return failed(makeString("%@ %@: %@", what, shownTarget, errnoText(error)));
    };
    // Readable for the collector, which runs as a user of its own.
    if (::fchmod(fd, 0644) != 0)
        return abandon(QStringLiteral("cannot set the permissions for"), errno);
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(QStringLiteral("cannot write"), n < 0 ? errno : ENOSPC);
        written += n;
    }
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot write"), errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("cannot write"), errno);
    if (::renameat(dirFd, temporary.constData(), dirFd, target.constData()) != 0)
        return abandon(QStringLiteral("cannot replace"), errno);
    // The rename itself on the disk.
    ::fsync(dirFd);
    ::close(dirFd);
    return {true, {}};
}

} // namespace metrics
