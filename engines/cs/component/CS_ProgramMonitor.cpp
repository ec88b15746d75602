/*
 * Keeps a record of situations for each thread and has it written out, on top of process-wide
 * state: a pool of thread monitors, a ghost monitor and a default monitor. init() builds these
 * under a lock and publishes the pool last; other methods load the pool pointer without that lock
 * and cope with null. Recording goes through record() to the calling thread's monitor, and
 * respondToSituation() passes what was recorded to the virtual respondToSituationImpl(). Failures
 * along this path come out as debug messages instead of new situations.
 */
#include "cs/component/CS_ProgramMonitor.h"

#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "cs/runtime/DefaultMonitorLink.h"
#include "jutl/WideFormat.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr unsigned int kOwnFlags = 10;
constexpr long kMonitorModule = 0x80100000;
// Counted in characters without the terminator, since it is compared with wstring::size().
constexpr size_t kTextCapacity = 1023;
constexpr unsigned int kKeepRecordFlag = 0x80000000;
// The four conversions must keep the order in which record() passes flags, module, id and format.
constexpr wchar_t kRecordFailure[] =
    L" occurred in CS_ProgramMonitor::respondToSituation(Flags: %d, Module: 0x%x, Situation: %d, Format: %s)";

std::mutex g_setupLock; // serialises init and shutdown
// Null until init() has succeeded and again after shutdown(). Users load it once into a local, so
// that the null test and the call see the same pointer.
std::atomic<CS_ThreadMonitorPool*> g_pool{nullptr};
CS_RCPtr<CS_ProgramMonitor*> g_ghostMonitor;
CS_RCPtr<CS_ProgramMonitor*> g_defaultMonitor;

CS_ThreadMonitor* threadMonitor()
{
    CS_ThreadMonitorPool* pool = g_pool.load();
    return pool == nullptr ? nullptr : pool->getMonitor();
}

// The runtime pieces (framework exceptions, the client log) lie below the component model and
// cannot name this class; they reach the default monitor through these calls, which this module
// hands over at start. It is linked whenever a monitor can exist.
class DefaultMonitorCalls final : public corvane::MonitorCalls {
public:
    explicit DefaultMonitorCalls(CS_ProgramMonitor& monitor) : m_monitor(monitor) {}

    void setLastError(unsigned int code) override { m_monitor.setLastError(code); }
    unsigned int getLastError() override { return m_monitor.getLastError(); }
    void recordSituation(unsigned int flags, long module, int id) override
    {
        m_monitor.recordSituation(flags, module, id, nullptr);
    }
    void recordText(unsigned int flags, long module, const wchar_t* text) override
    {
        // The text travels as the argument of "%s", so a percent sign in it, as in "50%d", is not
        // read as a conversion.
        m_monitor.recordSituation(flags, module, L"%s", text);
    }
    void respondToSituation(bool reset) override { m_monitor.respondToSituation(reset); }

private:
    CS_ProgramMonitor& m_monitor;
};

bool visitDefaultMonitor(corvane::DefaultMonitorLink::Visit visit, void* context)
{
    const CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (monitor.isNull())
        return false;
    // The wrapper lives on this stack frame and refers to the monitor held by the counted pointer
    // above, so a visitor may use it only until visit returns.
    DefaultMonitorCalls calls(*monitor);
    visit(calls, context);
    return true;
}

// Defined after the monitor pointers because objects in one source file are initialised in order
// of definition; a visit through this registration then finds them constructed.
const corvane::DefaultMonitorRegistration g_defaultMonitorLink(&visitDefaultMonitor);

} // namespace

bool CS_ProgramMonitor::init(unsigned int responseFlags, long modules)
{
    std::lock_guard<std::mutex> guard(g_setupLock);
    // A filled ghost monitor marks the setup as done. A repeated call returns true but ignores its
    // flags and modules; setEnabledFlags() is the way to change the flags later.
    if (!g_ghostMonitor.isNull())
        return true;
    CS_ThreadMonitorPool* pool = nullptr;
    int status = CS_MonitorStatus::OK;
    try {
        g_ghostMonitor = new CS_ProgramMonitor;
        g_defaultMonitor = g_ghostMonitor;
        pool = new CS_ThreadMonitorPool;
        if (pool->initialize(responseFlags, modules) != 0)
            status = 1;
    } catch (const std::bad_alloc&) {
        status = CS_MonitorStatus::LockFailed;
    }
    if (status == CS_MonitorStatus::OK) {
        // Published only after initialize() succeeded, so threads that load g_pool never get a
        // pool that is still being set up.
        g_pool.store(pool);
        return true;
    }
    // Uses the local pointer because g_pool is still null here and outputDebugMessage() would drop
    // the text. When the pool itself could not be allocated, nothing is written.
    if (pool != nullptr)
        pool->debugMessage(0x4000000A, kMonitorModule, status, L"\tCS_ProgramMonitor::init()");
    // Both pointers are emptied so that a later init() does not take the failed attempt for a
    // finished one and starts afresh.
    g_defaultMonitor.reset();
    g_ghostMonitor.reset();
    delete pool;
    return false;
}

void CS_ProgramMonitor::shutdown()
{
    std::lock_guard<std::mutex> guard(g_setupLock);
    if (!g_ghostMonitor.isNull()) {
        g_ghostMonitor.reset();
        g_defaultMonitor.reset();
    }
    // The exchange makes later loads yield null before the pool is destroyed. Threads that loaded
    // the pointer earlier are not waited for, so they must be done with the pool by now. Without a
    // pool this deletes null, which does nothing.
    delete g_pool.exchange(nullptr);
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::getDefaultMonitor()
{
    // The copy keeps the tested pointer and the returned one the same. The ghost steps in when
    // setDefaultMonitor() was given an empty pointer.
    CS_RCPtr<CS_ProgramMonitor*> monitor = g_defaultMonitor;
    return monitor.isNull() ? g_ghostMonitor : monitor;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::setDefaultMonitor(const CS_RCPtr<CS_ProgramMonitor*>& monitor)
{
    g_defaultMonitor = monitor;
    corvane::Logger::setLogger(monitor);
    // This is the pointer just stored, without the fallback of getDefaultMonitor(): after an empty
    // argument the result is empty even if a ghost monitor exists.
    return g_defaultMonitor;
}

void CS_ProgramMonitor::resetDefaultMonitor()
{
    CS_RCPtr<CS_ProgramMonitor*> ghost = g_ghostMonitor;
    setDefaultMonitor(ghost);
}

bool CS_ProgramMonitor::setEnabledFlags(unsigned int flags)
{
    CS_ThreadMonitorPool* pool = g_pool.load();
    if (pool == nullptr)
        return false;
    pool->setResponseMask(flags);
    return true;
}

void CS_ProgramMonitor::outputDebugMessage(unsigned int flags, long module, int status, const wchar_t* format, ...)
{
    CS_ThreadMonitorPool* pool = g_pool.load();
    if (pool == nullptr)
        return;
    va_list args;
    va_start(args, format);
    pool->outputDebugMessage(flags, module, status, format, args);
    va_end(args);
}

CS_ThreadMonitorPool* CS_ProgramMonitor::getThreadMonitorPool()
{
    return g_pool.load();
}

unsigned int CS_ProgramMonitor::getLastError()
{
    CS_ThreadMonitor* monitor = threadMonitor();
    // A result of 0 can mean either that no error is set or that the thread has no monitor.
    return monitor == nullptr ? 0 : monitor->getLastError();
}

unsigned int CS_ProgramMonitor::getLastSituationId()
{
    CS_ThreadMonitor* monitor = threadMonitor();
    return monitor == nullptr ? 0 : monitor->getLastSituationId();
}

void CS_ProgramMonitor::setLastError(unsigned int code)
{
    if (CS_ThreadMonitor* monitor = threadMonitor())
        monitor->setLastError(code);
}

unsigned int CS_ProgramMonitor::ownFailureFlags() const
{
    return kOwnFlags;
}

// Shared by the recording methods and respondToSituation(). It consumes args but does not end it:
// va_end stays with the caller, who must not read the list again afterwards.
int CS_ProgramMonitor::record(unsigned int flags, long module, int id, const wchar_t* format, va_list args)
{
    CS_ThreadMonitor* monitor = threadMonitor();
    const int status = monitor == nullptr ? CS_MonitorStatus::NotInitialized
                                          : monitor->recordSituation(flags, module, id, format, args);
    // Reported as a debug message, because recording the failure would run into the same broken
    // path. Without a pool the status is NotInitialized and outputDebugMessage() returns at once,
    // so the failure is silent. The format is shown unexpanded, as args is already used up.
    if (status != CS_MonitorStatus::OK)
        outputDebugMessage(ownFailureFlags(), kMonitorModule, status, kRecordFailure, flags, module, id,
                           format != nullptr ? format : L"");
    return status;
}

// The value is passed on through a variable argument list, which checks no types, so T must fit
// the conversion in format: int with %d, unsigned int with %u, a wide string with %s.
template <typename T>
CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::noteArgument(int status, const wchar_t* format, T value)
{
    if (status != CS_MonitorStatus::OK)
        outputDebugMessage(ownFailureFlags(), kMonitorModule, status, format, value);
    return this;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordArgument(unsigned int flags, long module, int value)
{
    CS_ThreadMonitor* monitor = threadMonitor();
    return noteArgument(monitor == nullptr ? CS_MonitorStatus::NotInitialized
                                           : monitor->recordArgument(flags, module, value),
                        L" occurred in CS_ProgramMonitor::recordArgument(int32: %d)", value);
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordArgument(unsigned int flags, long module, unsigned int value)
{
    CS_ThreadMonitor* monitor = threadMonitor();
    return noteArgument(monitor == nullptr ? CS_MonitorStatus::NotInitialized
                                           : monitor->recordArgument(flags, module, value),
                        L" occurred in CS_ProgramMonitor::recordArgument(uint32: %u)", value);
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordArgument(unsigned int flags, long module, const wchar_t* text)
{
    CS_ThreadMonitor* monitor = threadMonitor();
    // A null text reaches the thread monitor unchanged; the word "null" replaces it only in the
    // failure message.
    return noteArgument(monitor == nullptr ? CS_MonitorStatus::NotInitialized
                                           : monitor->recordArgument(flags, module, text),
                        L" occurred in CS_ProgramMonitor::recordArgument(string: %s)", text != nullptr ? text : L"null");
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordSituation(unsigned int flags, long module, int id,
                                                                const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    record(flags, module, id, format, args);
    va_end(args);
    return this;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordSituationWithArgs(unsigned int flags, long module, int id,
                                                                        const wchar_t* format, va_list args)
{
    record(flags, module, id, format, args);
    return this;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::recordSituation(unsigned int flags, long module,
                                                                const wchar_t* format, ...)
{
    // A null format gives an empty text, and a result of 1500 characters is cut to 1023. The
    // finished text is then recorded through "%s", so that percent signs produced by the first
    // formatting are not expanded a second time.
    std::wstring text;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        text = UTL_FormatWide(format, args);
        va_end(args);
        if (text.size() > kTextCapacity)
            text.resize(kTextCapacity);
    }
    return recordSituation(flags, module, corvane::msg::LoggedText, L"%s", text.c_str());
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::respondToSituation(unsigned int flags, long module, int id,
                                                                   const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Calls record() directly because recordSituation() discards the status, which decides whether
    // to respond.
    const int status = record(flags, module, id, format, args);
    va_end(args);
    // After a failed recording there is neither a response nor a reset, so earlier entries stay.
    // With flags 0x80000002 the masked bit is set and the record is kept; with 0x40000002 the mask
    // gives 0 and reset is true.
    if (status == CS_MonitorStatus::OK)
        respondToSituation((flags & kKeepRecordFlag) == 0);
    return this;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ProgramMonitor::respondToSituation(bool reset)
{
    CS_ThreadMonitor* monitor = threadMonitor();
    // The result of the response is ignored, so a requested reset also happens after a failed
    // response or with an empty record.
    if (monitor != nullptr && monitor->hasRecord())
        respondToSituationImpl();
    if (reset)
        this->reset();
    return this;
}

int CS_ProgramMonitor::respondToSituationImpl()
{
    // Looked up again because a derived class also calls this directly as its local fallback.
    CS_ThreadMonitor* monitor = threadMonitor();
    const int status = monitor == nullptr ? CS_MonitorStatus::NotInitialized : monitor->respondToSituation();
    if (status != CS_MonitorStatus::OK)
        outputDebugMessage(ownFailureFlags(), kMonitorModule, status, L" occurred in CS_ProgramMonitor::respondToSituation()");
    return status;
}

void CS_ProgramMonitor::reset()
{
    if (CS_ThreadMonitorPool* pool = g_pool.load())
        pool->onThreadDetach();
}

bool CS_ProgramMonitor::isResponseEnabled(int flags, long module)
{
    CS_ThreadMonitorPool* pool = g_pool.load();
    // Both masks must let the situation through, and without a pool nothing is enabled. The cast
    // keeps bit 31 intact for callers that hold the flags in an int.
    return pool != nullptr && pool->isResponseEnabled(static_cast<unsigned int>(flags))
           && pool->isModuleEnabled(module);
}

bool CS_ProgramMonitor::loadResourceModule(wchar_t*)
{
    return false;
}

bool CS_ProgramMonitor::setSessionName(const wchar_t*)
{
    return true;
}

bool CS_ProgramMonitor::setProcessInfo(int, const wchar_t*)
{
    return true;
}

int CS_ProgramMonitor::reportSituation(int, void*, ...)
{
    return 0;
}

bool ProxyRespondToSituation(unsigned int flags, long module, int situation, const wchar_t* format,
                             const wchar_t* argument)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (monitor.isNull())
        return false;
    // The format may consume at most one string argument. The true below says only that a monitor
    // was found, since a failed recording is not passed back.
    monitor->respondToSituation(flags, module, situation, format, argument);
    return true;
}
