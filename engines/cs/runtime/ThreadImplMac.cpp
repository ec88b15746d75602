/*
 * Reads and sets the priority of the whole calling process, not of one thread, and turns a failed
 * thread creation into an exception.
 */
#include "cs/runtime/ThreadImplMac.h"

#include "cs/runtime/Exception.h"

#include <sys/resource.h>

namespace corvane {

int ThreadImplMac::getPriority() const
{
    return getpriority(PRIO_PROCESS, 0);
}

void ThreadImplMac::setPriority(int priority)
{
    setpriority(PRIO_PROCESS, 0, priority);
}

void ThreadImplMac::start()
{
    const int error = createThread();
    if (error != 0)
        throw Exception(L"CreateThread failed with error %d", error);
}

} // namespace corvane
