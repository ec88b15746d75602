#pragma once
// Logging interface of the framework. Recording a message only collects it; logging collects and
// then flushes what was collected; a collected batch can also be discarded. The base class does
// nothing with messages: subclasses (components, the program monitor) give them a destination.

#include "cs/CS_RCPtr.h"
#include "cs/RCObject.h"

#include <cstdarg>

namespace corvane {

class Logger : public RCObject {
public:
    enum Type { Debug = 1, Error = 2, Hex = 3, Info = 4, Trace = 5, Warning = 6 };

    // Formats follow the framework's wide convention ("%s" wide, "%hs" narrow). Every operation
    // reduces to the primitives below and never throws to its caller.
    void log(Type type, unsigned int id, const wchar_t* format, ...);
    void log(Type type, const wchar_t* format, ...);
    void logDebug(unsigned int id, const wchar_t* format, ...);
    void logDebug(const wchar_t* format, ...);
    void logError(unsigned int id, const wchar_t* format, ...);
    void logError(const wchar_t* format, ...);
    void logInfo(unsigned int id, const wchar_t* format, ...);
    void logInfo(const wchar_t* format, ...);
    void logTrace(unsigned int id, const wchar_t* format, ...);
    void logTrace(const wchar_t* format, ...);
    void logWarning(unsigned int id, const wchar_t* format, ...);
    void logWarning(const wchar_t* format, ...);
    // A Hex message (an Info message without id), the dump of the data, then the flush.
    void logHex(unsigned int id, const unsigned char* data, unsigned long length, const wchar_t* format, ...);
    void logHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...);

    void record(Type type, unsigned int id, const wchar_t* format, ...);
    void record(Type type, const wchar_t* format, ...);
    void recordDebug(unsigned int id, const wchar_t* format, ...);
    void recordDebug(const wchar_t* format, ...);
    void recordError(unsigned int id, const wchar_t* format, ...);
    void recordError(const wchar_t* format, ...);
    void recordInfo(unsigned int id, const wchar_t* format, ...);
    void recordInfo(const wchar_t* format, ...);
    void recordTrace(unsigned int id, const wchar_t* format, ...);
    void recordTrace(const wchar_t* format, ...);
    void recordWarning(unsigned int id, const wchar_t* format, ...);
    void recordWarning(const wchar_t* format, ...);
    // A Trace message and the dump of the data; no flush.
    void recordHex(unsigned int id, const unsigned char* data, unsigned long length, const wchar_t* format, ...);
    void recordHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...);

    // The primitives. The base versions of the first three do nothing.
    virtual void logRecordedMessages() {}
    virtual void discardRecordedMessages() {}
    virtual void recordMessage(Type type, unsigned int id, const wchar_t* format, va_list args);
    // Emits the dump of the data as one logTrace per piece: "  %04x " per row of 16 bytes,
    // " %02x" per byte, "   " per missing byte of the last row, "  %s\n" with the printable
    // characters of each row; "  INVALID LENGTH BUFFER: %d" for no data.
    virtual void recordHexDump(const unsigned char* data, unsigned long length);

    // The process default logger. initialize() installs a fresh fallback as the default;
    // getLogger() makes one when needed and returns the default; setLogger() replaces the
    // default; shutdown() empties both.
    static bool initialize();
    static CS_RCPtr<Logger*> getLogger();
    static void setLogger(const CS_RCPtr<Logger*>& logger);
    static void shutdown();

    // The same operations on getLogger(); logHex records its message as a Trace.
    struct Default {
        static void log(Type type, unsigned int id, const wchar_t* format, ...);
        static void log(Type type, const wchar_t* format, ...);
        static void logDebug(unsigned int id, const wchar_t* format, ...);
        static void logDebug(const wchar_t* format, ...);
        static void logError(unsigned int id, const wchar_t* format, ...);
        static void logError(const wchar_t* format, ...);
        static void logInfo(unsigned int id, const wchar_t* format, ...);
        static void logInfo(const wchar_t* format, ...);
        static void logTrace(unsigned int id, const wchar_t* format, ...);
        static void logTrace(const wchar_t* format, ...);
        static void logWarning(unsigned int id, const wchar_t* format, ...);
        static void logWarning(const wchar_t* format, ...);
        static void logHex(unsigned int id, const unsigned char* data, unsigned long length, const wchar_t* format,
                           ...);
        static void logHex(const unsigned char* data, unsigned long length, const wchar_t* format, ...);
        static void record(Type type, unsigned int id, const wchar_t* format, ...);
        static void record(Type type, const wchar_t* format, ...);
        static void recordDebug(unsigned int id, const wchar_t* format, ...);
        static void recordDebug(const wchar_t* format, ...);
        static void recordError(unsigned int id, const wchar_t* format, ...);
        static void recordError(const wchar_t* format, ...);
        static void recordInfo(unsigned int id, const wchar_t* format, ...);
        static void recordInfo(const wchar_t* format, ...);
        static void recordTrace(unsigned int id, const wchar_t* format, ...);
        static void recordTrace(const wchar_t* format, ...);
        static void recordWarning(unsigned int id, const wchar_t* format, ...);
        static void recordWarning(const wchar_t* format, ...);
        static void logRecordedMessages();
        static void discardRecordedMessages();
    };

private:
    // What every convenience operation does: record the message, dump the data when given, and
    // flush when asked; anything thrown inside is absorbed.
    void emit(Type type, unsigned int id, const wchar_t* format, va_list args, bool flush,
              const unsigned char* data = nullptr, unsigned long length = 0, bool dump = false);
    static void emitOnDefault(Type type, unsigned int id, const wchar_t* format, va_list args, bool flush,
                              const unsigned char* data = nullptr, unsigned long length = 0, bool dump = false);
    // Writes (keep) or discards the recorded messages; anything thrown inside is absorbed.
    void flush(bool keep);
};

} // namespace corvane
