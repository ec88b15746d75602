/*
 * Keeps the monitors in which threads record their situations, and filters diagnostic lines by two
 * masks before they reach the client log. getMonitor() finds, reuses or creates a monitor under
 * the pool lock, and onThreadDetach() frees it under the same lock for a later thread. Until
 * initialize() has succeeded, callers get the shared ghost monitor. The masks are atomics and
 * outputDebugMessage() does not take the pool lock, so a failure to take that lock can still be
 * reported.
 */
#include "cs/runtime/CS_ThreadMonitorPool.h"

#include "cs/runtime/ClientLogManager.h"
#include "jutl/WideFormat.h"

#include <new>
#include <string>

namespace {

constexpr unsigned int kDebugFlag = 0x8;
// Bits 0x8 and 0x2 together, so the pool's own messages need both in the response mask; the
// default mask 11 (8 + 2 + 1) has them.
constexpr unsigned int kOwnFlags = 10;
constexpr long kMonitorModule = 0x80100000;
constexpr size_t kPartCapacity = 1024;
constexpr size_t kLineCapacity = 1022;
constexpr wchar_t kDetachText[] = L" CS_ThreadMonitorPool::onThreadDetach()";

// Formats into at most kPartCapacity characters; false when the text does not fit.
bool formatPart(std::wstring& out, const wchar_t* format, va_list args)
{
    wchar_t buffer[kPartCapacity];
    va_list local;
    va_copy(local, args);
    const int count = UTL_vswprintf(buffer, kPartCapacity, format, local);
    va_end(local);
    if (count < 0)
        return false;
    out.assign(buffer, static_cast<size_t>(count));
    return true;
}

bool formatPart(std::wstring& out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool done = formatPart(out, format, args);
    va_end(args);
    return done;
}

} // namespace

CS_ThreadMonitorPool::CS_ThreadMonitorPool() = default;

CS_ThreadMonitorPool::~CS_ThreadMonitorPool() = default;

int CS_ThreadMonitorPool::initialize(unsigned int responseMask, long moduleMask)
{
    Lock lock(*this);
    try {
        // Destroys the monitors handed out so far, so no thread may still use a pointer from
        // getMonitor() when the pool is set up again.
        m_monitors.clear();
        m_monitors.reserve(kGrowth);
    } catch (const std::bad_alloc&) {
        debugMessage(kOwnFlags, kMonitorModule, CS_MonitorStatus::LockFailed, L" CS_ThreadMonitorPool::initialize()");
        return 1;
    }
    m_capacity = kGrowth;
    m_responseMask.store(responseMask);
    m_moduleMask.store(moduleMask);
    m_initialized = true;
    return 0;
}

bool CS_ThreadMonitorPool::enterCrit()
{
    return m_lock.lock() == 0;
}

void CS_ThreadMonitorPool::leaveCrit()
{
    m_lock.unlock();
}

CS_ThreadMonitor* CS_ThreadMonitorPool::getMonitor()
{
    Lock lock(*this);
    if (!lock.isLocked()) {
        debugMessage(kOwnFlags, kMonitorModule, CS_MonitorStatus::LockFailed, L" CS_ThreadMonitorPool::getMonitor()");
        return &m_ghost;
    }
    if (!m_initialized)
        return &m_ghost;
    try {
        return findOrAssign(pthread_self());
    } catch (const std::bad_alloc&) {
        debugMessage(kOwnFlags, kMonitorModule, CS_MonitorStatus::Exception, L" CS_ThreadMonitorPool::getMonitor()");
        return &m_ghost;
    }
}

// Must run under the pool lock. The whole list is searched for the thread's own monitor before a
// free one is taken, or a thread could end up with two. The vector holds pointers, so monitors
// already handed out stay in place when it grows.
CS_ThreadMonitor* CS_ThreadMonitorPool::findOrAssign(pthread_t thread)
{
    for (const auto& monitor : m_monitors) {
        if (pthread_equal(monitor->getThread(), thread) != 0)
            return monitor.get();
    }
    for (const auto& monitor : m_monitors) {
        if (monitor->isFree()) {
            monitor->assignThread(thread);
            return monitor.get();
        }
    }
    if (static_cast<int>(m_monitors.size()) >= m_capacity) {
        // Reserving comes first, so a bad_alloc leaves m_capacity as it was. The eleventh monitor
        // finds size 10 and capacity 10, and the capacity becomes 20.
        m_monitors.reserve(static_cast<size_t>(m_capacity + kGrowth));
        m_capacity += kGrowth;
    }
    auto monitor = std::make_unique<CS_ThreadMonitor>();
    monitor->initialize(this, thread);
    m_monitors.push_back(std::move(monitor));
    return m_monitors.back().get();
}

void CS_ThreadMonitorPool::onThreadDetach()
{
    Lock lock(*this);
    if (!lock.isLocked()) {
        debugMessage(kOwnFlags, kMonitorModule, CS_MonitorStatus::LockFailed, kDetachText);
        return;
    }
    if (!m_initialized) {
        debugMessage(kOwnFlags, kMonitorModule, CS_MonitorStatus::NotInitialized, kDetachText);
        return;
    }
    const pthread_t self = pthread_self();
    for (const auto& monitor : m_monitors) {
        if (pthread_equal(monitor->getThread(), self) != 0) {
            monitor->reset();
            return;
        }
    }
}

int CS_ThreadMonitorPool::getCapacity() const
{
    return m_capacity;
}

bool CS_ThreadMonitorPool::isResponseEnabled(unsigned int flags) const
{
    const unsigned int mask = m_responseMask.load();
    // With mask 11, flags 10 pass the debug test, lose bit 0x8 and pass on 11 & 2; with mask 9
    // they fail, as 9 & 2 is 0. Flags 0x40000008 pass on the debug bit alone, since only the low
    // 16 bits are searched for others.
    if ((flags & kDebugFlag) != 0) {
        if ((mask & kDebugFlag) == 0)
            return false;
        if ((flags & 0xFFFF & ~kDebugFlag) == 0)
            return true;
        flags &= ~kDebugFlag;
    }
    return (mask & flags) != 0;
}

bool CS_ThreadMonitorPool::isModuleEnabled(long module) const
{
    // Bit 31 is left out, or it alone could let a module through; 0x80100000 is judged by
    // 0x100000.
    return (module & m_moduleMask.load() & 0x7FFFFFFF) != 0;
}

void CS_ThreadMonitorPool::outputDebugMessage(unsigned int flags, long module, int code, const wchar_t* format,
                                              va_list args)
{
    if (!isResponseEnabled(flags) || !isModuleEnabled(module))
        return;
    try {
        std::wstring head;
        std::wstring text;
        if (!formatPart(head, L"Error: %d ", code) || !formatPart(text, format == nullptr ? L"" : format, args))
            return;
        std::wstring line = head + text + L"\n";
        // The newline counts towards the limit, and a longer line is dropped whole, not cut.
        if (line.size() > kLineCapacity)
            return;
        ClientLogManager::logMessage(line.c_str());
    } catch (const std::exception&) {
        ClientLogManager::logMessage(L"Exception caught in CS_ThreadMonitorPool::outputDebugMessage");
    }
}
