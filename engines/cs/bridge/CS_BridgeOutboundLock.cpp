#include "cs/bridge/CS_BridgeOutboundLock.h"

#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/MACOSX/MonotonicCondition.h"

#include <sched.h>

#include <chrono>

namespace {

// The bridge's own traffic, which never takes the dedicated channel.
bool isOwnTraffic(int dataType)
{
    return dataType == 5 || dataType == 6;
}

// How a queued writer waits for its outcome: it looks for a moment, then sleeps on its request's
// futex word until the holder that carried the request settles it and wakes it (group commit).
// A futex sleep and its wake-up cost about 2.8 us when both threads share a processor, and 10 us
// of the waker's own time plus 23-32 us until the sleeper runs when it sleeps on another, idle
// processor, while a thread that looks sees an outcome published on another processor within
// 0.1-0.3 us.
//
// First one writer at a time looks for 100 pauses (34 ns each, 3.4 us): about one hand-over on
// one processor. It catches the outcomes that come at once (a request handed back by a holder
// that left just as it was queued, a batch already on its way), which spares the sleep and the
// holder's wake-up call. Only where another processor can run the holder meanwhile (see
// lookForOutcome).
//
// Then a writer looks between yields of its processor for about two carries of a batch
// (YieldingLook): a yield hands the processor to any thread that is ready to run, the holder
// above all, so the writer only uses a processor that nobody else wants and needs no wake-up call
// when its outcome comes. What is not settled by then sleeps, so that a holder held up (a full
// socket) is waited for without taking a processor. Measured in the throughput bench (8 writers
// against a group-commit peer whose writers sleep at once) on a machine where a wake-up costs
// 25-50 us: without the yielding look 0.82-0.87 at 4 KB and 0.67-0.87 at 64 B, with it 1.02-1.13
// and 1.49-1.70, the writers sleeping 0.6-1.0 times a message instead of 1.4.
int spinsBeforeSleep()
{
    static int const spins = [] {
        cpu_set_t processors;
        CPU_ZERO(&processors);
        return sched_getaffinity(0, sizeof(processors), &processors) == 0 && CPU_COUNT(&processors) > 1 ? 100 : 0;
    }();
    return spins;
}

constexpr std::chrono::microseconds YieldingLook{50};

}  // namespace

CS_BridgeQueuedRequest::Outcome CS_BridgeOutboundLock::lookForOutcome(CS_BridgeQueuedRequest& request)
{
    using Outcome = CS_BridgeQueuedRequest::Outcome;
    // One writer spins at a time: with more writers than processors, writers that all spun would
    // take the processors from the holder that must send their bytes; a yielding look gives its
    // processor up at once to whoever wants it.
    int const spins = spinsBeforeSleep();
    Outcome outcome = Outcome::Waiting;
    if (spins > 0 && !m_spinning.exchange(true, std::memory_order_acquire)) {
        outcome = request.lookFor(spins);
        m_spinning.store(false, std::memory_order_release);
    }
    auto const until = std::chrono::steady_clock::now() + YieldingLook;
    while (outcome == Outcome::Waiting && (outcome = request.lookFor(1)) == Outcome::Waiting &&
           std::chrono::steady_clock::now() < until)
        sched_yield();
    return outcome;
}

CS_BridgeOutboundLock::CS_BridgeOutboundLock(unsigned int lockWait, unsigned int queuedWait)
    : m_lockWait(lockWait), m_queuedWait(queuedWait)
{
}

CS_BridgeOutboundLock::~CS_BridgeOutboundLock() = default;

bool CS_BridgeOutboundLock::reenter()
{
    if (!isHeldHere())
        return false;
    ++m_depth;
    return true;
}

void CS_BridgeOutboundLock::take(int dataType, CS_RCPtr<CS_Channel*> const& own, CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    bool dedicatedHeld = false;
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicated;
    try {
        if (m_setAside)
            corvane::throwCode(corvane::msg::ChannelReleased, monitor);
        CS_RCPtr<CS_Channel*> channel = isOwnTraffic(dataType) || !dedicated ? own : CS_RCPtr<CS_Channel*>(dedicated.get());
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, monitor);
        // Writers that come while this one waits queue their requests for it.
        if (!dedicated)
            m_queue.claim();
        // The dedicated channel's lock comes first, always, so that two writers never hold one
        // lock each while waiting for the other's.
        if (dedicated) {
            if (!dedicated->startWriting(m_lockWait))
                corvane::throwRecorded(dedicated->getProgramMonitor());
            dedicatedHeld = true;
        }
        if (!(channel == dedicated.get()) && !channel->startWriting(m_lockWait))
            corvane::throwRecorded(channel->getProgramMonitor());
        m_channel = channel;
        m_queue.ownerArrived();
        m_depth = 1;
    } catch (...) {
        if (dedicatedHeld)
            dedicated->stopWriting();
        handBack(m_queue.lockRefused());
        throw;
    }
}

void CS_BridgeOutboundLock::giveUp()
{
    // The write locks go first, while this thread still has the claim: a writer that comes
    // meanwhile queues its request behind the claim instead of claiming the lock itself and
    // sleeping on a write lock that is about to be free. Requests queued after this holder's
    // last batch then go back to the oldest one's writer, which takes the lock and sends them all
    // (unless another thread has claimed the lock meanwhile).
    CS_RCPtr<CS_Channel*> channel = m_channel;
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicated;
    if (!(channel == dedicated.get()))
        channel->stopWriting();
    if (dedicated)
        dedicated->stopWriting();
    handBack(m_queue.ownerLeaving());
}

// ---- the dedicated outbound channel ----

void CS_BridgeOutboundLock::useDedicated(CS_RCPtr<CS_ConnectionChannel*> const& channel)
{
    m_dedicated = channel;
    m_setAside.reset();
}

void CS_BridgeOutboundLock::restoreSetAside()
{
    if (!m_setAside)
        return;
    m_dedicated = m_setAside;
    m_setAside.reset();
}

bool CS_BridgeOutboundLock::setAside()
{
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicated;
    if (dedicated && dedicated->startWriting(m_lockWait)) {
        m_setAside = dedicated;
        m_dedicated.reset();
        dedicated->stopWriting();
    }
    return !m_dedicated;
}

void CS_BridgeOutboundLock::releaseChannels()
{
    m_channel.reset();
    for (CS_RCPtr<CS_ConnectionChannel*>* dedicated : {&m_dedicated, &m_setAside}) {
        if (*dedicated)
            (*dedicated)->release();
        dedicated->reset();
    }
}

// ---- requests queued for the claimant ----

bool CS_BridgeOutboundLock::mayQueue(bool whole) const
{
    return (whole || m_queue.isClaimedElsewhere()) && !m_dedicated && !m_setAside;
}

CS_BridgeQueuedRequest::Outcome CS_BridgeOutboundLock::queue(CS_BridgeQueuedRequest& request)
{
    using Outcome = CS_BridgeQueuedRequest::Outcome;
    if (!m_queue.joinBehindClaimant(request))
        return Outcome::Waiting;
    // The claimant may wait for a thread that holds the connection channel's write lock outside
    // the bridge and has queued here: a request that nobody takes within the bound is taken
    // back, and its writer takes the lock itself (at once, when it is that thread). A request
    // once taken is settled by its holder, whatever the batch's fate.
    Outcome outcome = lookForOutcome(request);
    if (outcome != Outcome::Waiting)
        return outcome;
    timespec deadline = monotonicDeadline(m_queuedWait);
    outcome = request.wait(&deadline);
    if (outcome == Outcome::Waiting && !m_queue.withdraw(request))
        outcome = request.wait(nullptr);
    return outcome;
}

void CS_BridgeOutboundLock::handBack(CS_BridgeQueuedRequest* request)
{
    if (request == nullptr)
        return;
    request->settle(CS_BridgeQueuedRequest::Outcome::YourTurn);
}
