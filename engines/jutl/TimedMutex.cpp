/*
 * Forwards locking and unlocking to an implementation made by the process-wide factory and given
 * back to it on destruction. The lock without a time is the timed one with INFINITE.
 */
#include "jutl/TimedMutex.h"

#include "jutl/SynchronizedImplFactory.h"

TimedMutex::TimedMutex() : m_impl(SynchronizedImplFactory::getInstance()->createTimedMutexImpl()) {}

TimedMutex::~TimedMutex()
{
    SynchronizedImplFactory::getInstance()->releaseTimedMutexImpl(m_impl);
    m_impl = nullptr;
}

unsigned int TimedMutex::lock()
{
    return m_impl->lock(INFINITE);
}

unsigned int TimedMutex::lock(unsigned int ms)
{
    return m_impl->lock(ms);
}

int TimedMutex::unlock()
{
    return m_impl->unlock();
}

int TimedMutex::unlockHolds(int most)
{
    return m_impl->unlockHolds(most);
}
