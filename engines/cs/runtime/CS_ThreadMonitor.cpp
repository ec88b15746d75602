/*
 * Keeps a thread's reported situations as a compact binary record and later renders them as log
 * lines. Once initialize has set the pool and the owning thread, recordSituation writes an item
 * with id and module, then one tagged item for each format argument it supports; recordArgument
 * adds single values. Writing advances m_length and reading advances m_readPosition, and clearing
 * the record resets both. respondToSituation walks the items under the pool's lock, while
 * toByteArray and fromByteArray carry the record together with its module, last situation and last
 * error.
 */
#include "cs/runtime/CS_ThreadMonitor.h"

#include "cs/runtime/CS_ThreadMonitorHost.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/FormatConversion.h"
#include "jutl/WideFormat.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

constexpr unsigned int kEndItem = 0;
// Characters in a rendered line without the terminator, hence the extra element in the buffer of
// appendFormatted.
constexpr size_t kLineCapacity = 1023;
// Each character fills one 4-byte item, so text goes through the same write as numbers, whatever
// the size of wchar_t.
constexpr int kBytesPerChar = 4;

// Working byte by byte makes the result independent of the processor's byte order and of the
// target's alignment: 0x01020304 is stored as 04 03 02 01.
void putLittleEndian(unsigned char* target, unsigned int value)
{
    target[0] = static_cast<unsigned char>(value);
    target[1] = static_cast<unsigned char>(value >> 8);
    target[2] = static_cast<unsigned char>(value >> 16);
    target[3] = static_cast<unsigned char>(value >> 24);
}

unsigned int getLittleEndian(const unsigned char* source)
{
    return static_cast<unsigned int>(source[0]) | static_cast<unsigned int>(source[1]) << 8
           | static_cast<unsigned int>(source[2]) << 16 | static_cast<unsigned int>(source[3]) << 24;
}

// Appends a formatted piece to a rendered line; false when the line would pass its capacity.
bool appendFormatted(std::wstring& line, const wchar_t* format, ...)
{
    wchar_t piece[kLineCapacity + 1];
    va_list args;
    va_start(args, format);
    const int count = UTL_vswprintf(piece, kLineCapacity + 1, format, args);
    va_end(args);
    // A line of 1000 characters still takes a piece of 23 but refuses one of 24. On refusal, or
    // when formatting fails, the line stays unchanged.
    if (count < 0 || line.size() + static_cast<size_t>(count) > kLineCapacity)
        return false;
    line.append(piece, static_cast<size_t>(count));
    return true;
}

// One conversion of a format: the length modifier before its letter decides the argument type.
using Length = FormatConversion::Length;

// The integer argument of a conversion, in the width its length modifier names, cut to 32 bits.
unsigned int takeInteger(va_list* args, Length length)
{
    // The list is passed by pointer so that the caller's position advances too. Reading the wrong
    // width would misplace every later argument. Only the low 32 bits are kept: a long long of
    // 0x100000005 is recorded as 5. The default case also serves char and short, which are
    // promoted to int when passed.
    switch (length) {
    case Length::Long:
        return static_cast<unsigned int>(va_arg(*args, long));
    case Length::LongLong:
        return static_cast<unsigned int>(va_arg(*args, long long));
    case Length::IntMax:
        return static_cast<unsigned int>(va_arg(*args, intmax_t));
    case Length::Size:
        return static_cast<unsigned int>(va_arg(*args, size_t));
    case Length::PtrDiff:
        return static_cast<unsigned int>(va_arg(*args, ptrdiff_t));
    default:
        return static_cast<unsigned int>(va_arg(*args, int));
    }
}

// A narrow argument widened through the process locale; an unconvertible byte becomes '?'.
std::wstring widen(const char* text)
{
    std::wstring wide;
    std::mbstate_t state{};
    const size_t length = std::strlen(text);
    size_t position = 0;
    while (position < length) {
        wchar_t c = 0;
        const size_t used = std::mbrtowc(&c, text + position, length - position, &state);
        // Each refused byte costs one '?' and one step forward, so the loop always ends. The
        // conversion state is undefined after an error and has to be cleared before the next byte.
        // In a UTF-8 locale the bytes 61 FF 62 become "a?b".
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
            wide += L'?';
            state = std::mbstate_t{};
            ++position;
            continue;
        }
        wide += c;
        position += used;
    }
    return wide;
}

} // namespace

pthread_t CS_ThreadMonitor::freeThread()
{
    // Marks a monitor that belongs to no thread; reset() stores it and isFree() compares with it.
    return static_cast<pthread_t>(0xFFFFFFFF);
}

CS_ThreadMonitor::CS_ThreadMonitor(pthread_t thread) : m_thread(thread) {}

void CS_ThreadMonitor::initialize(CS_ThreadMonitorHost* pool, pthread_t thread)
{
    setMemberVarsToDefaults();
    // Cleared separately because setMemberVarsToDefaults leaves the last error alone; it therefore
    // survives reset() but not a new initialize().
    m_lastError.store(0);
    m_pool = pool;
    m_thread = thread;
}

bool CS_ThreadMonitor::isFree() const
{
    return pthread_equal(m_thread, freeThread()) != 0;
}

void CS_ThreadMonitor::clearRecord()
{
    std::memset(m_record, 0, sizeof m_record);
    m_length = 0;
    m_readPosition = 0;
}

void CS_ThreadMonitor::setMemberVarsToDefaults()
{
    clearRecord();
    m_module = 0;
    m_lastSituationId = 0;
}

void CS_ThreadMonitor::reset()
{
    setMemberVarsToDefaults();
    m_thread = freeThread();
}

bool CS_ThreadMonitor::isEnabled(unsigned int flags, long module) const
{
    // The null test comes first, so a monitor without a pool counts as disabled and the pool is
    // never called through null.
    return m_pool != nullptr && m_pool->isResponseEnabled(flags) && m_pool->isModuleEnabled(module);
}

int CS_ThreadMonitor::write(unsigned int item)
{
    // An item is written whole or not at all; a refused one leaves the record and its length as
    // they were.
    if (m_length + 4 > kRecordSize)
        return CS_MonitorStatus::RecordFull;
    putLittleEndian(m_record + m_length, item);
    m_length += 4;
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::write(const wchar_t* text, size_t count)
{
    if (text == nullptr)
        return CS_MonitorStatus::BadArgument;
    // The stored count is in bytes and includes the terminator. For "ab" it is (2 + 1) * 4 = 12,
    // and with the count itself the text takes 16 bytes of the record.
    const size_t bytes = (count + 1) * kBytesPerChar;
    // The first test keeps the subtraction from going negative before its conversion to size_t.
    // Together the tests reserve room for the whole text, which is why the status of the writes
    // below can be ignored.
    if (m_length + 4 > kRecordSize || bytes > static_cast<size_t>(kRecordSize - m_length - 4))
        return CS_MonitorStatus::RecordFull;
    write(static_cast<unsigned int>(bytes));
    for (size_t i = 0; i < count; ++i)
        write(static_cast<unsigned int>(text[i]));
    write(0u);
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::read(unsigned int* item)
{
    if (item == nullptr)
        return CS_MonitorStatus::BadArgument;
    // The limit is the used length, not the capacity, so leftover bytes are never read. RecordFull
    // here means that the record has run out, and the read position stays put.
    if (m_readPosition < 0 || m_readPosition + 4 > m_length)
        return CS_MonitorStatus::RecordFull;
    *item = getLittleEndian(m_record + m_readPosition);
    m_readPosition += 4;
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::read(std::wstring* text)
{
    unsigned int bytes = 0;
    if (const int status = read(&bytes); status != CS_MonitorStatus::OK)
        return status;
    // The count comes from the record, which may have come from the host: it must stay inside
    // the used record and hold whole characters with their terminator.
    if (bytes > static_cast<unsigned int>(m_length - m_readPosition))
        return CS_MonitorStatus::RecordFull;
    // A count of 12 passes as three characters, 10 would split a character, and 0 has no room for
    // a terminator. The count itself has already been consumed when either check fails.
    if (bytes < kBytesPerChar || bytes % kBytesPerChar != 0)
        return CS_MonitorStatus::BadArgument;
    text->clear();
    for (unsigned int i = 0; i < bytes / kBytesPerChar; ++i) {
        const wchar_t c = static_cast<wchar_t>(getLittleEndian(m_record + m_readPosition + i * kBytesPerChar));
        if (c == L'\0')
            break;
        *text += c;
    }
    // Moves past the full stored count even if a zero ended the text early, so the next read
    // starts at the following item.
    m_readPosition += static_cast<int>(bytes);
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::recordSituation(unsigned int flags, long module, int id, const wchar_t* format, va_list args)
{
    // Only the owning thread may record a situation; a call from another thread also discards what
    // the record holds.
    if (pthread_equal(m_thread, pthread_self()) == 0) {
        clearRecord();
        return CS_MonitorStatus::WrongThread;
    }
    // Without the append flag a new situation replaces the old record, and the loss is reported to
    // the pool with the previous id and module, which must therefore be overwritten only
    // afterwards.
    if ((flags & kAppendFlag) == 0 && hasRecord()) {
        if (m_pool != nullptr)
            m_pool->debugMessage(10, 0x80100000, CS_MonitorStatus::NotReported,
                                 L" Situation %d in module 0x%x was not reported.", m_lastSituationId, m_module);
        clearRecord();
    }
    m_module = static_cast<unsigned int>(module);
    m_lastSituationId = static_cast<unsigned int>(id);
    // Stored before the enabled check, so the last error is remembered even when the situation
    // itself is not recorded.
    if ((flags & kErrorFlag) != 0)
        m_lastError.store(static_cast<unsigned int>(id));
    if (!isEnabled(flags, module))
        return CS_MonitorStatus::OK;

    int status = write(kSituationItem);
    if (status == CS_MonitorStatus::OK)
        status = write(static_cast<unsigned int>(id));
    if (status == CS_MonitorStatus::OK)
        status = write(static_cast<unsigned int>(module));
    if (status == CS_MonitorStatus::OK && format != nullptr) {
        va_list local;
        // The copy leaves the caller's list untouched. It also gives a true va_list object to
        // point to, as a va_list parameter may have decayed to a pointer on some platforms.
        va_copy(local, args);
        status = recordArguments(format, &local);
        va_end(local);
    }
    // A failure drops the whole record, earlier appended situations included, so no half-written
    // item can be rendered.
    if (status != CS_MonitorStatus::OK)
        clearRecord();
    return status;
}

// Stores the arguments only, not the literal text of the format. For L"count %d" with 7 it writes
// kSignedItem and then 7. Every conversion must take exactly the argument it stands for, even when
// nothing is recorded, or the following ones would be misread.
int CS_ThreadMonitor::recordArguments(const wchar_t* format, va_list* args)
{
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        if (*p != L'%')
            continue;
        if (p[1] == L'%') {
            ++p;
            continue;
        }
        const FormatConversion conversion = FormatConversion::read(p + 1);
        // A width or precision given as '*' takes an int of its own ahead of the value; it is
        // consumed but not recorded.
        if (conversion.widthArgument)
            (void)va_arg(*args, int);
        if (conversion.precisionArgument)
            (void)va_arg(*args, int);
        const Length length = conversion.length;
        // One short of the end, because the loop's increment then lands on the first character
        // after the conversion.
        p = conversion.end - 1;

        int status = CS_MonitorStatus::OK;
        switch (conversion.conversion) {
        case L'd':
        case L'i':
            status = write(kSignedItem);
            if (status == CS_MonitorStatus::OK)
                status = write(takeInteger(args, length));
            break;
        case L'u':
        case L'x':
        case L'X':
            status = write(kUnsignedItem);
            if (status == CS_MonitorStatus::OK)
                status = write(takeInteger(args, length));
            break;
        case L'c':
        case L'C':
            status = write(kUnsignedItem);
            // Characters arrive promoted to int and are recorded by code, so 'A' is rendered as
            // 65.
            if (status == CS_MonitorStatus::OK)
                status = write(static_cast<unsigned int>(va_arg(*args, int)));
            break;
        case L'p':
            status = write(kUnsignedItem);
            // Only the low 32 bits of the pointer fit into the item.
            if (status == CS_MonitorStatus::OK)
                status = write(static_cast<unsigned int>(reinterpret_cast<uintptr_t>(va_arg(*args, void*))));
            break;
        case L's':
        case L'S': {
            const bool narrow = conversion.narrowText();
            status = write(kTextItem);
            if (status != CS_MonitorStatus::OK)
                break;
            if (narrow) {
                const char* text = va_arg(*args, const char*);
                // Checked before widening, which would measure the text. In the wide branch
                // write() itself refuses null, and the length is given as 0 so that wcslen is not
                // called on it.
                if (text == nullptr)
                    return CS_MonitorStatus::BadArgument;
                const std::wstring wide = widen(text);
                status = write(wide.c_str(), wide.size());
            } else {
                const wchar_t* text = va_arg(*args, const wchar_t*);
                status = write(text, text == nullptr ? 0 : std::wcslen(text));
            }
            break;
        }
        case L'o':
            (void)takeInteger(args, length);
            break;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            // Floating-point values have no item type and are skipped. A long double must be taken
            // as such because it is passed differently from a double: "%f %d" with 1.5 and 3
            // records only the 3.
            if (length == Length::LongDouble)
                (void)va_arg(*args, long double);
            else
                (void)va_arg(*args, double);
            break;
        case L'n':
            (void)va_arg(*args, void*);
            break;
        default:
            // Not a conversion: the type of any later argument is unknown, so reading stops
            // here and what was recorded so far stays.
            return CS_MonitorStatus::OK;
        }
        if (status != CS_MonitorStatus::OK)
            return status;
    }
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::recordArgument(unsigned int flags, long module, int value)
{
    // A disabled response is not an error: the caller gets OK and the record is unchanged.
    if (!isEnabled(flags, module))
        return CS_MonitorStatus::OK;
    int status = write(kSignedItem);
    if (status == CS_MonitorStatus::OK)
        status = write(static_cast<unsigned int>(value));
    if (status != CS_MonitorStatus::OK)
        clearRecord();
    return status;
}

int CS_ThreadMonitor::recordArgument(unsigned int flags, long module, unsigned int value)
{
    if (!isEnabled(flags, module))
        return CS_MonitorStatus::OK;
    int status = write(kUnsignedItem);
    if (status == CS_MonitorStatus::OK)
        status = write(value);
    if (status != CS_MonitorStatus::OK)
        clearRecord();
    return status;
}

int CS_ThreadMonitor::recordArgument(unsigned int, long, const wchar_t* text)
{
    // The null case sets the status first, so wcslen is never reached with null; as with the other
    // failures, the record is then cleared.
    int status = text == nullptr ? CS_MonitorStatus::BadArgument : write(kTextItem);
    if (status == CS_MonitorStatus::OK)
        status = write(text, std::wcslen(text));
    if (status != CS_MonitorStatus::OK)
        clearRecord();
    return status;
}

int CS_ThreadMonitor::toByteArray(unsigned char* target, int* length)
{
    // The target must have room for kHeaderSize plus the used record. The length is output only,
    // so it cannot tell this method how large the buffer is.
    if (target == nullptr || length == nullptr)
        return CS_MonitorStatus::BadArgument;
    if (!hasRecord())
        return CS_MonitorStatus::EmptyRecord;
    putLittleEndian(target, m_module);
    putLittleEndian(target + 4, m_lastSituationId);
    putLittleEndian(target + 8, m_lastError.load());
    std::memcpy(target + kHeaderSize, m_record, static_cast<size_t>(m_length));
    *length = m_length + kHeaderSize;
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::fromByteArray(const unsigned char* source, int length)
{
    // Clearing comes first, so a refused input leaves an empty record rather than the previous
    // one. The owning thread and the pool are not touched, and a refusal also keeps the last
    // error.
    setMemberVarsToDefaults();
    if (source == nullptr || length < kHeaderSize)
        return CS_MonitorStatus::BadArgument;
    if (length > kByteArraySize)
        return CS_MonitorStatus::RecordFull;
    m_module = getLittleEndian(source);
    m_lastSituationId = getLittleEndian(source + 4);
    m_lastError.store(getLittleEndian(source + 8));
    std::memcpy(m_record, source + kHeaderSize, static_cast<size_t>(length - kHeaderSize));
    // Input of exactly kHeaderSize bytes is accepted and gives a used length of 0.
    m_length = length - kHeaderSize;
    return CS_MonitorStatus::OK;
}

int CS_ThreadMonitor::respondToSituation()
{
    if (m_pool == nullptr)
        return CS_MonitorStatus::NoPool;
    // Held until return, so the lines of one record are rendered under a single lock; the
    // destructor releases it on each exit path.
    CS_ThreadMonitorHost::Lock lock(*m_pool);
    if (!lock.isLocked())
        return CS_MonitorStatus::LockFailed;
    try {
        std::wstring line;
        bool rendered = false;
        for (;;) {
            // The end of the used record counts as the end item, so a full record ends too.
            unsigned int item = kEndItem;
            if (m_readPosition < m_length)
                read(&item);
            unsigned int value = 0;
            std::wstring text;
            int status = CS_MonitorStatus::OK;
            switch (item) {
            case kSituationItem: {
                unsigned int module = 0;
                status = read(&value);
                if (status == CS_MonitorStatus::OK)
                    status = read(&module);
                if (status != CS_MonitorStatus::OK)
                    return status;
                // A further situation in an appended record ends the line before it. Such earlier
                // lines go to logProgMonMessage, the last one to logMessage, and those already
                // logged stay logged if a later item fails.
                if (rendered) {
                    line += L"\n";
                    ClientLogManager::logProgMonMessage(line.c_str());
                }
                line.clear();
                // Begins a line that the argument items extend: id 5 in module 16 with the
                // arguments 7 and "abc" gives "Situation 5 occurred in Module 0x10, 7, abc".
                if (!appendFormatted(line, L"Situation %d", static_cast<int>(value))
                    || !appendFormatted(line, L" occurred in Module 0x%x", module))
                    return CS_MonitorStatus::RecordFull;
                rendered = true;
                break;
            }
            case kSignedItem:
                status = read(&value);
                if (status == CS_MonitorStatus::OK && !appendFormatted(line, L", %d", static_cast<int>(value)))
                    status = CS_MonitorStatus::RecordFull;
                break;
            case kUnsignedItem:
                status = read(&value);
                if (status == CS_MonitorStatus::OK && !appendFormatted(line, L", %u", value))
                    status = CS_MonitorStatus::RecordFull;
                break;
            case kTextItem:
                status = read(&text);
                if (status == CS_MonitorStatus::OK && !appendFormatted(line, L", %ls", text.c_str()))
                    status = CS_MonitorStatus::RecordFull;
                break;
            case kEndItem:
                // Nothing is logged if no situation item was seen. The read position is not
                // rewound, so a second call on the same record ends here without output.
                if (rendered) {
                    line += L"\n";
                    ClientLogManager::logMessage(line.c_str());
                }
                return CS_MonitorStatus::OK;
            default:
                return CS_MonitorStatus::BadArgument;
            }
            if (status != CS_MonitorStatus::OK)
                return status;
        }
    } catch (...) {
        // Rendering never throws; the status tells the caller that the record was not written.
        return CS_MonitorStatus::Exception;
    }
}
