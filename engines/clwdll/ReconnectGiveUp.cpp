/*
 * Keeps two flags under one mutex; setting either wakes a pause through the condition variable.
 */
#include "clwdll/ReconnectGiveUp.h"

#include <chrono>

ReconnectGiveUp& ReconnectGiveUp::instance()
{
    static ReconnectGiveUp giveUp;
    return giveUp;
}

void ReconnectGiveUp::raise()
{
    {
        std::lock_guard guard(m_lock);
        m_raised = true;
    }
    m_changed.notify_all();
}

bool ReconnectGiveUp::take()
{
    std::lock_guard guard(m_lock);
    // Read and cleared under one lock, so a raise from another thread is either returned now or
    // kept for the next take.
    const bool was = m_raised;
    m_raised = false;
    return was;
}

bool ReconnectGiveUp::raised() const
{
    std::lock_guard guard(m_lock);
    return m_raised;
}

void ReconnectGiveUp::quit()
{
    {
        std::lock_guard guard(m_lock);
        m_quitting = true;
    }
    m_changed.notify_all();
}

bool ReconnectGiveUp::quitting() const
{
    std::lock_guard guard(m_lock);
    return m_quitting;
}

bool ReconnectGiveUp::pause(unsigned int ms)
{
    std::unique_lock lock(m_lock);
    // The predicate is tested before sleeping and after each wake-up; it is still false only when
    // the time ran out.
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_raised || m_quitting; });
}

void ReconnectGiveUp::clear()
{
    std::lock_guard guard(m_lock);
    m_raised = false;
    m_quitting = false;
}
