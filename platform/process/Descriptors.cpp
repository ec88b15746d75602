/*
 * Loops over write(2) and read(2) until the transfer is complete, since one call may move fewer
 * bytes than asked and a signal may interrupt it.
 */
#include "platform/process/Descriptors.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int fd, void const* data, size_t n)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    while (n > 0) {
        ssize_t const written = ::write(fd, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A return of zero does not set errno, so the caller would otherwise see a stale
            // value.
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

std::string readAll(int fd)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t const count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            out.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return out;
    }
}
