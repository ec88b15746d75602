/*
 * Drives the work of a thread object, either as a whole loop on its own thread or in slices on a
 * manager's thread. Both ways call doWork through iterate() and keep the delay it returns, which
 * the whole loop waits out and the sliced loop checks on the next call. A stop signal leads
 * through stopped(), an exception goes straight to finish(), and finish() lets go of the owner.
 */
#include "cs/runtime/ThreadImpl.h"

#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Exception.h"
#include "cs/runtime/Logger.h"
#include "cs/runtime/ThreadManager.h"
#include "jutl/WaitResult.h"

#include <exception>

namespace corvane {

unsigned int ThreadImpl::getDefaultExitCode() const
{
    const unsigned int code = Exception::getLastError();
    return code == 1 ? 0 : code;
}

void ThreadImpl::finish()
{
    m_stopped.store(true);
    if (ThreadManager* manager = ThreadManager::getInstance()) {
        CS_RCPtr<RCThread*> registered;
        const CS_RCPtr<RCThread*> thread = m_thread;
        // removeThread() throws for a thread that is not registered, and an exception from here
        // would escape run(). So the entry is removed only when the id still leads to this very
        // object.
        if (thread && manager->lookupThread(thread->getThreadId(), registered) && registered == thread)
            manager->removeThread(thread);
    }
    // Wakes those in waitForLoopEnd(), so the exit code and the stopped flag must be in place by
    // now.
    m_loopEnded.set();
    dropOwner();
}

void ThreadImpl::iterate(RCThread& thread, bool& moreWork)
{
    onBeginIteration();
    moreWork = false;
    m_delay = thread.doWork(moreWork);
    onCompletedIteration(m_delay, moreWork);
}

unsigned int ThreadImpl::run(unsigned int slice)
{
    // This local reference keeps the owner alive after finish() has dropped m_thread, until run()
    // returns.
    const CS_RCPtr<RCThread*> thread = m_thread;
    if (!thread)
        return m_stopped.load() ? kStopped : kNotDue;
    m_started.store(true);
    const int id = static_cast<int>(pthread_self());
    try {
        thread->onStarted();
        if (slice != kWholeLoop)
            return runSliced(*thread, slice);
        for (;;) {
            bool moreWork = false;
            iterate(*thread, moreWork);
            // The wait serves as the delay too: with a delay of 500 the loop pauses for up to 500
            // ms, but a stop signal ends the pause at once. moreWork plays no part here.
            if (m_stopSignal.wait(m_delay) == WAIT_OBJECT_0)
                break;
        }
    } catch (const Exception& e) {
        // Blocking is not treated as an error, so nothing is logged. As in the other handlers,
        // onStopped() is not called and the exit code keeps its initial 0.
        if (e.getMessageCode() == msg::WouldBlock) {
            Logger::Default::discardRecordedMessages();
            finish();
            return kWouldBlock;
        }
        Logger::Default::logError(L"Caught Exception while executing thread %d.", id);
        finish();
        return kFailed;
    } catch (...) {
        // Whatever the work threw ends this thread; it is logged and the thread let go.
        Logger::Default::logError(L"Caught exception while executing thread %d.", id);
        finish();
        return kFailed;
    }
    return stopped(*thread);
}

unsigned int ThreadImpl::runSliced(RCThread& thread, unsigned int slice)
{
    // With a delay of 200 and 150 ms passed, the call ends without doWork. The delay starts at 0,
    // so the first call always goes on.
    if (m_delay != 0 && m_iterationTimer.getElapsedTime() < m_delay)
        return kNotDue;
    const SimpleTimer call;
    for (;;) {
        bool moreWork = false;
        iterate(thread, moreWork);
        if (m_stopSignal.wait(0) == WAIT_OBJECT_0)
            return stopped(thread);
        // Tested before the delay and moreWork: with a slice of 10, a doWork that took 12 ms gives
        // kSliceUsed even if it asked for nothing more.
        if (call.getElapsedTime() > slice) {
            m_iterationTimer.restart();
            return kSliceUsed;
        }
        if (m_delay != 0) {
            m_iterationTimer.restart();
            return kNotDue;
        }
        if (!moreWork)
            return kNotDue;
    }
}

unsigned int ThreadImpl::stopped(RCThread& thread)
{
    try {
        thread.onStopped();
    } catch (...) {
        // A failure to release the thread's resources ends the loop as well, with its own code.
        Logger::Default::logError(L"Caught exception while releases resources for thread %d.",
                                  static_cast<int>(pthread_self()));
        // getDefaultExitCode() reads the last error just below, which is how this failure reaches
        // the exit code.
        Exception::setLastError(msg::UnexpectedFailure);
    }
    m_exitCode.store(getDefaultExitCode());
    finish();
    return kStopped;
}

} // namespace corvane
