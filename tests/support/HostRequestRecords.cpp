/*
 * Sends fuzz records as requests with raw argument bytes, and runs waiting requests while
 * absorbing framework failures.
 */
#include "tests/support/HostRequestRecords.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/support/MemoryChannel.h"

void sendHostRequest(CS_RCPtr<CS_Component*> const& host, int id, std::uint8_t const* arguments, std::size_t length)
{
    CS_OutRequest request(host, id);
    request.channel()->write(arguments, static_cast<int>(length));
    request.execute();
    request.release();
}

void serveRecovering(MemoryChannel& channel)
{
    try {
        // A throw ends this call at once; what is still in the inbox waits for the next one.
        channel.serve();
    } catch (CS_Exception&) {
        CS_ProgramMonitor::getDefaultMonitor()->reset();
    }
}
