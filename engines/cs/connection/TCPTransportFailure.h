#pragma once
// How the two plain-TCP transports record a failure of their set-up (key exchange, cipher
// streams, handshake) before they release what they made and throw.

#include "cs/CS_RCPtr.h"

class CS_ProgramMonitor;

namespace corvane {

class CaughtFailure;

// The situations of one side.
struct TCPTransportFailureCodes {
    unsigned int ioFailure;  // a socket or other input/output failure, with its message
    unsigned int unexpected; // a stream-library failure or anything unknown
    bool codedIsUnexpected;  // a plain framework exception counts as unexpected (else it is left as it is)
};

// Records failure on monitor by its kind: a CS_Exception through its own record with
// recordedFlags, the others as codes says. Returns the monitor that holds the situation.
CS_RCPtr<CS_ProgramMonitor*> recordTCPTransportFailure(CaughtFailure const& failure, unsigned int recordedFlags,
                                                       TCPTransportFailureCodes const& codes,
                                                       CS_RCPtr<CS_ProgramMonitor*> const& monitor);

} // namespace corvane
