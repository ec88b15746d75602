#pragma once
// Recursive mutex with a timed lock, built from a POSIX mutex, a condition variable on the
// monotonic clock, an owner and a recursion count.

#include "jutl/SynchronizedImpl.h"

#include <pthread.h>

class TimedMutexImplPthread : public TimedMutexImpl {
public:
    TimedMutexImplPthread();
    ~TimedMutexImplPthread() override;
    TimedMutexImplPthread(const TimedMutexImplPthread&) = delete;
    TimedMutexImplPthread& operator=(const TimedMutexImplPthread&) = delete;

    unsigned int lock(unsigned int ms) override;
    int unlock() override;
    int unlockHolds(int most) override;

private:
    bool heldByCaller() const;

    pthread_mutex_t m_mutex;  // guards the fields below
    pthread_cond_t m_released;
    pthread_t m_owner;
    unsigned long m_count;  // 0: free
    unsigned long m_waiters = 0;  // threads waiting in lock for the mutex to be free
};
