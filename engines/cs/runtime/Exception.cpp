/*
 * Spreads an error over three places: the exception object keeps only the code, the default
 * monitor gets it as the last error, and the default logger gets the formatted detail.
 */
#include "cs/runtime/Exception.h"

#include "cs/runtime/DefaultMonitorLink.h"
#include "cs/runtime/Logger.h"

#include <cerrno>
#include <cstdarg>

namespace corvane {

namespace {

void recordOnDefaultLogger(unsigned int code, const wchar_t* format, va_list args)
{
    try {
        // Calls recordMessage directly rather than through emit, so nothing is flushed here.
        Logger::getLogger()->recordMessage(Logger::Error, code, format, args);
    } catch (...) {
        // The exception being built matters more than its log entry, which is lost.
    }
}

} // namespace

Exception::Exception(unsigned int code, const wchar_t* format, ...) : m_code(code)
{
    setLastError(code);
    va_list args;
    va_start(args, format);
    recordOnDefaultLogger(code, format, args);
    va_end(args);
}

Exception::Exception(const wchar_t* format, ...)
{
    // Checked before va_start, so the early return leaves no argument list open.
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    recordOnDefaultLogger(0, format, args);
    va_end(args);
}

const char* Exception::what() const noexcept
{
    return "corvane::Exception";
}

void Exception::setLastError(unsigned int code)
{
    DefaultMonitorLink::withDefaultMonitor([code](MonitorCalls& monitor) { monitor.setLastError(code); });
}

unsigned int Exception::getLastError()
{
    // Keeps its 0 when there is no default monitor, because the lambda is then not run.
    unsigned int code = 0;
    DefaultMonitorLink::withDefaultMonitor([&code](MonitorCalls& monitor) { code = monitor.getLastError(); });
    return code;
}

int Exception::getLastPlatformError()
{
    return errno;
}

} // namespace corvane
