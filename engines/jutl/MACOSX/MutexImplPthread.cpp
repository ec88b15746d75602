/*
 * Wraps a recursive pthread mutex: a thread that holds it may lock again, and must unlock once per
 * lock before others can enter.
 */
#include "jutl/MACOSX/MutexImplPthread.h"

MutexImplPthread::MutexImplPthread()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    // The mutex no longer needs the attributes once initialised.
    pthread_mutexattr_destroy(&attr);
}

MutexImplPthread::~MutexImplPthread()
{
    pthread_mutex_destroy(&m_mutex);
}

int MutexImplPthread::lock()
{
    return pthread_mutex_lock(&m_mutex);
}

int MutexImplPthread::unlock()
{
    return pthread_mutex_unlock(&m_mutex) == 0 ? 1 : 0;
}
