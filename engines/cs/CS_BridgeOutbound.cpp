// The outbound half of the bridge: the outbound lock, the dedicated outbound channel and the
// batches that the lock guards.

#include "cs/CS_Bridge.h"
#include "cs/CaughtFailure.h"
#include "cs/CS_ConnectionChannel.h"
#include "cs/CS_Exception.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_MessageCodes.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/DuplicatedSocketOutputStream.h"
#include "jutl/MACOSX/MonotonicCondition.h"

using corvane::FrameworkModule;

namespace {

// The bridge's own traffic, which never takes the dedicated channel.
bool isOwnTraffic(int dataType)
{
    return dataType == 5 || dataType == 6;
}

}  // namespace

// ---- the outbound lock ----

CS_RCPtr<CS_Channel*> CS_Bridge::outboundChannelFor(int dataType)
{
    if (isOwnTraffic(dataType) || !m_dedicatedChannel)
        return CS_Component::getChannel(true);
    return CS_RCPtr<CS_Channel*>(m_dedicatedChannel.get());
}

bool CS_Bridge::lockOutboundResources(int dataType)
{
    bool dedicatedHeld = false;
    CS_RCPtr<CS_ConnectionChannel*> dedicated;
    try {
        if (isOutboundOwner()) {
            ++m_outboundDepth;
            return !m_outboundChannel.isNull();
        }
        if (m_savedChannel)
            corvane::throwCode(corvane::msg::ChannelReleased, getProgramMonitor());
        dedicated = m_dedicatedChannel;
        CS_RCPtr<CS_Channel*> channel = outboundChannelFor(dataType);
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        // Writers that come while this one waits queue their requests for it.
        if (!dedicated)
            m_outboundQueue.claim();
        // The dedicated channel's lock comes first, always, so that two writers never hold one
        // lock each while waiting for the other's.
        if (dedicated) {
            if (!dedicated->startWriting(OutboundLockWait))
                corvane::throwRecorded(dedicated->getProgramMonitor());
            dedicatedHeld = true;
        }
        if (!(channel == dedicated.get()) && !channel->startWriting(OutboundLockWait))
            corvane::throwRecorded(channel->getProgramMonitor());
        m_outboundChannel = channel;
        m_outboundQueue.ownerArrived();
        m_outboundDepth = 1;
        return true;
    } catch (...) {
        if (dedicatedHeld)
            dedicated->stopWriting();
        handBack(m_outboundQueue.lockRefused());
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::lockOutboundResources ()");
        return false;
    }
}

bool CS_Bridge::unlockOutboundResources()
{
    wchar_t const* const trace = L"Stack Trace: CS_Bridge::unlockOutboundResources ()";
    CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
    if (!channel) {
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
    if (--m_outboundDepth > 0)
        return true;
    bool ok = true;
    if (m_batchWritten)
        ok = flushBuffer(true);
    m_batchWritten = false;
    // Requests queued after this holder's last batch go back to the oldest one's writer, which
    // takes the lock and sends them all (unless another thread has claimed the lock meanwhile).
    CS_BridgeQueuedRequest* next = m_outboundQueue.ownerLeaving();
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicatedChannel;
    if (!(channel == dedicated.get()))
        channel->stopWriting();
    if (dedicated)
        dedicated->stopWriting();
    handBack(next);
    if (!ok)
        getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
    return ok;
}

// ---- requests queued for the holder ----

bool CS_Bridge::mayQueueRequests() const
{
    // With a dedicated channel, batches of different data types travel on different channels:
    // every writer takes the lock of its own.
    return m_outboundQueue.isClaimedElsewhere() && !m_dedicatedChannel && !m_savedChannel;
}

CS_BridgeQueuedRequest::Outcome CS_Bridge::queueRequest(CS_BridgeQueuedRequest& request)
{
    using Outcome = CS_BridgeQueuedRequest::Outcome;
    request.prepare(request.channel().getDataType());
    if (!m_outboundQueue.joinBehindClaimant(request))
        return Outcome::Waiting;
    // The claimant may wait for a thread that holds the connection channel's write lock outside
    // the bridge and has queued here: a request that nobody takes within the bound is taken
    // back, and its writer takes the lock itself (at once, when it is that thread). A request
    // once taken is settled by its holder, whatever the batch's fate.
    timespec deadline = monotonicDeadline(QueuedRequestWait);
    Outcome outcome = request.wait(&deadline);
    if (outcome == Outcome::Waiting && !m_outboundQueue.withdraw(request))
        outcome = request.wait(nullptr);
    return outcome;
}

bool CS_Bridge::appendStaged(CS_BridgeQueuedRequest& request)
{
    return appendMessages(request, nullptr);
}

void CS_Bridge::handBack(CS_BridgeQueuedRequest* request)
{
    if (request == nullptr)
        return;
    request->setWakeNext(nullptr);
    corvane::FutexWord::wake(request->settle(CS_BridgeQueuedRequest::Outcome::YourTurn), 1);
}

bool CS_Bridge::endBatch()
{
    if (m_outboundDepth == 1 && m_outboundQueue.waiting() > 0)
        return sendQueuedRequests();
    return flushBuffer(true);
}

bool CS_Bridge::sendQueuedRequests()
{
    // The holder's request is in the batch; each queued request follows whole, in the order the
    // writers queued them. The holder takes only those queued when it starts, so that its own
    // flush ends; those that come later are handed back when it gives the lock up.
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
    for (int left = m_outboundQueue.waiting(); left > 0; --left) {
        CS_BridgeQueuedRequest* request = m_outboundQueue.takeOldest();
        if (request == nullptr)
            break;
        // A request of another data type goes in a batch of its own: the batch built so far
        // leaves as a final batch first.
        if (request->dataType() != m_writer.dataType())
            endRun(flushBuffer(true));
        setBatchDataType(request->dataType());
        if (!appendMessages(*request, &carried))
            endRun(false);
    }
    endRun(flushBuffer(true));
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
            if (m_savedChannel) {
                m_dedicatedChannel = m_savedChannel;
                m_savedChannel.reset();
            }
            return true;
        }
        m_dedicatedChannel.reset();
        m_savedChannel.reset();
        m_dedicatedStream.reset();
        m_reader.forgetLastChannel();
        m_dedicatedStream.reset(new (std::nothrow) DuplicatedSocketOutputStream(info));
        CS_RCPtr<CS_ConnectionChannel*> channel(new (std::nothrow) CS_ConnectionChannel());
        if (!m_dedicatedStream || !channel)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        if (!channel->initialize(getOwner(), nullptr, m_dedicatedStream.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(number))))
            corvane::throwCode(corvane::msg::ChannelRefused, getProgramMonitor());
        m_dedicatedChannel = channel;
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::initializeRequestRouting()")
            ->respondToSituation(true);
        return false;
    }
}

bool CS_Bridge::enableDefaultRouting()
{
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicatedChannel;
    if (dedicated && dedicated->startWriting(OutboundLockWait)) {
        m_savedChannel = dedicated;
        m_dedicatedChannel.reset();
        dedicated->stopWriting();
    }
    return !m_dedicatedChannel;
}

// ---- batches ----

bool CS_Bridge::initializeBufferingStreams()
{
    wchar_t const* failure = m_writer.initialize() ? nullptr : L"Failed to create batching output stream";
    if (failure == nullptr && m_reader.initialize(failure))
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
    m_writer.sendOversized(*this, *m_outboundChannel, *channel, bytes, length);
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
        if (!m_outboundChannel)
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
        CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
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
