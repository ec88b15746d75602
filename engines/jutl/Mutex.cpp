/*
 * Forwards to an implementation obtained from the factory singleton, which must still be there
 * when the Mutex is destroyed.
 */
#include "jutl/Mutex.h"

#include "jutl/SynchronizedImplFactory.h"

Mutex::Mutex() : m_impl(SynchronizedImplFactory::getInstance()->createMutexImpl()) {}

Mutex::~Mutex()
{
    SynchronizedImplFactory::getInstance()->releaseMutexImpl(m_impl);
    m_impl = nullptr;
}

int Mutex::lock()
{
    return m_impl->lock();
}

int Mutex::unlock()
{
    return m_impl->unlock();
}
