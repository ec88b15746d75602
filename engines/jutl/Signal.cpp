/*
 * Forwards its calls to an implementation that the process-wide factory makes in the constructor
 * and takes back in the destructor; the unlimited wait passes INFINITE as its time.
 */
#include "jutl/Signal.h"

#include "jutl/SynchronizedImplFactory.h"

Signal::Signal() : m_impl(SynchronizedImplFactory::getInstance()->createSignalImpl()) {}

Signal::~Signal()
{
    SynchronizedImplFactory::getInstance()->releaseSignalImpl(m_impl);
    m_impl = nullptr;
}

bool Signal::set()
{
    return m_impl->set();
}

bool Signal::reset()
{
    return m_impl->reset();
}

unsigned int Signal::wait()
{
    return m_impl->wait(INFINITE);
}

unsigned int Signal::wait(unsigned int ms)
{
    return m_impl->wait(ms);
}
