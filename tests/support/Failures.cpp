/*
 * Reads and resets the error state of the default program monitor, and turns a thrown CS_Exception
 * into the error code left there.
 */
#include "tests/support/Failures.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"

int failureCode(std::function<void()> const& fn)
{
    // Without this, a code left by an earlier step could be returned as this failure's.
    clearLastError();
    try {
        // Exceptions of other types are not caught and reach the caller.
        fn();
    } catch (CS_Exception&) {
        return static_cast<int>(lastError());
    }
    return -1;
}

unsigned int lastError()
{
    return CS_ProgramMonitor::getDefaultMonitor()->getLastError();
}

unsigned int lastSituation()
{
    return CS_ProgramMonitor::getDefaultMonitor()->getLastSituationId();
}

void clearLastError()
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->reset();
    monitor->setLastError(0);
}

std::vector<unsigned char> bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> out;
    // Values are reduced to their low eight bits: 255 and -1 both give 0xFF.
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}
