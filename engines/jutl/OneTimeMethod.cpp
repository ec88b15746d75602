/*
 * The status, guarded by m_mutex, lets the first execute call through and turns later ones away or
 * makes them wait on m_done. The body runs with the mutex released, so other threads can query the
 * status meanwhile. m_done is never reset, so waits after the run return at once.
 */
#include "jutl/OneTimeMethod.h"

#include "jutl/Synchronized.h"


OneTimeMethod::OneTimeMethod()
    : m_exitCode(0xFFFFFFFF), m_status(StatusNotRun), m_runningThread(), m_hasRunningThread(false)
{
}

OneTimeMethod::~OneTimeMethod()
{
    Synchronized lock(m_mutex);
    m_status = StatusDestroyed;
    m_exitCode = 0xFFFFFFFF;
    m_hasRunningThread = false;
}

// Call with m_mutex held; m_runningThread has meaning only while m_hasRunningThread is true.
bool OneTimeMethod::calledByBody() const
{
    return m_status == StatusRunning && m_hasRunningThread && pthread_equal(m_runningThread, pthread_self());
}

unsigned int OneTimeMethod::execute(bool waitIfRunning, unsigned int argument)
{
    m_mutex.lock();
    if (m_status != StatusNotRun) {
        const unsigned int status = m_status;
        // The body waiting for its own end would never wake, so it gets the status at once.
        const bool mayWait = waitIfRunning && !calledByBody();
        m_mutex.unlock();
        if (!mayWait)
            return status;
        m_done.wait();
        return getCurrentStatus();
    }
    m_status = StatusRunning;
    m_runningThread = pthread_self();
    m_hasRunningThread = true;
    m_mutex.unlock();

    unsigned int result = ResultDone;
    try {
        runOnce(argument);
    } catch (...) {
        // The run still counts as completed; the caller learns of the failure from the result.
        result = ResultBodyFailed;
    }

    // A waiter woken by m_done reads the status under this mutex, so it finds StatusCompleted.
    Synchronized lock(m_mutex);
    m_status = StatusCompleted;
    m_hasRunningThread = false;
    m_done.set();
    return result;
}

unsigned int OneTimeMethod::getCurrentStatus()
{
    Synchronized lock(m_mutex);
    return m_status;
}

unsigned int OneTimeMethod::getExitCode(unsigned int* out)
{
    Synchronized lock(m_mutex);
    if (out == nullptr)
        return ResultNullArgument;
    // A completed run whose body set no code yields the initial 0xFFFFFFFF.
    if (m_status != StatusCompleted)
        return ResultNotCompleted;
    *out = m_exitCode;
    return ResultDone;
}

void OneTimeMethod::setExitCode(unsigned int code)
{
    Synchronized lock(m_mutex);
    m_exitCode = code;
}

unsigned int OneTimeMethod::wait(unsigned int ms)
{
    {
        // The mutex is let go before the wait; held on, it would keep execute from completing the
        // run.
        Synchronized lock(m_mutex);
        if (calledByBody())
            return StatusRunning;
    }
    switch (m_done.wait(ms)) {
    case WAIT_OBJECT_0:
        return ResultDone;
    case WAIT_TIMEOUT:
        return ResultTimedOut;
    default:
        return ResultWaitFailed;
    }
}
