/*
 * Gives a thread object its behaviour by forwarding to an implementation picked once, in the
 * constructor: one made by the installed thread manager, or else its own ThreadImplMac. The
 * manager found then is remembered, so registration and release go to that same one even if the
 * installed manager changes later. Starting registers the thread with it first and then lets the
 * implementation run.
 */
#include "cs/RCThread.h"

#include "cs/runtime/Exception.h"
#include "cs/runtime/ThreadImplMac.h"
#include "cs/runtime/ThreadManager.h"
#include "jutl/WaitResult.h"

namespace corvane {

RCThread::RCThread() : m_manager(ThreadManager::getInstance()), m_impl(nullptr)
{
    if (m_manager == nullptr) {
        m_impl = new ThreadImplMac(this);
        return;
    }
    m_impl = m_manager->createThreadImpl(this);
    if (m_impl == nullptr)
        throw Exception(L"The thread manager made no thread.");
}

RCThread::~RCThread()
{
    // Mirrors the constructor: an implementation made by the manager belongs to it and goes back
    // to it, while one made here with new is deleted here.
    if (m_manager != nullptr)
        m_manager->releaseThreadImpl(m_impl);
    else
        delete m_impl;
}

unsigned int RCThread::run(unsigned int ms)
{
    return m_impl->run(ms);
}

void RCThread::start()
{
    // Registered once it can run, not at construction: a reference taken while the object is
    // being made would destroy it again if the registration failed.
    if (m_manager != nullptr)
        m_manager->addThread(CS_RCPtr<RCThread*>(this));
    try {
        // If the start fails, the registration above is undone before the exception goes on, so
        // the manager never keeps a thread that cannot run.
        m_impl->start();
    } catch (...) {
        if (m_manager != nullptr)
            m_manager->removeThread(CS_RCPtr<RCThread*>(this));
        throw;
    }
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
    // A wait of 0 ms only polls the signal and does not block.
    return m_impl->waitForStopSignal(0) == WAIT_OBJECT_0;
}

} // namespace corvane
