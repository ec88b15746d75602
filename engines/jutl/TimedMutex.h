#pragma once
// Recursive mutex whose lock gives up after a time-out: lock returns 0 when acquired and 258 when
// not acquired in time (the mutex is then not held); 0xFFFFFFFF waits without limit.

#include "jutl/WaitResult.h"

class TimedMutexImpl;

class TimedMutex {
public:
    TimedMutex();
    virtual ~TimedMutex();
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    unsigned int lock();
    unsigned int lock(unsigned int ms);
    // 1 on success, 0 when the caller does not hold the mutex.
    int unlock();
    // Gives up at most most of the caller's holds in one step, as that many unlock() calls
    // would; how many it gave up.
    int unlockHolds(int most);

private:
    TimedMutexImpl* m_impl;
};
