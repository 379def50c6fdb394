/*
 * Tests a folder and replaces one file in it in a single step. folderProblem gives a localized
 * reason ahead of time; writeAtomically does not rely on it but makes the existence, link and type
 * tests itself, as the folder can change in between, and meets a missing write permission when it
 * creates the temporary file. Each failure after that point removes the temporary file before
 * returning.
 */
#include "export/Textfile.h"

#include "support/Format.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metrics {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

WriteOutcome failed(const QString &why) { return {false, why}; }

} // namespace

QString folderProblem(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    // lstat describes the name itself; stat would follow a link, and the S_ISLNK test below could
    // not be true.
    if (::lstat(dir.constData(), &st) != 0)
        return tq::localized(QStringLiteral("This folder does not exist."));
    if (S_ISLNK(st.st_mode))
        return makeLocalizedString("This is a symbolic link to %@. Choose the folder it points to.", QFileInfo(folder).symLinkTarget());
    if (!S_ISDIR(st.st_mode))
        return tq::localized(QStringLiteral("This is not a folder."));
    // AT_EACCESS asks for the effective user, the one file creation is checked against. A new
    // entry needs both write and search permission.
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

    const QByteArray target = dir + '/' + QFile::encodeName(fileName);
    // In the target's own folder, so that rename stays on one file system. mkostemp writes the
    // chosen name over the X's in this buffer.
    QByteArray temporary = dir + "/." + QFile::encodeName(fileName) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(makeString("cannot create a file in %@: %@", folder, errnoText(errno)));
    // The error number comes in by value, since close and unlink may change errno.
    auto abandon = [&](const QString &what, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(makeString("%@ %@: %@", what, QFile::decodeName(target), errnoText(error)));
    };
    // Readable for the collector, which runs as a user of its own.
    if (::fchmod(fd, 0644) != 0)
        return abandon(QStringLiteral("cannot set the permissions for"), errno);
    qsizetype written = 0;
    // write may take less than asked: if 4096 of 10000 bytes go first, the next call starts at
    // 4096 with 5904 left. Empty text skips the loop and gives an empty file.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(QStringLiteral("cannot write"), n < 0 ? errno : ENOSPC);
        written += n;
    }
    // The content must be on the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot write"), errno);
    // Not through abandon, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed(makeString("cannot write %@: %@", QFile::decodeName(target), errnoText(error)));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed(makeString("cannot replace %@: %@", QFile::decodeName(target), errnoText(error)));
    }
    // The rename itself on the disk.
    if (const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {true, {}};
}

} // namespace metrics
