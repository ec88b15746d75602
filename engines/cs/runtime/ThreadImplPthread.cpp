/*
 * Runs the loop on one POSIX thread that holds a counted reference to its owner, so the thread
 * object cannot vanish during the run. The thread's handle is given up once, either joined by
 * wait() or detached by the destructor.
 */
#include "cs/runtime/ThreadImplPthread.h"

#include <unistd.h>

namespace corvane {

ThreadImplPthread::~ThreadImplPthread()
{
    const pthread_t handle = m_handle.load();
    if (handle != 0) {
        setStopSignal();
        if (!m_joined.load())
            pthread_detach(handle);
    }
}

unsigned int ThreadImplPthread::wait(unsigned int ms)
{
    if (ms != kWholeLoop)
        return waitForLoopEnd(ms);
    const pthread_t handle = m_handle.load();
    // The exchange lets only one caller join, as joining a thread twice is undefined. A failed
    // join clears the flag again, so the destructor still detaches the thread.
    if (handle == 0 || m_joined.exchange(true))
        return 0xFFFFFFFF;
    void* result = nullptr;
    if (pthread_join(handle, &result) != 0) {
        m_joined.store(false);
        return 0xFFFFFFFF;
    }
    return reinterpret_cast<uintptr_t>(result) == 1 ? 0xFFFFFFFF : 0;
}

void ThreadImplPthread::sleep(unsigned int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

int ThreadImplPthread::createThread()
{
    // The owner reference and the ticket must be set before pthread_create(), because the new
    // thread may read both at once.
    holdOwner();
    m_ticket = RunningThreads::enter();
    pthread_t handle = 0;
    const int error = pthread_create(&handle, nullptr, &ThreadImplPthread::Execute, this);
    if (error != 0) {
        RunningThreads::leave(m_ticket);
        dropOwner();
        return error;
    }
    m_handle.store(handle);
    return 0;
}

void* ThreadImplPthread::Execute(void* argument)
{
    auto* impl = static_cast<ThreadImplPthread*>(argument);
    // Copied because the release at the end of the block below may destroy impl, while leave()
    // still needs the ticket.
    const RunningThreads::Ticket ticket = impl->m_ticket;
    RunningThreads::started(ticket);
    unsigned int result = 0;
    {
        // Keeps the thread object, and with it this implementation, alive for the whole run; its
        // release may be the last one.
        const CS_RCPtr<RCThread*> thread = impl->getOwner();
        result = impl->run(kWholeLoop) == kStopped ? impl->getExitCode() : 0;
    }
    RunningThreads::leave(ticket);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

} // namespace corvane
