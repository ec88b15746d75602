/*
 * Forwards the thread operations to an implementation object that is created with the thread and
 * deleted with it. Stopping works through that object's stop signal, which stop() sets and wait()
 * waits for.
 */
#include "cs/RCThread.h"

#include "cs/ThreadImplMac.h"
#include "jutl/WaitResult.h"

namespace corvane {

RCThread::RCThread() : m_impl(new ThreadImplMac(this)) {}

RCThread::~RCThread()
{
    delete m_impl;
}

void RCThread::start()
{
    // onStart() runs on the caller's thread after this, when the new thread may already be
    // working; it is skipped if the start throws.
    m_impl->start();
    onStart();
}

unsigned int RCThread::stop(unsigned int ms)
{
    onStop();
    m_impl->setStopSignal();
    return wait(ms);
}

unsigned int RCThread::wait(unsigned int ms)
{
    return m_impl->waitForStopSignal(ms);
}

void RCThread::onStop()
{
    m_impl->setStopSignal();
}

unsigned int RCThread::getExitCode() const
{
    return m_impl->getExitCode();
}

int RCThread::getPriority() const
{
    return m_impl->getPriority();
}

void RCThread::setPriority(int priority)
{
    m_impl->setPriority(priority);
}

pthread_t RCThread::getThreadId() const
{
    return m_impl->getThreadId();
}

void RCThread::sleep(unsigned int ms)
{
    m_impl->sleep(ms);
}

bool RCThread::hasStarted() const
{
    return m_impl->hasStarted();
}

bool RCThread::hasStopped() const
{
    return m_impl->hasStopped();
}

bool RCThread::isStopSignalSet() const
{
    // A time-out of 0 turns the wait into a poll.
    return m_impl->waitForStopSignal(0) == WAIT_OBJECT_0;
}

} // namespace corvane
