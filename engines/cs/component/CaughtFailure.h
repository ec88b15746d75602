#pragma once
// Sorts the failure being handled into the kinds that the connection set-up answers in
// different ways: a peer that reset the connection, other socket failures, other input/output
// failures, other stream-library failures, framework exceptions with or without a monitor of
// their own, and anything else.

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <optional>
#include <string>

class CS_ProgramMonitor;

namespace corvane {

class CaughtFailure {
public:
    enum Kind {
        ConnectionReset, // SocketException "Connection reset by peer"
        SocketFailure,   // any other SocketException
        IOFailure,       // any other IOException
        StreamFailure,   // any other exception of the stream library
        Recorded,        // CS_Exception
        Coded,           // any other corvane::Exception
        Unexpected,
    };

    // Call only inside a catch block: describes the exception being handled.
    static CaughtFailure current();

    Kind kind() const { return m_kind; }
    // The stream exception's message ("" without one).
    char const* message() const { return m_message.c_str(); }
    // The framework exception's code (0 for the other kinds).
    unsigned int code() const { return m_code; }
    bool isWouldBlock() const { return (m_kind == Recorded || m_kind == Coded) && m_code == msg::WouldBlock; }

    // A CS_Exception recorded through its own record (flags, framework module) on monitor;
    // returns the monitor that holds the situation. For the other kinds, monitor unchanged.
    CS_RCPtr<CS_ProgramMonitor*> record(unsigned int flags, CS_RCPtr<CS_ProgramMonitor*> const& monitor) const;

private:
    Kind m_kind = Unexpected;
    std::string m_message;
    unsigned int m_code = 0;
    std::optional<CS_Exception> m_recorded;
};

} // namespace corvane
