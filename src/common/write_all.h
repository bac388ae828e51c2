// SPDX-License-Identifier: MIT
#ifndef DORIX_WRITE_ALL_H
#define DORIX_WRITE_ALL_H

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// Writes all `size` bytes, going on after a signal or a short write; false on any other failure.
inline bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

#endif
