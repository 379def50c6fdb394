// Small POSIX file helpers shared by the log file and the settings file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tq {

// Writes all bytes, going on after short writes and interrupted calls; false on an error
// (errno tells which, e.g. ENOSPC on a full disk).
inline bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads a whole file, but never more than maxBytes: a file (or /dev/zero, or a pipe) that holds
// more is refused with "it holds more than N MiB", so that no input can take the memory of the
// program. False with the reason in *error (errno's text when it cannot be read).
inline bool readFileBounded(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            ::close(fd);
            *error = QStringLiteral("it holds more than %1 MiB, far more than such a file can hold; it is not read").arg(maxBytes >> 20);
            return false;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    *bytes = std::move(data);
    return true;
}

} // namespace tq
