#include "clwdll/Pinger_c.h"

#include "clwdll/ComponentPingerLink.h"
#include "clwdll/PingerThread.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

wchar_t const* const Pinger_c::m_className = L"Corvane::ComponentServer::Pinger_c";
wchar_t const* const Pinger_c::m_peerClassName = L"Corvane::ComponentServer::Pinger_s";

namespace {

constexpr long PingerModule = 0x80000080;
constexpr long SessionModule = 0x80000008;
constexpr long ShellModule = 0x82000000;

// A failed ping: a framework exception as its own record, anything else as situation 3012.
constexpr corvane::FailureRecording PingRecording{0x40000002, PingerModule, 9, SessionModule};
// A failed incoming request.
constexpr corvane::FailureRecording RequestRecording{2, PingerModule, 9, SessionModule};

constexpr unsigned int Ended = 0;
constexpr unsigned int TimedOut = 258;

std::mutex g_frameworkTimingLock;
Pinger_c::Timing g_frameworkTiming;

Pinger_c::Timing frameworkTiming()
{
    std::lock_guard guard(g_frameworkTimingLock);
    return g_frameworkTiming;
}

} // namespace

Pinger_c::Pinger_c() : m_link(std::make_shared<ComponentPingerLink>(*this)), m_timing(frameworkTiming())
{
    m_answer.set();
}

void Pinger_c::setFrameworkTiming(Timing timing)
{
    std::lock_guard guard(g_frameworkTimingLock);
    g_frameworkTiming = timing;
}

Pinger_c::Pinger_c(std::shared_ptr<PingerLink> link, Timing timing) : m_link(std::move(link)), m_timing(timing)
{
    m_answer.set();
}

Pinger_c::~Pinger_c()
{
    // The thread holds the pinger while it runs, so a thread that is left here has dropped it in
    // its last step; it is waited for unless this is that thread itself.
    m_wake.set();
    CS_RCPtr<PingerThread*> running = thread();
    if (!running.isNull() && !running->isCurrentThread())
        running->endedSignal().wait();
}

CS_RCPtr<PingerThread*> Pinger_c::thread()
{
    std::lock_guard guard(m_threadLock);
    return m_thread;
}

bool Pinger_c::start(bool sendStart)
{
    bool result = true;
    if (sendStart) {
        try {
            if (m_link->peerRevision() >= 3)
                m_link->send(Start);
        } catch (...) {
            corvane::recordCaughtFailure(getProgramMonitor());
            getProgramMonitor()->respondToSituation(true);
            logError(L"Failed to send start request to Pinger_s.");
            result = false;
        }
    }
    std::lock_guard guard(m_threadLock);
    if (!m_thread.isNull() && !m_thread->hasStopped() && !m_thread->isStopSignalSet())
        return result;
    try {
        CS_RCPtr<PingerThread*> fresh(new PingerThread(this));
        fresh->start();
        m_thread = fresh;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        getProgramMonitor()->respondToSituation(true);
        logError(L"Failed to start pinger thread.");
        return false;
    }
    return result;
}

int Pinger_c::stop(unsigned int ms)
{
    CS_RCPtr<PingerThread*> running = thread();
    if (running.isNull())
        return -1;
    running->stop(0);
    m_wake.set();
    if (running->isCurrentThread())
        return static_cast<int>(Ended);
    return static_cast<int>(running->endedSignal().wait(ms) == 0 ? Ended : TimedOut);
}

bool Pinger_c::release()
{
    CS_RCPtr<PingerThread*> running;
    {
        std::lock_guard guard(m_threadLock);
        running = m_thread;
        m_thread.reset();
    }
    if (!running.isNull())
        running->stop(0);
    m_wake.set();
    return CS_Component::release();
}

bool Pinger_c::ping()
{
    if (!m_link->hasOwner())
        return true;
    m_wake.wait(m_timing.period);
    if (!m_link->hasChannel()) {
        if (CS_RCPtr<PingerThread*> running = thread(); !running.isNull())
            running->stop(0);
        return true;
    }
    try {
        pingOnce();
        return true;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor(), PingRecording);
        try {
            rememberCounts();
        } catch (...) {
            // No channel any more: the counts stay as they were.
        }
        monitor->recordSituation(corvane::TraceDetail, PingerModule, corvane::msg::PingFailed, L"");
        monitor->respondToSituation(true);
        return false;
    }
}

// A missing answer while the connection's reading thread waited for a local channel's reader
// is not the peer's silence: the answer may be among the bytes that wait unread behind that
// channel. The ping then stays outstanding (no new request 4 joins it) until the answer comes,
// or until a whole period passes without such a wait and the ping fails as any other.
void Pinger_c::pingOnce()
{
    const PingerLink::Counts counts = m_link->counts();
    const int revision = m_link->peerRevision();
    if (revision >= 2) {
        if (m_answer.wait(0) == 0) {
            m_answer.reset();
            m_link->send(Ping);
        } else if (!readerWaitedForLocalChannel()) {
            corvane::throwCode(corvane::msg::NoReply, getProgramMonitor());
        }
    } else if (revision <= 0 || counts.read == m_lastRead) {
        try {
            if (!m_link->ask(m_timing.replyWait))
                corvane::throwCode(corvane::msg::HostSaysNo, getProgramMonitor());
        } catch (corvane::Exception& e) {
            // A late reply while data arrived, or while the reading thread waited, counts as an
            // answer.
            if (e.getMessageCode() != corvane::msg::NoReply
                || (m_link->counts().read == m_lastRead && !readerWaitedForLocalChannel()))
                throw;
        }
    } else if (counts.written == m_lastWritten) {
        m_link->send(Alive);
    }
    rememberCounts();
}

bool Pinger_c::readerWaitedForLocalChannel()
{
    return m_link->readerWaits().waitedSince(m_lastReaderWaits);
}

void Pinger_c::rememberCounts()
{
    const PingerLink::Counts counts = m_link->counts();
    m_lastRead = counts.read;
    m_lastWritten = counts.written;
    m_lastReaderWaits = m_link->readerWaits();
}

void Pinger_c::processRequest(CS_InRequest& request)
{
    const int id = request.getRequestId();
    if (id != Start && id != Answer) {
        CS_Component::processRequest(request);
        return;
    }
    const corvane::TraceLine trace{corvane::TraceEntry, ShellModule, L"Stack Trace: Pinger_c::processRequest ()"};
    corvane::runWithTrace(getProgramMonitor(), RequestRecording, trace, [&] {
        if (id == Start) {
            start(true);
            request.release();
        } else {
            request.release();
            answerArrived();
        }
    });
}

Pinger_cClass::Pinger_cClass() : CS_Class(CS_Version(4, 0, 3, 0)) {}

CS_Component* Pinger_cClass::newInstance()
{
    try {
        return new Pinger_c();
    } catch (...) {
        return nullptr;
    }
}

bool Pinger_cClass::release(CS_Component* component)
{
    if (component == nullptr)
        return false;
    delete component;
    return true;
}

namespace {

// The component server makes and registers this class with the framework's own.
CS_BuiltInClassRegistration const g_registration(Pinger_c::m_className, &makeBuiltInClass<Pinger_cClass>);

} // namespace
