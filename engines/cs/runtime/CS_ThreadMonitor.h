#pragma once
// Per-thread record of the situations (errors and their stack-trace lines) that a thread reports,
// kept as little-endian 32-bit items so that it can be sent to the host as it is.

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <string>

class CS_ThreadMonitorHost;

// Results of the monitor operations.
namespace CS_MonitorStatus {
constexpr int OK = 0;
constexpr int RecordFull = 27;
constexpr int LockFailed = 28;
constexpr int Exception = 29;
constexpr int NotInitialized = 32;
constexpr int BadArgument = 39;
constexpr int NoPool = 41;
constexpr int NotReported = 45;
constexpr int WrongThread = 48;
constexpr int EmptyRecord = 49;
} // namespace CS_MonitorStatus

class CS_ThreadMonitor {
public:
    // Items of the record: a situation header ('m', id, module), an integer argument ('d' or
    // 'u', value), a text argument ('s', byte count with the terminator, 4 bytes per wide
    // character); each 32 bits, little-endian.
    static constexpr unsigned int kSituationItem = 109;
    static constexpr unsigned int kSignedItem = 100;
    static constexpr unsigned int kUnsignedItem = 117;
    static constexpr unsigned int kTextItem = 115;

    static constexpr int kRecordSize = 4084;
    // The byte-array form: module, last situation id, last error, then the used record.
    static constexpr int kHeaderSize = 12;
    static constexpr int kByteArraySize = kHeaderSize + kRecordSize;

    // Flag bits of a situation.
    static constexpr unsigned int kErrorFlag = 0x2;
    static constexpr unsigned int kAppendFlag = 0x40000000;

    // The thread handle of a monitor that no thread owns.
    static pthread_t freeThread();

    explicit CS_ThreadMonitor(pthread_t thread = freeThread());
    virtual ~CS_ThreadMonitor() = default;
    CS_ThreadMonitor(const CS_ThreadMonitor&) = delete;
    CS_ThreadMonitor& operator=(const CS_ThreadMonitor&) = delete;

    // Clears the record and the header fields, and gives the monitor to the thread; the pool that
    // holds the monitor (not owned) decides what is recorded and serialises the rendering.
    void initialize(CS_ThreadMonitorHost* pool, pthread_t thread);
    // Gives a free monitor to another thread, which inherits its last error.
    void assignThread(pthread_t thread) { m_thread = thread; }

    // Records a situation with the arguments its format names (framework wide convention):
    // integers as 'd' or 'u' items ("%x", "%c" and "%p" as 'u'), "%s" and "%hs" texts as 's'
    // items; arguments of other conversions are skipped. Without kAppendFlag a new record is
    // started (an unreported one is announced as a debug message first). Flag 0x2 makes the id
    // the last error. Nothing is appended unless the pool's masks enable flags and module.
    // 0; 48 from a thread other than the owner; 27 when the record is full; 39 for a null text.
    // Every failure clears the record.
    int recordSituation(unsigned int flags, long module, int id, const wchar_t* format, va_list args);

    // Appends an argument to the current situation; integers only when the masks enable them.
    // 27 when full, 39 for a null text; the record is then cleared.
    virtual int recordArgument(unsigned int flags, long module, int value);
    virtual int recordArgument(unsigned int flags, long module, unsigned int value);
    virtual int recordArgument(unsigned int flags, long module, const wchar_t* text);

    // Copies the byte-array form into target, which holds at least kByteArraySize bytes, and sets
    // length. 39 for null arguments, 49 for an empty record.
    virtual int toByteArray(unsigned char* target, int* length);
    // Takes a byte-array form of length bytes (the receiving side's inverse). 39 for a null
    // source or a length below the header, 27 for more than kByteArraySize; the record is then
    // cleared.
    int fromByteArray(const unsigned char* source, int length);

    // Renders the record from the read position on into the client log, one line per
    // situation, under the pool lock. 0; 41 without a pool; 28 when the lock fails; 27 when a
    // line overflows or an item runs past the record; 39 for an unknown item; 29 on an exception.
    int respondToSituation();

    // Clears the record and the header fields except the last error, and frees the monitor.
    void reset();
    // Clears the record and the header fields.
    void setMemberVarsToDefaults();

    bool hasRecord() const { return m_length > 0; }
    pthread_t getThread() const { return m_thread; }
    bool isFree() const;

    virtual unsigned int getLastError() { return m_lastError.load(); }
    virtual unsigned int getLastSituationId() { return m_lastSituationId; }
    virtual void setLastError(unsigned int code) { m_lastError.store(code); }

private:
    void clearRecord();
    bool isEnabled(unsigned int flags, long module) const;
    // Appends one item, or a counted text; 27 when it does not fit, 39 for a null text.
    int write(unsigned int item);
    int write(const wchar_t* text, size_t count);
    // Reads at the read position; 27 past the end of the record, 39 for a malformed text.
    int read(unsigned int* item);
    int read(std::wstring* text);
    // Walks the conversions of format, taking each argument and appending what is recorded.
    int recordArguments(const wchar_t* format, va_list* args);

    unsigned int m_module = 0;
    unsigned int m_lastSituationId = 0;
    std::atomic<unsigned int> m_lastError{0};
    unsigned char m_record[kRecordSize] = {};
    int m_length = 0;
    int m_readPosition = 0;
    CS_ThreadMonitorHost* m_pool = nullptr;
    pthread_t m_thread;
};

// Stands in when the pool cannot give a thread a monitor of its own: it records nothing, but
// keeps a last error shared by every thread that falls back to it.
class CS_GhostMonitor : public CS_ThreadMonitor {
public:
    CS_GhostMonitor() : CS_ThreadMonitor(freeThread()) {}

    int recordArgument(unsigned int, long, int) override { return 0; }
    int recordArgument(unsigned int, long, unsigned int) override { return 0; }
    int recordArgument(unsigned int, long, const wchar_t*) override { return 0; }
};
