/*
 * Building an exception also reports it: the message goes to the default logger, and a code, if
 * given, becomes the last error of the default program monitor. The formatted text is not kept in
 * the object by these constructors, so what() returns a fixed string.
 */
#include "cs/Exception.h"

#include "cs/CS_ProgramMonitor.h"
#include "cs/Logger.h"

#include <cerrno>
#include <cstdarg>

namespace corvane {

namespace {

void recordOnDefaultLogger(unsigned int code, const wchar_t* format, va_list args)
{
    try {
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
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    // Logged with code 0; the monitor's last error stays as it was.
    recordOnDefaultLogger(0, format, args);
    va_end(args);
}

const char* Exception::what() const noexcept
{
    return "corvane::Exception";
}

void Exception::setLastError(unsigned int code)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (!monitor.isNull())
        monitor->setLastError(code);
}

unsigned int Exception::getLastError()
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    // Without a default monitor the answer is 0.
    return monitor.isNull() ? 0 : monitor->getLastError();
}

int Exception::getLastPlatformError()
{
    // errno belongs to the calling thread and is overwritten by later calls, so ask right after
    // the failure.
    return errno;
}

} // namespace corvane
