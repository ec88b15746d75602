/*
 * Couples a message code with the program monitor that holds or will receive its situation. The
 * constructors store the monitor they are given; when there is none, getProgramMonitor looks up
 * the default one the first time it is asked. Neither record overload writes a situation: they
 * check the severity bits and return the monitor on which the caller goes on recording.
 */
#include "cs/component/CS_Exception.h"

#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/Logger.h"

namespace {

constexpr int kErrorFlag = 0x2;

} // namespace

CS_Exception::CS_Exception(const CS_RCPtr<CS_ProgramMonitor*>& monitor) : m_monitor(monitor) {}

CS_Exception::CS_Exception(int code, const CS_RCPtr<CS_ProgramMonitor*>* monitor)
    : corvane::Exception(static_cast<unsigned int>(code), nullptr)
{
    if (monitor != nullptr)
        m_monitor = *monitor;
}

CS_Exception::CS_Exception(int code, int value, const CS_RCPtr<CS_ProgramMonitor*>* monitor)
    : corvane::Exception(static_cast<unsigned int>(code), L"%d", value)
{
    if (monitor != nullptr)
        m_monitor = *monitor;
}

CS_Exception::CS_Exception(int code, const wchar_t* text, const CS_RCPtr<CS_ProgramMonitor*>* monitor)
    : corvane::Exception(static_cast<unsigned int>(code), L"%s", text)
{
    if (monitor != nullptr)
        m_monitor = *monitor;
}

CS_Exception::CS_Exception(const CS_Exception& other) = default;
CS_Exception& CS_Exception::operator=(const CS_Exception& other) = default;
CS_Exception::~CS_Exception() = default;

CS_RCPtr<CS_ProgramMonitor*> CS_Exception::getProgramMonitor() const
{
    // Filled on first use and kept, hence the mutable member: later calls, and copies made
    // afterwards, return this same monitor.
    if (m_monitor.isNull())
        m_monitor = CS_ProgramMonitor::getDefaultMonitor();
    return m_monitor;
}

CS_RCPtr<CS_ProgramMonitor*> CS_Exception::record(int flags, long) const
{
    noteSeverity(flags);
    return getProgramMonitor();
}

CS_RCPtr<CS_ProgramMonitor*> CS_Exception::record(int flags, long, const CS_RCPtr<CS_ProgramMonitor*>& monitor) const
{
    noteSeverity(flags);
    return monitor.isNull() ? getProgramMonitor() : monitor;
}

void CS_Exception::noteSeverity(int flags) const
{
    // RecordError (0x4000000A) has bit 0x2 set and passes silently; RecordUnexpected (0x40000009)
    // has not and is logged with severity 9, its low 16 bits.
    if ((flags & kErrorFlag) == 0)
        corvane::Logger::Default::logDebug(
            L"Failed to record exception with ID %d with severity %d. "
            L"All exceptions are now recorded with a severity of Error.",
            static_cast<int>(getMessageCode()), flags & 0xFFFF);
}
