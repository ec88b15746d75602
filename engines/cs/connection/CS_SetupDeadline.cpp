/*
 * Gives a set-up a time budget that runs down only while no pause is open, and closes the watched
 * socket once it is used up. m_left holds the budget as of m_since; both are guarded by m_mutex
 * together with the pause count. The watching thread sleeps on m_changed and looks again after
 * each pause, resume or the destructor's m_done. The socket must outlive this object, whose
 * destructor joins that thread.
 */
#include "cs/connection/CS_SetupDeadline.h"

#include "Streams/Exception.h"
#include "Streams/Socket.h"

#include <algorithm>

CS_SetupDeadline::CS_SetupDeadline(unsigned int ms)
    : m_bound(ms), m_left(std::chrono::milliseconds(ms)), m_since(Clock::now())
{
}

CS_SetupDeadline::~CS_SetupDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    if (m_watch.joinable())
        m_watch.join();
}

CS_SetupDeadline::Clock::duration CS_SetupDeadline::leftNow() const
{
    Clock::duration const left = m_pauses > 0 ? m_left : m_left - (Clock::now() - m_since);
    return std::max(left, Clock::duration::zero());
}

unsigned int CS_SetupDeadline::remaining() const
{
    if (m_bound == Unbounded)
        return Unbounded;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rounded up, so 0.3 ms left reads as 1 and 0 means the time has passed. The cap keeps a
    // bounded result from reading as Unbounded.
    auto const ms = std::chrono::ceil<std::chrono::milliseconds>(leftNow()).count();
    return static_cast<unsigned int>(std::min<long long>(ms, Unbounded - 1));
}

void CS_SetupDeadline::watch(Socket* socket)
{
    if (socket == nullptr || m_bound == Unbounded || m_watch.joinable())
        return;
    m_watch = std::thread([this, socket] { closeWhenPassed(socket); });
}

void CS_SetupDeadline::pause()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Must precede the increment, since leftNow() subtracts the running time only while
        // m_pauses is 0. With 5000 ms left and 2000 run, m_left becomes 3000; nested pauses leave
        // it alone.
        if (m_pauses == 0)
            m_left = leftNow();
        ++m_pauses;
    }
    m_changed.notify_all();
}

void CS_SetupDeadline::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pauses > 0 && --m_pauses == 0)
            m_since = Clock::now();
    }
    m_changed.notify_all();
}

void CS_SetupDeadline::closeWhenPassed(Socket* socket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_done)
            return;
        if (m_pauses > 0) {
            m_changed.wait(lock);
            continue;
        }
        Clock::duration const left = leftNow();
        if (left == Clock::duration::zero())
            break;
        m_changed.wait_for(lock, left);
    }
    try {
        socket->close();
    } catch (::Exception const&) {
        // A socket that cannot be closed has ended already: the set-up fails either way.
    }
}

CS_SetupDeadline::Pause::Pause(CS_SetupDeadline* deadline) : m_deadline(deadline)
{
    if (m_deadline != nullptr)
        m_deadline->pause();
}

CS_SetupDeadline::Pause::~Pause()
{
    if (m_deadline != nullptr)
        m_deadline->resume();
}
