#pragma once
// A logger that keeps every message it is given, formatted, for tests to compare.

#include "cs/runtime/Logger.h"

#include <string>
#include <vector>

class RecordingLogger : public corvane::Logger {
public:
    struct Message {
        Type type;
        unsigned int id;
        std::wstring text;
        bool hasFormat;
    };

    void recordMessage(Type type, unsigned int id, const wchar_t* format, va_list args) override;
    void logRecordedMessages() override;
    void discardRecordedMessages() override;

    std::vector<Message> pending; // recorded, not yet written
    std::vector<Message> written;
    int discards = 0;
};

// Installs a fresh program monitor and a recording default logger for one test, and removes
// both afterwards.
class MonitorScope {
public:
    MonitorScope();
    ~MonitorScope();
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

    CS_RCPtr<RecordingLogger*> logger;
};
