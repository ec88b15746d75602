#pragma once
// Bounds the set-up of a connection: negotiation, key exchange, TLS handshake and the framework's
// handshake share one time-out. When it passes before the set-up is done, the socket is closed,
// which ends the read or write the set-up is blocked in (the socket's close wakes every call
// blocked on it); the set-up then fails and expired() says why.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class Socket;

class CS_SetupDeadline {
public:
    // No bound.
    static constexpr unsigned int Unbounded = 0xFFFFFFFF;

    // Arms the deadline for the socket (not owned; it must outlive this object).
    CS_SetupDeadline(Socket* socket, unsigned int ms);
    // Disarms the deadline and waits until its watch has ended.
    ~CS_SetupDeadline();
    CS_SetupDeadline(CS_SetupDeadline const&) = delete;
    CS_SetupDeadline& operator=(CS_SetupDeadline const&) = delete;

    // True once the time-out passed and the socket was closed for it.
    bool expired() const { return m_expired.load(); }

private:
    void watch(Socket* socket, unsigned int ms);

    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::atomic<bool> m_expired{false};
    std::thread m_watch;
};
