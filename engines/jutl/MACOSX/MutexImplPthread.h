/*
 * Ties one pthread mutex to the object's lifetime and offers it through MutexImpl's virtual calls;
 * copying is barred because a pthread mutex cannot be copied.
 */
#pragma once
// Recursive POSIX mutex behind Mutex.

#include "jutl/SynchronizedImpl.h"

#include <pthread.h>

class MutexImplPthread : public MutexImpl {
public:
    MutexImplPthread();
    ~MutexImplPthread() override;
    MutexImplPthread(const MutexImplPthread&) = delete;
    MutexImplPthread& operator=(const MutexImplPthread&) = delete;

    int lock() override;
    int unlock() override;

private:
    pthread_mutex_t m_mutex;
};
