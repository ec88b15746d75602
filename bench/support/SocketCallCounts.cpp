// The wrappers: each counts the call against its descriptor, then calls the C library's own
// function of the same name, found once with dlsym(RTLD_NEXT).

#include "bench/support/SocketCallCounts.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Replaces the C library's socket and file I/O functions for code that links to these names, so
// that system calls can be counted without changing the callers. Each wrapper passes through
// forward, which adds one to the send or receive table at the descriptor's index, and on sums
// chosen entries later. The tables are shared by all threads and nothing here resets them, so the
// cost of one stretch of work is the difference between two readings.
std::atomic<long long> g_sends[socketcalls::kCountedDescriptors];
std::atomic<long long> g_receives[socketcalls::kCountedDescriptors];

void count(std::atomic<long long>* table, int descriptor)
{
    // A descriptor outside the table, such as -1, goes uncounted, but forward still makes its
    // call.
    if (descriptor >= 0 && descriptor < socketcalls::kCountedDescriptors)
        table[descriptor].fetch_add(1, std::memory_order_relaxed);
}

// The library's function called name, of type Function.
template <typename Function>
Function next(char const* name)
{
    // RTLD_NEXT searches after the object that holds this code; a plain lookup could find the
    // wrapper itself and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Counts the call and forwards it; a function that the library does not have fails with ENOSYS.
template <typename Function, typename... Arguments>
auto forward(std::atomic<long long>* table, Function real, int descriptor, Arguments... arguments)
    -> decltype(real(descriptor, arguments...))
{
    // Counting comes before the call, so a read that blocks is counted while it still waits, and
    // calls that fail count too.
    count(table, descriptor);
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(descriptor, arguments...);
}

}  // namespace

namespace socketcalls {

// A descriptor listed twice is added twice, and a number reused after close keeps its earlier
// counts. The relaxed loads give no common snapshot while other threads are still calling.
Counts on(std::vector<int> const& descriptors)
{
    Counts counts;
    for (int descriptor : descriptors) {
        if (descriptor < 0 || descriptor >= kCountedDescriptors)
            continue;
        counts.sends += g_sends[descriptor].load(std::memory_order_relaxed);
        counts.receives += g_receives[descriptor].load(std::memory_order_relaxed);
    }
    return counts;
}

}  // namespace socketcalls

extern "C" {

ssize_t write(int fd, void const* bytes, size_t n)
{
    // The static is initialised once, at the first call, even when threads race to it.
    static auto const real = next<ssize_t (*)(int, void const*, size_t)>("write");
    return forward(g_sends, real, fd, bytes, n);
}

ssize_t writev(int fd, iovec const* pieces, int count)
{
    // One call counts once whatever the number of pieces: three buffers add 1.
    static auto const real = next<ssize_t (*)(int, iovec const*, int)>("writev");
    return forward(g_sends, real, fd, pieces, count);
}

ssize_t send(int fd, void const* bytes, size_t n, int flags)
{
    static auto const real = next<ssize_t (*)(int, void const*, size_t, int)>("send");
    return forward(g_sends, real, fd, bytes, n, flags);
}

ssize_t sendto(int fd, void const* bytes, size_t n, int flags, sockaddr const* to, socklen_t length)
{
    static auto const real = next<ssize_t (*)(int, void const*, size_t, int, sockaddr const*, socklen_t)>("sendto");
    return forward(g_sends, real, fd, bytes, n, flags, to, length);
}

ssize_t sendmsg(int fd, msghdr const* message, int flags)
{
    static auto const real = next<ssize_t (*)(int, msghdr const*, int)>("sendmsg");
    return forward(g_sends, real, fd, message, flags);
}

int sendmmsg(int fd, mmsghdr* messages, unsigned int count, int flags)
{
    // A batch of 8 messages also adds 1, since calls are counted, not messages.
    static auto const real = next<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
    return forward(g_sends, real, fd, messages, count, flags);
}

ssize_t read(int fd, void* bytes, size_t n)
{
    // Reads from files and pipes are counted as well, so on must be given just the sockets of
    // interest.
    static auto const real = next<ssize_t (*)(int, void*, size_t)>("read");
    return forward(g_receives, real, fd, bytes, n);
}

ssize_t readv(int fd, iovec const* pieces, int count)
{
    static auto const real = next<ssize_t (*)(int, iovec const*, int)>("readv");
    return forward(g_receives, real, fd, pieces, count);
}

ssize_t recv(int fd, void* bytes, size_t n, int flags)
{
    static auto const real = next<ssize_t (*)(int, void*, size_t, int)>("recv");
    return forward(g_receives, real, fd, bytes, n, flags);
}

ssize_t recvfrom(int fd, void* bytes, size_t n, int flags, sockaddr* from, socklen_t* length)
{
    static auto const real = next<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    return forward(g_receives, real, fd, bytes, n, flags, from, length);
}

ssize_t recvmsg(int fd, msghdr* message, int flags)
{
    static auto const real = next<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    return forward(g_receives, real, fd, message, flags);
}

}  // extern "C"
