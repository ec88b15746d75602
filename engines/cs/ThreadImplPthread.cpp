/*
 * Runs the ThreadImpl loop on a POSIX thread. The owner is referenced before the thread is created
 * and once more inside Execute(), because the loop drops the first reference when it ends.
 */
#include "cs/ThreadImplPthread.h"

#include <unistd.h>

namespace corvane {

ThreadImplPthread::~ThreadImplPthread()
{
    const pthread_t handle = m_handle.load();
    if (handle != 0) {
        setStopSignal();
        // The last reference may be the one in Execute(), so this can run on the thread itself,
        // where a join is impossible.
        pthread_detach(handle);
    }
}

void ThreadImplPthread::sleep(unsigned int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

int ThreadImplPthread::createThread()
{
    holdOwner();
    pthread_t handle = 0;
    const int error = pthread_create(&handle, nullptr, &ThreadImplPthread::Execute, this);
    if (error != 0) {
        // No thread will run to drop the reference, and keeping it would leave owner and
        // implementation holding each other.
        dropOwner();
        return error;
    }
    m_handle.store(handle);
    return 0;
}

void* ThreadImplPthread::Execute(void* argument)
{
    auto* impl = static_cast<ThreadImplPthread*>(argument);
    // Keeps the thread object, and with it this implementation, alive for the whole run.
    const CS_RCPtr<RCThread*> thread = impl->getOwner();
    // The exit code counts only after a regular stop; a would-block or failed run gives 0.
    const unsigned int result = impl->run() == kStopped ? impl->getExitCode() : 0;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

} // namespace corvane
