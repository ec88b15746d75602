#include "Streams/SocketWait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace {

int waitFor(int fd, short events, int ms)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(ms);
    int remaining = ms;
    for (;;) {
        pollfd entry{fd, events, 0};
        int const result = ::poll(&entry, 1, remaining);
        if (result >= 0)
            return result > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        remaining = static_cast<int>(left);
    }
}

}  // namespace

int waitReadable(int fd, int ms)
{
    return waitFor(fd, POLLIN, ms);
}

int waitWritable(int fd, int ms)
{
    return waitFor(fd, POLLOUT, ms);
}
