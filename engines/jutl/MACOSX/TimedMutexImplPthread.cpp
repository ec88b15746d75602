/*
 * m_mutex is held only briefly, to guard the owner and the count; the recursive lock itself is the
 * state m_count > 0. A thread that finds it taken sleeps on m_released, and the unlock that brings
 * the count to 0 wakes one sleeper.
 */
#include "jutl/MACOSX/TimedMutexImplPthread.h"

#include "jutl/MACOSX/MonotonicCondition.h"
#include "jutl/WaitResult.h"

#include <algorithm>
#include <cerrno>

TimedMutexImplPthread::TimedMutexImplPthread() : m_owner(), m_count(0)
{
    pthread_mutex_init(&m_mutex, nullptr);
    initMonotonicCondition(&m_released);
}

TimedMutexImplPthread::~TimedMutexImplPthread()
{
    pthread_cond_destroy(&m_released);
    pthread_mutex_destroy(&m_mutex);
}

// Call with m_mutex held. The count is tested first because m_owner keeps its old value after the
// last unlock.
bool TimedMutexImplPthread::heldByCaller() const
{
    return m_count > 0 && pthread_equal(m_owner, pthread_self());
}

unsigned int TimedMutexImplPthread::lock(unsigned int ms)
{
    pthread_mutex_lock(&m_mutex);
    if (!heldByCaller()) {
        // The clock is read only when the lock has to be waited for: a free lock, the usual
        // case, costs no time reading.
        if (m_count > 0) {
            // An endless wait never uses the deadline, so 0 merely stands in for INFINITE.
            const timespec deadline = monotonicDeadline(ms == INFINITE ? 0 : ms);
            ++m_waiters;
            // Another thread may take the freed mutex before the woken one runs, hence the loop. A
            // waiter whose time has run out still takes the mutex if it is free by then.
            while (m_count > 0) {
                if (ms == INFINITE) {
                    pthread_cond_wait(&m_released, &m_mutex);
                } else if (pthread_cond_timedwait(&m_released, &m_mutex, &deadline) == ETIMEDOUT && m_count > 0) {
                    --m_waiters;
                    pthread_mutex_unlock(&m_mutex);
                    return WAIT_TIMEOUT;
                }
            }
            --m_waiters;
        }
        m_owner = pthread_self();
    }
    ++m_count;
    pthread_mutex_unlock(&m_mutex);
    return WAIT_OBJECT_0;
}

int TimedMutexImplPthread::unlock()
{
    pthread_mutex_lock(&m_mutex);
    const bool held = heldByCaller();
    if (held && --m_count == 0 && m_waiters > 0)
        pthread_cond_signal(&m_released);
    pthread_mutex_unlock(&m_mutex);
    return held ? 1 : 0;
}

int TimedMutexImplPthread::unlockHolds(int most)
{
    pthread_mutex_lock(&m_mutex);
    int given = 0;
    if (heldByCaller() && most > 0) {
        // With 3 holds, most = 2 gives up 2 and keeps the mutex; most = 5 gives up 3 and frees it.
        given = static_cast<int>(std::min(m_count, static_cast<unsigned long>(most)));
        m_count -= static_cast<unsigned long>(given);
        if (m_count == 0 && m_waiters > 0)
            pthread_cond_signal(&m_released);
    }
    pthread_mutex_unlock(&m_mutex);
    return given;
}
