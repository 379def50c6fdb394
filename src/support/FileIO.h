// Small POSIX file helpers shared by the log file and the settings file.
#pragma once

#include <cerrno>
#include <cstddef>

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

} // namespace tq
