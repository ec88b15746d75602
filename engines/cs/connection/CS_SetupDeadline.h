#pragma once
// Bounds the set-up of a connection: the TCP connect, negotiation, key exchange, TLS handshake
// and the framework's handshake share one time-out. The connect takes what remains of it as its
// own limit; once the socket is open and watched, the bound's passing closes it, which ends the
// read or write the set-up is blocked in (the socket's close wakes every call blocked on it); the
// set-up then fails and expired() says why. While the user is asked a question (the certificate
// alert) the clock stands still: the time the user takes is not the host's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class Socket;

class CS_SetupDeadline {
public:
    // No bound.
    static constexpr unsigned int Unbounded = 0xFFFFFFFF;

    // Starts the clock of ms milliseconds.
    explicit CS_SetupDeadline(unsigned int ms);
    // Disarms the deadline and waits until its watch has ended.
    ~CS_SetupDeadline();
    CS_SetupDeadline(CS_SetupDeadline const&) = delete;
    CS_SetupDeadline& operator=(CS_SetupDeadline const&) = delete;

    // The milliseconds that remain, rounded up: Unbounded without a bound, 0 once it has passed.
    unsigned int remaining() const;
    // True once the bound has passed.
    bool expired() const { return remaining() == 0; }
    unsigned int bound() const { return m_bound; }

    // From now on the socket (not owned; it must outlive this object) is closed when the bound
    // passes. Once per deadline; does nothing without a bound.
    void watch(Socket* socket);

    // Stops and restarts the clock; pauses nest, and the clock runs again when the last ends.
    void pause();
    void resume();

    // Holds a deadline's clock still for a scope; a null deadline is no bound to hold.
    class Pause {
    public:
        explicit Pause(CS_SetupDeadline* deadline);
        ~Pause();
        Pause(Pause const&) = delete;
        Pause& operator=(Pause const&) = delete;

    private:
        CS_SetupDeadline* m_deadline;
    };

private:
    using Clock = std::chrono::steady_clock;

    // Under m_mutex: the time left, as of now.
    Clock::duration leftNow() const;
    void closeWhenPassed(Socket* socket);

    unsigned int const m_bound;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Clock::duration m_left;     // as of m_since, or of the pause
    Clock::time_point m_since;  // when the clock last started
    int m_pauses = 0;
    bool m_done = false;
    std::thread m_watch;
};
