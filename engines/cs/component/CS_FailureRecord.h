#pragma once
// The framework's convention for a caught failure: a CS_Exception is recorded through its
// own record, a stream-layer exception as situation StreamFailure with its message, anything else
// as situation UnexpectedFailure. Callers then add their trace entry and rethrow or return failure.

#include <functional>

#include "cs/CS_RCPtr.h"

class CS_ProgramMonitor;

namespace corvane {

constexpr long FrameworkModule = 0x80000080;

// Situation flags of the recording convention.
constexpr unsigned int RecordError = 0x4000000A;
constexpr unsigned int RecordUnexpected = 0x40000009;
constexpr unsigned int RecordWarning = 0x4000000C;
constexpr unsigned int TraceEntry = 0x40000010;
constexpr unsigned int TraceDetail = 0x40000008;

// The flags and modules under which a module records what it catches: a CS_Exception through
// its own record, a stream-layer exception as StreamFailure, anything else as UnexpectedFailure.
struct FailureRecording {
    unsigned int exceptionFlags;
    long exceptionModule;
    unsigned int otherFlags;
    long otherModule;
};

constexpr FailureRecording FrameworkRecording{RecordError, FrameworkModule, RecordUnexpected, FrameworkModule};

// Call only inside a catch block: records the exception being handled and returns the
// monitor that holds the situation now.
CS_RCPtr<CS_ProgramMonitor*> recordCaughtFailure(CS_RCPtr<CS_ProgramMonitor*> const& monitor,
                                                 FailureRecording const& recording = FrameworkRecording);

// The same, except that a framework exception other than CS_Exception is taken as recorded
// already (its situation is on the monitor since it was thrown) and adds nothing.
CS_RCPtr<CS_ProgramMonitor*> recordCaughtOnce(CS_RCPtr<CS_ProgramMonitor*> const& monitor);

// Whether the calling thread's record holds a situation that has not been responded to.
bool hasRecordedSituation();

// Call only inside a catch block: records the exception, then the trace entry formatted from
// format and its arguments, and throws CS_Exception carrying the situation.
[[noreturn]] void rethrowWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, unsigned int flags,
                                   wchar_t const* format, ...);

// The same without throwing: returns the monitor that holds the situation.
CS_RCPtr<CS_ProgramMonitor*> recordWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, unsigned int flags,
                                             wchar_t const* format, ...);

// The trace entry that a guarded run adds to the situation it leaves.
struct TraceLine {
    unsigned int flags;
    long module;
    wchar_t const* text;
};

// Runs operation and lets no exception out: what it throws is recorded by the recording. Then,
// when the calling thread's record holds a situation (the one just recorded, or one that the
// operation recorded and returned over), the trace line is added and the situation responded
// to. False when the operation threw.
bool runWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, FailureRecording const& recording,
                  TraceLine const& trace, std::function<void()> const& operation);

// Throws CS_Exception with the code, bound to the monitor.
[[noreturn]] void throwCode(int code, CS_RCPtr<CS_ProgramMonitor*> const& monitor);

// Throws CS_Exception carrying the situation that the monitor holds.
[[noreturn]] void throwRecorded(CS_RCPtr<CS_ProgramMonitor*> const& monitor);

}  // namespace corvane
