#pragma once
// Two connected TCP sockets over loopback with TCP_NODELAY, as the connection sets it, for the
// plain-socket peers that benchmarks set beside our code; and whole reads and writes on them.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

struct SocketPair {
    SocketPair()
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener, 1);
        a = socket(AF_INET, SOCK_STREAM, 0);
        connect(a, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        b = accept(listener, nullptr, nullptr);
        close(listener);
        int on = 1;
        for (int s : {a, b})
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~SocketPair()
    {
        close(a);
        close(b);
    }
    SocketPair(SocketPair const&) = delete;
    SocketPair& operator=(SocketPair const&) = delete;

    // Ends both directions, so that a thread blocked in a read of either end returns.
    void shutDown()
    {
        shutdown(a, SHUT_RDWR);
        shutdown(b, SHUT_RDWR);
    }

    // False when the peer ended (or the read failed) before n bytes came.
    static bool readAll(int s, unsigned char* bytes, size_t n)
    {
        for (size_t at = 0; at < n;) {
            ssize_t got = read(s, bytes + at, n - at);
            if (got <= 0)
                return false;
            at += static_cast<size_t>(got);
        }
        return true;
    }
    static void writeAll(int s, unsigned char const* bytes, size_t n)
    {
        for (size_t at = 0; at < n;) {
            ssize_t put = write(s, bytes + at, n - at);
            if (put <= 0)
                return;
            at += static_cast<size_t>(put);
        }
    }

    int a = -1;
    int b = -1;
};
