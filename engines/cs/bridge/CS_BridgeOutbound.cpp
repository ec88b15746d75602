// The outbound half of the bridge: the outbound lock (CS_BridgeOutboundLock), the dedicated
// outbound channel and the batches that the lock guards.

#include "cs/bridge/CS_BridgeOutbound.h"

#include "cs/bridge/CS_BridgeCarriedRequests.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeOutboundLock.h"
#include "cs/bridge/CS_BridgeWire.h"
#include "cs/bridge/DuplicatedSocketOutputStream.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

CS_BridgeOutbound::CS_BridgeOutbound(CS_Component& bridge)
    : m_bridge(bridge), m_lock(std::make_unique<CS_BridgeOutboundLock>(LockWait, QueuedRequestWait))
{
}

CS_BridgeOutbound::~CS_BridgeOutbound() = default;

void CS_BridgeOutbound::releaseChannels()
{
    m_lock->releaseChannels();
}

CS_RCPtr<CS_Channel*> CS_BridgeOutbound::channel() const
{
    return m_lock->channel();
}

// ---- the outbound lock ----

bool CS_BridgeOutbound::isOwner() const
{
    return m_lock->isHeldHere();
}

bool CS_BridgeOutbound::lock(int dataType)
{
    try {
        if (m_lock->reenter())
            return !m_lock->channel().isNull();
        m_lock->take(dataType, m_bridge.CS_Component::getChannel(true), m_bridge.getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(m_bridge.getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::lockOutboundResources ()");
        return false;
    }
}

bool CS_BridgeOutbound::unlock()
{
    wchar_t const* const trace = L"Stack Trace: CS_Bridge::unlockOutboundResources ()";
    if (!m_lock->channel()) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = m_bridge.getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::MissingArgument, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
        return false;
    }
    if (!isOwner()) {
        m_bridge.getProgramMonitor()->respondToSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::NotTheOutboundOwner, nullptr);
        return false;
    }
    // A nested hold (a request written while another of the same thread is under way) ends
    // here; the outer one keeps the lock until its own end.
    if (!m_lock->leave())
        return true;
    bool ok = true;
    if (m_batchWritten)
        ok = flushBuffer(true);
    m_batchWritten = false;
    m_lock->giveUp();
    if (!ok)
        m_bridge.getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
    return ok;
}

// ---- requests queued for the holder ----

bool CS_BridgeOutbound::mayQueue(bool whole) const
{
    return m_lock->mayQueue(whole);
}

CS_BridgeQueuedRequest::Outcome CS_BridgeOutbound::queue(CS_BridgeQueuedRequest& request)
{
    request.prepare(request.channel().getDataType());
    return m_lock->queue(request);
}

int CS_BridgeOutbound::waiting() const
{
    return m_lock->waiting();
}

bool CS_BridgeOutbound::endBatch()
{
    if (m_lock->isOutermost() && m_lock->waiting() > 0)
        return sendQueuedRequests();
    return flushBuffer(true);
}

bool CS_BridgeOutbound::sendQueuedRequests()
{
    // The holder's request is in the batch; each queued request follows whole, in the order the
    // writers queued them. Like a gathering writer of a socket, the holder then sends what was
    // queued while its batch went out, round after round, as long as requests keep coming, for
    // at most HolderRounds more rounds: a handed-back writer would first have to be woken and
    // take the lock, and the holder's own flush still ends. Requests queued after its last round
    // are handed back when it gives the lock up.
    CS_BridgeCarriedRequests carried;
    bool ownPending = true;
    bool ownSent = false;
    auto endRun = [&](bool sent) {
        if (sent)
            carried.sent();
        else
            carried.failed(m_batchFailure, m_writer.batchesSent());
        if (ownPending)
            ownSent = sent;
        ownPending = false;
    };
    for (int round = 0; round == 0 || (round <= HolderRounds && m_lock->waiting() > 0); ++round) {
        CS_BridgeQueuedRequest* next = m_lock->takeAll();
        while (next != nullptr) {
            // The link is read first: once the request is settled, its writer may queue again.
            CS_BridgeQueuedRequest* request = next;
            next = request->queueNext;
            // A request of another data type goes in a batch of its own: the batch built so far
            // leaves as a final batch first.
            if (request->dataType() != m_writer.dataType())
                endRun(flushBuffer(true));
            setDataType(request->dataType());
            if (!appendMessages(*request, &carried))
                endRun(false);
        }
        endRun(flushBuffer(true));
    }
    return ownSent;
}

bool CS_BridgeOutbound::appendMessages(CS_BridgeQueuedRequest& request, CS_BridgeCarriedRequests* carried)
{
    bool appended = true;
    bool first = true;
    request.forEachMessage([&](unsigned char const* bytes, int length) {
        if (!appended)
            return;
        appended = enqueue(&request.channel(), bytes, length, false);
        if (first && carried != nullptr)
            carried->add(request, m_writer.batchesSent());
        first = false;
    });
    return appended;
}

void CS_BridgeOutbound::noteBatchFailure()
{
    corvane::CaughtFailure failure = corvane::CaughtFailure::current();
    switch (failure.kind()) {
    case corvane::CaughtFailure::Recorded:
    case corvane::CaughtFailure::Coded:
        m_batchFailure = failure.code() != 0 ? failure.code() : m_bridge.getProgramMonitor()->getLastSituationId();
        break;
    case corvane::CaughtFailure::Unexpected:
        m_batchFailure = corvane::msg::UnexpectedFailure;
        break;
    default:
        m_batchFailure = corvane::msg::StreamFailure;
        break;
    }
    if (m_batchFailure == 0)
        m_batchFailure = corvane::msg::UnexpectedFailure;
}

// ---- the dedicated outbound channel ----

void CS_BridgeOutbound::dropDedicated()
{
    m_lock->useDedicated(CS_RCPtr<CS_ConnectionChannel*>());
    m_dedicatedStream.reset();
}

void CS_BridgeOutbound::useSocket(DuplicatedSocketInfo const* info, unsigned int number)
{
    m_dedicatedStream.reset(new (std::nothrow) DuplicatedSocketOutputStream(info));
    CS_RCPtr<CS_ConnectionChannel*> channel(new (std::nothrow) CS_ConnectionChannel());
    if (!m_dedicatedStream || !channel)
        corvane::throwCode(corvane::msg::OutOfMemory, m_bridge.getProgramMonitor());
    if (!channel->initialize(m_bridge.getOwner(), nullptr, m_dedicatedStream.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(number))))
        corvane::throwCode(corvane::msg::ChannelRefused, m_bridge.getProgramMonitor());
    m_lock->useDedicated(channel);
}

void CS_BridgeOutbound::restoreSetAside()
{
    m_lock->restoreSetAside();
}

bool CS_BridgeOutbound::setAside()
{
    return m_lock->setAside();
}

// ---- batches ----

bool CS_BridgeOutbound::sendOversizedMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = m_bridge.getProgramMonitor();
    monitor->recordSituation(corvane::RecordWarning, FrameworkModule, L"CS_Bridge::enqueue () - Obsolete condition encountered.");
    monitor->respondToSituation(true);
    m_writer.sendOversized(m_bridge, *m_lock->channel(), *channel, bytes, length);
    m_batchWritten = true;
    return true;
}

bool CS_BridgeOutbound::enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush)
{
    try {
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, m_bridge.getProgramMonitor());
        if (!m_writer.isReady()) {
            m_bridge.getProgramMonitor()->respondToSituation(0xC, FrameworkModule, corvane::msg::MissingArgument, nullptr);
            return false;
        }
        CS_BridgeChannel* writer = dynamic_cast<CS_BridgeChannel*>(channel);
        if (writer == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, m_bridge.getProgramMonitor());
        if (m_writer.size() == 0 && length == 0)
            return flush ? endBatch() : true;
        if (!m_lock->channel())
            corvane::throwCode(corvane::msg::NoChannel, m_bridge.getProgramMonitor());
        if (!m_writer.fits(length)) {
            if (!flushBuffer(false))
                return false;
            // A message larger than a batch goes alone; the flush asked for still ends the run.
            if (length > CS_BridgeWire::BatchPayloadLimit)
                return sendOversizedMessage(writer, bytes, length) && (!flush || endBatch());
        }
        m_writer.append(*writer, bytes, length);
        return flush ? endBatch() : true;
    } catch (...) {
        noteBatchFailure();
        corvane::recordWithTrace(m_bridge.getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::enqueue ()");
        return false;
    }
}

bool CS_BridgeOutbound::flushBuffer(bool final)
{
    try {
        if (!m_writer.isReady())
            corvane::throwCode(corvane::msg::MissingObject, m_bridge.getProgramMonitor());
        CS_RCPtr<CS_Channel*> channel = m_lock->channel();
        if (!channel) {
            if (m_writer.size() == 0)
                return true;
            corvane::throwCode(corvane::msg::NoChannel, m_bridge.getProgramMonitor());
        }
        if (m_writer.send(m_bridge, *channel, final))
            m_batchWritten = true;
        return true;
    } catch (...) {
        m_writer.drop();
        noteBatchFailure();
        corvane::recordWithTrace(m_bridge.getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::flushBuffer()")
            ->respondToSituation(true);
        return false;
    }
}
