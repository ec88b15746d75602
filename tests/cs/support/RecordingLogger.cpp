/*
 * Keeps formatted messages pending until they are moved, in order, to the end of written or are
 * dropped and the discard counted.
 */
#include "RecordingLogger.h"

#include "cs/component/CS_ProgramMonitor.h"
#include "jutl/WideFormat.h"

void RecordingLogger::recordMessage(Type type, unsigned int id, const wchar_t* format, va_list args)
{
    va_list copy;
    // Formatting uses up a va_list, so it works on a copy and leaves the caller's untouched.
    va_copy(copy, args);
    pending.push_back({type, id, format == nullptr ? std::wstring() : UTL_FormatWide(format, copy), format != nullptr});
    va_end(copy);
}

void RecordingLogger::logRecordedMessages()
{
    written.insert(written.end(), pending.begin(), pending.end());
    pending.clear();
}

void RecordingLogger::discardRecordedMessages()
{
    pending.clear();
    ++discards;
}

MonitorScope::MonitorScope() : logger(new RecordingLogger)
{
    CS_ProgramMonitor::init(0xFFFF, -1);
    corvane::Logger::setLogger(logger);
}

MonitorScope::~MonitorScope()
{
    CS_ProgramMonitor::shutdown();
    corvane::Logger::shutdown();
}
