/*
 * Sorts a caught failure by its kind: some cases return from inside the switch, and those that
 * break out share the unexpected record after it.
 */
#include "cs/connection/TCPTransportFailure.h"

#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"

namespace corvane {

CS_RCPtr<CS_ProgramMonitor*> recordTCPTransportFailure(CaughtFailure const& failure, unsigned int recordedFlags,
                                                       TCPTransportFailureCodes const& codes,
                                                       CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    switch (failure.kind()) {
    case CaughtFailure::ConnectionReset:
    case CaughtFailure::SocketFailure:
    case CaughtFailure::IOFailure:
        // The message is passed as an argument, not as the format, so a percent sign in it is not
        // read as a conversion.
        monitor->recordSituation(RecordError, FrameworkModule, codes.ioFailure, L"%hs", failure.message());
        return monitor;
    case CaughtFailure::Recorded:
        return failure.record(recordedFlags, monitor);
    case CaughtFailure::Coded:
        // Returning here records nothing; with codedIsUnexpected true the failure reaches the
        // shared record below.
        if (!codes.codedIsUnexpected)
            return monitor;
        break;
    case CaughtFailure::StreamFailure:
    case CaughtFailure::Unexpected:
        break;
    }
    monitor->recordSituation(RecordUnexpected, FrameworkModule, codes.unexpected, nullptr);
    return monitor;
}

} // namespace corvane
