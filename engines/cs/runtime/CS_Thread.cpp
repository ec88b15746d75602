/*
 * Runs a subclass's run() on a POSIX thread and keeps its handle, exit code and joined state.
 * start() creates the thread, which first passes through m_startLock and then enters run();
 * stopping is cooperative, through the terminate flag, and wait() joins.
 */
#include "cs/runtime/CS_Thread.h"

#include "cs/runtime/Logger.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

CS_Thread::~CS_Thread()
{
    if (m_handle == 0 || m_joined)
        return;
    // Inside this destructor the call reaches only the base version, which sets the flag; a
    // subclass's override no longer runs.
    terminate();
    if (pthread_equal(m_handle, pthread_self()) != 0)
        pthread_detach(m_handle);
    else
        pthread_join(m_handle, nullptr);
}

bool CS_Thread::start()
{
    std::lock_guard<std::mutex> starting(m_startLock);
    pthread_t handle = 0;
    if (pthread_create(&handle, nullptr, &CS_Thread::Execute, this) != 0)
        return false;
    m_handle = handle;
    m_threadId = handle;
    return true;
}

void* CS_Thread::Execute(void* argument)
{
    auto* thread = static_cast<CS_Thread*>(argument);
    {
        // Blocks until start() has stored the handle, then releases the lock at once so that run()
        // does not hold it.
        std::lock_guard<std::mutex> started(thread->m_startLock);
    }
    try {
        thread->run();
    } catch (...) {
        // run() has no one to report to; the failure is logged and the thread ends normally.
        corvane::Logger::Default::logError(L"Caught exception while executing thread %d.",
                                           static_cast<int>(pthread_self()));
    }
    return nullptr;
}

void* CS_Thread::wait(unsigned int)
{
    if (m_handle == 0 || m_joined)
        return m_exitCode;
    // Set before joining, since a thread may be joined only once; later calls return the stored
    // code. Execute returns null, so a successful join replaces a code set by end().
    m_joined = true;
    void* result = nullptr;
    if (pthread_join(m_handle, &result) == 0)
        m_exitCode = result;
    return m_exitCode;
}

int CS_Thread::sleep(int ms, bool)
{
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000);
    return 0;
}

unsigned int CS_Thread::end(unsigned int code)
{
    m_exitCode = reinterpret_cast<void*>(static_cast<uintptr_t>(code));
    return code;
}

int CS_Thread::getPriority() const
{
    return getpriority(PRIO_PROCESS, 0);
}

void CS_Thread::setPriority(int priority)
{
    setpriority(PRIO_PROCESS, 0, priority);
}
