/*
 * Turns what a catch block has caught into situations on a program monitor, so that callers deal
 * with one form of failure. recordCaughtFailure sorts the exception by rethrowing it and returns
 * the monitor to go on with, which may differ from the one passed in. The tracing helpers add
 * their entry to that returned monitor and then throw, return it or respond to the situation.
 */
#include "cs/component/CS_FailureRecord.h"

#include <cstdarg>

#include "Streams/Exception.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "jutl/WideFormat.h"

namespace corvane {

namespace {

constexpr int TraceTextLength = 1024;

void recordTraceV(CS_RCPtr<CS_ProgramMonitor*> const& monitor, unsigned int flags, wchar_t const* format, va_list args)
{
    wchar_t text[TraceTextLength];
    // On a negative result the last of the 1024 slots is zeroed, so the text ends inside the
    // buffer whatever was written before.
    if (UTL_vswprintf(text, TraceTextLength, format, args) < 0)
        text[TraceTextLength - 1] = 0;
    // The text is passed as an argument, so a percent sign in it is not read as a format a second
    // time.
    monitor->recordSituation(flags, FrameworkModule, L"%s", text);
}

}  // namespace

CS_RCPtr<CS_ProgramMonitor*> recordCaughtFailure(CS_RCPtr<CS_ProgramMonitor*> const& monitor,
                                                 FailureRecording const& recording)
{
    try {
        // Rethrows the exception in flight so that the handlers below can sort it by type; with
        // none in flight this ends in std::terminate.
        throw;
    } catch (CS_Exception& e) {
        // An empty monitor is allowed on this path only, where the exception's own takes its
        // place; the other handlers dereference the argument.
        return e.record(static_cast<int>(recording.exceptionFlags), recording.exceptionModule, monitor);
    } catch (::Exception& e) {
        monitor->recordSituation(recording.exceptionFlags, recording.exceptionModule, msg::StreamFailure, L"%hs",
                                 e.getMessage() != nullptr ? e.getMessage() : "");
        return monitor;
    } catch (...) {
        monitor->recordSituation(recording.otherFlags, recording.otherModule, msg::UnexpectedFailure, nullptr);
        return monitor;
    }
}

CS_RCPtr<CS_ProgramMonitor*> recordCaughtOnce(CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    try {
        throw;
    } catch (CS_Exception&) {
        return recordCaughtFailure(monitor);
    } catch (Exception&) {
        // Exception means corvane::Exception here; the stream layer's ::Exception goes to the last
        // handler. CS_Exception derives from this type, so its handler has to stand first or it
        // would end up here unrecorded.
        return monitor;
    } catch (...) {
        return recordCaughtFailure(monitor);
    }
}

bool hasRecordedSituation()
{
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    CS_ThreadMonitor* monitor = pool != nullptr ? pool->getMonitor() : nullptr;
    return monitor != nullptr && monitor->hasRecord();
}

void rethrowWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, unsigned int flags, wchar_t const* format, ...)
{
    // The failure is recorded before the trace text, so the entry follows what it explains and
    // lands on the monitor that recording chose.
    CS_RCPtr<CS_ProgramMonitor*> holder = recordCaughtFailure(monitor);
    va_list args;
    va_start(args, format);
    recordTraceV(holder, flags, format, args);
    va_end(args);
    throwRecorded(holder);
}

CS_RCPtr<CS_ProgramMonitor*> recordWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, unsigned int flags,
                                             wchar_t const* format, ...)
{
    CS_RCPtr<CS_ProgramMonitor*> holder = recordCaughtFailure(monitor);
    va_list args;
    va_start(args, format);
    recordTraceV(holder, flags, format, args);
    va_end(args);
    return holder;
}

bool runWithTrace(CS_RCPtr<CS_ProgramMonitor*> const& monitor, FailureRecording const& recording,
                  TraceLine const& trace, std::function<void()> const& operation)
{
    CS_RCPtr<CS_ProgramMonitor*> holder = monitor;
    bool completed = true;
    try {
        operation();
    } catch (...) {
        holder = recordCaughtFailure(monitor, recording);
        completed = false;
    }
    // The second test catches an operation that returned normally but left a situation on the
    // thread's record. The trace then goes to the monitor passed in, and the result is still true.
    if (!completed || hasRecordedSituation()) {
        holder->recordSituation(trace.flags, trace.module, L"%s", trace.text);
        holder->respondToSituation(true);
    }
    return completed;
}

void throwCode(int code, CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    throw CS_Exception(code, &monitor);
}

void throwRecorded(CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    throw CS_Exception(monitor);
}

}  // namespace corvane
