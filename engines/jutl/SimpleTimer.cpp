/*
 * Keeps no time of its own: a stopwatch implementation from the process-wide factory does the
 * counting and goes back there on destruction.
 */
#include "jutl/SimpleTimer.h"

#include "jutl/SynchronizedImplFactory.h"

SimpleTimer::SimpleTimer() : m_impl(SynchronizedImplFactory::getInstance()->createSimpleTimerImpl()) {}

SimpleTimer::~SimpleTimer()
{
    SynchronizedImplFactory::getInstance()->releaseSimpleTimerImpl(m_impl);
    m_impl = nullptr;
}

unsigned int SimpleTimer::getElapsedTime() const
{
    return m_impl->getElapsedTime();
}

void SimpleTimer::restart()
{
    m_impl->restart();
}
