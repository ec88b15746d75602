/*
 * Settles under one mutex which comes first, the session thread's last call or the teardown. The
 * call itself runs with the mutex released, so m_callRunning stands for it meanwhile, and the
 * teardown sleeps on m_changed until that flag drops or the bound passes.
 */
#include "app/macos/SessionThreadEnd.h"

bool SessionThreadEnd::runLastSdlCall(std::function<void()> const& call)
{
    {
        std::lock_guard lock(m_mutex);
        m_loopEnded = true;
        if (m_closed)
            return false;
        m_callRunning = true;
    }
    // Ends the call's turn also when it throws, so that the teardown never waits for nothing.
    struct CallEnd {
        SessionThreadEnd& end;
        ~CallEnd()
        {
            {
                std::lock_guard lock(end.m_mutex);
                end.m_callRunning = false;
            }
            end.m_changed.notify_all();
        }
    } callEnd{*this};
    call();
    return true;
}

bool SessionThreadEnd::closeForTeardown(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    return m_changed.wait_for(lock, bound, [this] { return !m_callRunning; });
}

bool SessionThreadEnd::loopEnded()
{
    std::lock_guard lock(m_mutex);
    return m_loopEnded;
}
