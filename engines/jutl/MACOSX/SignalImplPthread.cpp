/*
 * A flag guarded by the mutex carries the event: set raises it and broadcasts, reset lowers it,
 * and wait sleeps until it sees the flag raised. No wait lowers the flag, so waits keep succeeding
 * until reset.
 */
#include "jutl/MACOSX/SignalImplPthread.h"

#include "jutl/MACOSX/MonotonicCondition.h"
#include "jutl/WaitResult.h"

#include <cerrno>

SignalImplPthread::SignalImplPthread() : m_set(false)
{
    pthread_mutex_init(&m_mutex, nullptr);
    initMonotonicCondition(&m_cond);
}

SignalImplPthread::~SignalImplPthread()
{
    m_set = true;
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

bool SignalImplPthread::set()
{
    pthread_mutex_lock(&m_mutex);
    m_set = true;
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    return true;
}

bool SignalImplPthread::reset()
{
    pthread_mutex_lock(&m_mutex);
    m_set = false;
    pthread_mutex_unlock(&m_mutex);
    return true;
}

unsigned int SignalImplPthread::wait(unsigned int ms)
{
    if (ms == 0)
        return m_set ? WAIT_OBJECT_0 : WAIT_TIMEOUT;

    pthread_mutex_lock(&m_mutex);
    if (ms == INFINITE) {
        // The flag is tested again after each wake-up, so a reset that gets in before the woken
        // waiter has the mutex sends it back to sleep.
        while (!m_set)
            pthread_cond_wait(&m_cond, &m_mutex);
    } else {
        // One deadline for the whole wait: spurious wake-ups do not extend it.
        const timespec deadline = monotonicDeadline(ms);
        while (!m_set) {
            if (pthread_cond_timedwait(&m_cond, &m_mutex, &deadline) == ETIMEDOUT)
                break;
        }
    }
    // The flag decides, not the time-out: a set that lands as the deadline passes still gives
    // WAIT_OBJECT_0.
    const bool set = m_set;
    pthread_mutex_unlock(&m_mutex);
    return set ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
