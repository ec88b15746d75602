/*
 * A helper thread waits for either the destructor's done flag or the time-out, and closes the
 * socket in the second case. The mutex guards the flag; the destructor sets it, wakes the helper
 * and joins it.
 */
#include "cs/CS_SetupDeadline.h"

#include "Streams/Exception.h"
#include "Streams/Socket.h"

#include <chrono>

CS_SetupDeadline::CS_SetupDeadline(Socket* socket, unsigned int ms)
{
    if (socket != nullptr && ms != Unbounded)
        m_watch = std::thread([this, socket, ms] { watch(socket, ms); });
}

CS_SetupDeadline::~CS_SetupDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_disarmed.notify_all();
    if (m_watch.joinable())
        m_watch.join();
}

void CS_SetupDeadline::watch(Socket* socket, unsigned int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_disarmed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
        return;
    // Set before the close, so that a set-up woken by the close already finds expired() true.
    m_expired.store(true);
    try {
        socket->close();
    } catch (::Exception const&) {
        // A socket that cannot be closed has ended already: the set-up fails either way.
    }
}
