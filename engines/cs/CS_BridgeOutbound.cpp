// The outbound half of the bridge: the outbound lock (CS_BridgeOutboundLock) it delegates to,
// the dedicated outbound channel and the batches that the lock guards.

#include "cs/CS_Bridge.h"
#include "cs/CaughtFailure.h"
#include "cs/CS_BridgeBatchReader.h"
#include "cs/CS_BridgeCarriedRequests.h"
#include "cs/CS_BridgeChannel.h"
#include "cs/CS_BridgeOutboundLock.h"
#include "cs/CS_ConnectionChannel.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_MessageCodes.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/DuplicatedSocketOutputStream.h"

using corvane::FrameworkModule;

// ---- the outbound lock ----

bool CS_Bridge::isOutboundOwner() const
{
    return m_outbound->isHeldHere();
}

bool CS_Bridge::lockOutboundResources(int dataType)
{
    try {
        if (m_outbound->reenter())
            return !m_outbound->channel().isNull();
        m_outbound->take(dataType, CS_Component::getChannel(true), getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::lockOutboundResources ()");
        return false;
    }
}

bool CS_Bridge::unlockOutboundResources()
{
    wchar_t const* const trace = L"Stack Trace: CS_Bridge::unlockOutboundResources ()";
    if (!m_outbound->channel()) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::MissingArgument, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
        return false;
    }
    if (!isOutboundOwner()) {
        getProgramMonitor()->respondToSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::NotTheOutboundOwner, nullptr);
        return false;
    }
    // A nested hold (a request written while another of the same thread is under way) ends
    // here; the outer one keeps the lock until its own end.
    if (!m_outbound->leave())
        return true;
    bool ok = true;
    if (m_batchWritten)
        ok = flushBuffer(true);
    m_batchWritten = false;
    m_outbound->giveUp();
    if (!ok)
        getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
    return ok;
}

// ---- requests queued for the holder ----

bool CS_Bridge::mayQueueRequests(bool whole) const
{
    return m_outbound->mayQueue(whole);
}

CS_BridgeQueuedRequest::Outcome CS_Bridge::queueRequest(CS_BridgeQueuedRequest& request)
{
    request.prepare(request.channel().getDataType());
    return m_outbound->queue(request);
}

int CS_Bridge::queuedRequests()
{
    return m_outbound->waiting();
}

bool CS_Bridge::appendStaged(CS_BridgeQueuedRequest& request)
{
    return appendMessages(request, nullptr);
}

bool CS_Bridge::endBatch()
{
    if (m_outbound->isOutermost() && m_outbound->waiting() > 0)
        return sendQueuedRequests();
    return flushBuffer(true);
}

bool CS_Bridge::sendQueuedRequests()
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
    for (int round = 0; round == 0 || (round <= HolderRounds && m_outbound->waiting() > 0); ++round) {
        CS_BridgeQueuedRequest* next = m_outbound->takeAll();
        while (next != nullptr) {
            // The link is read first: once the request is settled, its writer may queue again.
            CS_BridgeQueuedRequest* request = next;
            next = request->queueNext;
            // A request of another data type goes in a batch of its own: the batch built so far
            // leaves as a final batch first.
            if (request->dataType() != m_writer.dataType())
                endRun(flushBuffer(true));
            setBatchDataType(request->dataType());
            if (!appendMessages(*request, &carried))
                endRun(false);
        }
        endRun(flushBuffer(true));
    }
    return ownSent;
}

bool CS_Bridge::appendMessages(CS_BridgeQueuedRequest& request, CS_BridgeCarriedRequests* carried)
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

void CS_Bridge::noteBatchFailure()
{
    corvane::CaughtFailure failure = corvane::CaughtFailure::current();
    switch (failure.kind()) {
    case corvane::CaughtFailure::Recorded:
    case corvane::CaughtFailure::Coded:
        m_batchFailure = failure.code() != 0 ? failure.code() : getProgramMonitor()->getLastSituationId();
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

bool CS_Bridge::setOutboundSocket(DuplicatedSocketInfo const* info, unsigned int number)
{
    try {
        if (info == nullptr) {
            m_outbound->restoreSetAside();
            return true;
        }
        m_outbound->useDedicated(CS_RCPtr<CS_ConnectionChannel*>());
        m_dedicatedStream.reset();
        m_reader->forgetLastChannel();
        m_dedicatedStream.reset(new (std::nothrow) DuplicatedSocketOutputStream(info));
        CS_RCPtr<CS_ConnectionChannel*> channel(new (std::nothrow) CS_ConnectionChannel());
        if (!m_dedicatedStream || !channel)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        if (!channel->initialize(getOwner(), nullptr, m_dedicatedStream.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(number))))
            corvane::throwCode(corvane::msg::ChannelRefused, getProgramMonitor());
        m_outbound->useDedicated(channel);
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::initializeRequestRouting()")
            ->respondToSituation(true);
        return false;
    }
}

bool CS_Bridge::enableDefaultRouting()
{
    return m_outbound->setAside();
}

// ---- batches ----

bool CS_Bridge::initializeBufferingStreams()
{
    wchar_t const* failure = m_writer.initialize() ? nullptr : L"Failed to create batching output stream";
    if (failure == nullptr && m_reader->initialize(failure))
        return true;
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, failure);
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::OutOfMemory, nullptr);
    monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::initializeBufferingStreams");
    return false;
}

void CS_Bridge::writeHeader(CS_BridgeChannel* channel)
{
    m_writer.writeHeader(*channel);
}

bool CS_Bridge::sendOversizedMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordWarning, FrameworkModule, L"CS_Bridge::enqueue () - Obsolete condition encountered.");
    monitor->respondToSituation(true);
    m_writer.sendOversized(*this, *m_outbound->channel(), *channel, bytes, length);
    m_batchWritten = true;
    return true;
}

bool CS_Bridge::enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush)
{
    try {
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (!m_writer.isReady()) {
            getProgramMonitor()->respondToSituation(0xC, FrameworkModule, corvane::msg::MissingArgument, nullptr);
            return false;
        }
        CS_BridgeChannel* writer = dynamic_cast<CS_BridgeChannel*>(channel);
        if (writer == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (m_writer.size() == 0 && length == 0)
            return flush ? endBatch() : true;
        if (!m_outbound->channel())
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        if (!m_writer.fits(length)) {
            if (!flushBuffer(false))
                return false;
            // A message larger than a batch goes alone; the flush asked for still ends the run.
            if (length > BatchPayloadLimit)
                return sendOversizedMessage(writer, bytes, length) && (!flush || endBatch());
        }
        m_writer.append(*writer, bytes, length);
        return flush ? endBatch() : true;
    } catch (...) {
        noteBatchFailure();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::enqueue ()");
        return false;
    }
}

bool CS_Bridge::flushBuffer(bool final)
{
    try {
        if (!m_writer.isReady())
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        CS_RCPtr<CS_Channel*> channel = m_outbound->channel();
        if (!channel) {
            if (m_writer.size() == 0)
                return true;
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        }
        if (m_writer.send(*this, *channel, final))
            m_batchWritten = true;
        return true;
    } catch (...) {
        m_writer.drop();
        noteBatchFailure();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::flushBuffer()")
            ->respondToSituation(true);
        return false;
    }
}
