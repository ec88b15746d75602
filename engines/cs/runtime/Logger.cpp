/*
 * Funnels the many logging calls into one path: each variadic overload packs its arguments into a
 * va_list and ends in emit, which records the message, adds a hex dump when asked and, for the log
 * calls, then calls logRecordedMessages. The Default versions do the same on whichever logger
 * getLogger returns at that moment. Two shared pointers under one lock hold the logger in use and
 * a fallback created on demand, so logging also works before initialize and after shutdown. A
 * plain Logger such as the fallback drops its messages, because recordMessage here does nothing.
 */
#include "cs/runtime/Logger.h"

#include <mutex>
#include <string>

namespace corvane {

namespace {

// Each variadic operation hands its arguments on as a va_list.
#define CORVANE_WITH_ARGS(last, call) \
    do {                              \
        va_list args;                 \
        va_start(args, last);         \
        call;                         \
        va_end(args);                 \
    } while (0)

constexpr unsigned long kBytesPerRow = 16;

std::mutex g_loggerLock; // makes getLogger's check-and-create atomic
// The logger in use. Null means none is chosen, and the next getLogger call puts the fallback
// here.
CS_RCPtr<Logger*> g_defaultLogger;
// Kept apart from the default so that it outlives a setLogger call and can step in again once the
// default is null.
CS_RCPtr<Logger*> g_fallbackLogger;

} // namespace

// Common end of the instance calls. The args list is handed on only once, since a va_list cannot
// be read again without va_copy. The dump flag, not a null data pointer, decides whether there is
// a dump, so a hex call with a null buffer still gets its line from recordHexDump. An exception in
// one step skips the steps after it.
void Logger::emit(Type type, unsigned int id, const wchar_t* format, va_list args, bool flush,
                  const unsigned char* data, unsigned long length, bool dump)
{
    try {
        // Goes first so that the message stands as a heading above the rows of the dump.
        recordMessage(type, id, format, args);
        if (dump)
            recordHexDump(data, length);
        if (flush)
            logRecordedMessages();
    } catch (...) {
        // Logging never fails its caller; a logger that throws loses the message.
    }
}

void Logger::emitOnDefault(Type type, unsigned int id, const wchar_t* format, va_list args, bool flush,
                           const unsigned char* data, unsigned long length, bool dump)
{
    // The lock in getLogger is already released when emit runs, so a logger may call getLogger
    // itself while recording. The returned pointer lasts until the end of this statement and keeps
    // the logger alive even if another thread replaces the default meanwhile.
    getLogger()->emit(type, id, format, args, flush, data, length, dump);
}

// Gives the two batch operations of Default the same protection from exceptions that emit gives to
// messages.
void Logger::flush(bool keep)
{
    try {
        if (keep)
            logRecordedMessages();
        else
            discardRecordedMessages();
    } catch (...) {
        // Logging never fails its caller; a logger that throws loses the batch.
    }
}

// The dump rows of a plain Logger end here as well, since logTrace passes them through emit.
void Logger::recordMessage(Type, unsigned int, const wchar_t*, va_list) {}

// Builds rows of an offset, up to 16 hex bytes and the same bytes as text. Each piece goes through
// logTrace and so reaches recordMessage as a Trace message of its own; a piece that throws is lost
// in its own emit call, and the rest still follow. For 18 bytes there are two rows, with the
// offsets 0000 and 0010.
void Logger::recordHexDump(const unsigned char* data, unsigned long length)
{
    // Past this check there is at least one byte, so the last row printed after the loop is not
    // empty.
    if (data == nullptr || length == 0) {
        logTrace(L"  INVALID LENGTH BUFFER: %d", 0);
        return;
    }
    std::wstring column;
    for (unsigned long i = 0; i < length; ++i) {
        // A new row starts at 0, 16, 32 and so on. The text of the row before is printed only now,
        // when its hex part is complete; at 0 there is no such row.
        if (i % kBytesPerRow == 0) {
            if (i > 0) {
                logTrace(L"  %s\n", column.c_str());
                column.clear();
            }
            logTrace(L"  %04x ", static_cast<unsigned int>(i));
        }
        logTrace(L" %02x", static_cast<unsigned int>(data[i]));
        // Only printable ASCII is shown as itself: 0x41 becomes "A", while a newline (0x0a)
        // becomes a dot and cannot break the row.
        column += (data[i] >= 32 && data[i] <= 126) ? static_cast<wchar_t>(data[i]) : L'.';
    }
    // Pads a short last row, three spaces per absent byte to match the width of " %02x", so that
    // its text lines up with the rows above. With 18 bytes, missing starts at 2 and 14 pads are
    // written; with 32 it starts at 0 and none are.
    for (unsigned long missing = length % kBytesPerRow; missing != 0 && missing < kBytesPerRow; ++missing)
        logTrace(L"   ");
    // The loop prints a row's text only when another row follows, so the last one is left for
    // here.
    logTrace(L"  %s\n", column.c_str());
}

void Logger::log(Type type, unsigned int id, const wchar_t* format, ...)
{
    // The macro declares args, which the call names. The commas inside emit's parentheses do not
    // split the macro argument.
    CORVANE_WITH_ARGS(format, emit(type, id, format, args, true));
}

void Logger::log(Type type, const wchar_t* format, ...)
{
    // Overloads without an id pass 0.
    CORVANE_WITH_ARGS(format, emit(type, 0, format, args, true));
}

void Logger::logDebug(unsigned int id, const wchar_t* format, ...)
{
    // Fixes the type. The Error, Info, Trace and Warning pairs that follow differ from this one
    // only in that value.
    CORVANE_WITH_ARGS(format, emit(Debug, id, format, args, true));
}

void Logger::logDebug(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Debug, 0, format, args, true));
}

void Logger::logError(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Error, id, format, args, true));
}

void Logger::logError(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Error, 0, format, args, true));
}

void Logger::logInfo(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Info, id, format, args, true));
}

void Logger::logInfo(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Info, 0, format, args, true));
}

void Logger::logTrace(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, id, format, args, true));
}

void Logger::logTrace(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, 0, format, args, true));
}

void Logger::logWarning(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Warning, id, format, args, true));
}

void Logger::logWarning(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Warning, 0, format, args, true));
}

void Logger::logHex(unsigned int id, const unsigned char* data, unsigned long length, const wchar_t* format, ...)
{
    // The final true asks for the dump, whatever data and length hold.
    CORVANE_WITH_ARGS(format, emit(Hex, id, format, args, true, data, length, true));
}

void Logger::logHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Info, 0, format, args, true, data, length, true));
}

void Logger::record(Type type, unsigned int id, const wchar_t* format, ...)
{
    // With flush false, emit returns without calling logRecordedMessages.
    CORVANE_WITH_ARGS(format, emit(type, id, format, args, false));
}

void Logger::record(Type type, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(type, 0, format, args, false));
}

void Logger::recordDebug(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Debug, id, format, args, false));
}

void Logger::recordDebug(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Debug, 0, format, args, false));
}

void Logger::recordError(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Error, id, format, args, false));
}

void Logger::recordError(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Error, 0, format, args, false));
}

void Logger::recordInfo(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Info, id, format, args, false));
}

void Logger::recordInfo(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Info, 0, format, args, false));
}

void Logger::recordTrace(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, id, format, args, false));
}

void Logger::recordTrace(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, 0, format, args, false));
}

void Logger::recordWarning(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Warning, id, format, args, false));
}

void Logger::recordWarning(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Warning, 0, format, args, false));
}

void Logger::recordHex(unsigned int id, const unsigned char* data, unsigned long length, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, id, format, args, false, data, length, true));
}

void Logger::recordHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emit(Trace, 0, format, args, false, data, length, true));
}

bool Logger::initialize()
{
    std::lock_guard<std::mutex> guard(g_loggerLock);
    // Also replaces a logger set earlier, because the default is pointed at the new fallback next.
    // A setLogger call therefore has to come after initialize to last.
    g_fallbackLogger = new Logger;
    g_defaultLogger = g_fallbackLogger;
    return true;
}

CS_RCPtr<Logger*> Logger::getLogger()
{
    std::lock_guard<std::mutex> guard(g_loggerLock);
    // Covers use before initialize and after shutdown, when both pointers are null.
    if (g_fallbackLogger.isNull())
        g_fallbackLogger = new Logger;
    if (g_defaultLogger.isNull())
        g_defaultLogger = g_fallbackLogger;
    return g_defaultLogger;
}

// Passing null brings the fallback back, as the next getLogger call fills the empty default with
// it.
void Logger::setLogger(const CS_RCPtr<Logger*>& logger)
{
    std::lock_guard<std::mutex> guard(g_loggerLock);
    g_defaultLogger = logger;
}

void Logger::shutdown()
{
    // The loggers are released outside the lock: a logger's destruction may log.
    CS_RCPtr<Logger*> fallback;
    // Both copies are declared outside the inner block, so they outlive the guard and the last
    // references held here go after the lock is free.
    CS_RCPtr<Logger*> current;
    {
        std::lock_guard<std::mutex> guard(g_loggerLock);
        fallback = g_fallbackLogger;
        current = g_defaultLogger;
        // With both pointers cleared, a logger that logs through Default while being destroyed
        // gets a new fallback instead of itself.
        g_fallbackLogger.reset();
        g_defaultLogger.reset();
    }
}

void Logger::Default::log(Type type, unsigned int id, const wchar_t* format, ...)
{
    // Looks the logger up anew on each call, so a setLogger call takes effect from the next
    // message on.
    CORVANE_WITH_ARGS(format, emitOnDefault(type, id, format, args, true));
}

void Logger::Default::log(Type type, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(type, 0, format, args, true));
}

void Logger::Default::logDebug(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Debug, id, format, args, true));
}

void Logger::Default::logDebug(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Debug, 0, format, args, true));
}

void Logger::Default::logError(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Error, id, format, args, true));
}

void Logger::Default::logError(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Error, 0, format, args, true));
}

void Logger::Default::logInfo(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Info, id, format, args, true));
}

void Logger::Default::logInfo(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Info, 0, format, args, true));
}

void Logger::Default::logTrace(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, id, format, args, true));
}

void Logger::Default::logTrace(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, 0, format, args, true));
}

void Logger::Default::logWarning(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Warning, id, format, args, true));
}

void Logger::Default::logWarning(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Warning, 0, format, args, true));
}

void Logger::Default::logHex(unsigned int id, const unsigned char* data, unsigned long length,
                             const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, id, format, args, true, data, length, true));
}

void Logger::Default::logHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, 0, format, args, true, data, length, true));
}

void Logger::Default::record(Type type, unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(type, id, format, args, false));
}

void Logger::Default::record(Type type, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(type, 0, format, args, false));
}

void Logger::Default::recordDebug(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Debug, id, format, args, false));
}

void Logger::Default::recordDebug(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Debug, 0, format, args, false));
}

void Logger::Default::recordError(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Error, id, format, args, false));
}

void Logger::Default::recordError(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Error, 0, format, args, false));
}

void Logger::Default::recordInfo(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Info, id, format, args, false));
}

void Logger::Default::recordInfo(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Info, 0, format, args, false));
}

void Logger::Default::recordTrace(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, id, format, args, false));
}

void Logger::Default::recordTrace(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Trace, 0, format, args, false));
}

void Logger::Default::recordWarning(unsigned int id, const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Warning, id, format, args, false));
}

void Logger::Default::recordWarning(const wchar_t* format, ...)
{
    CORVANE_WITH_ARGS(format, emitOnDefault(Warning, 0, format, args, false));
}

void Logger::Default::logRecordedMessages()
{
    // Reaches only the logger that is the default now; messages recorded on an earlier default
    // stay with that logger.
    getLogger()->flush(true);
}

void Logger::Default::discardRecordedMessages()
{
    // The false selects discardRecordedMessages inside flush.
    getLogger()->flush(false);
}

} // namespace corvane
