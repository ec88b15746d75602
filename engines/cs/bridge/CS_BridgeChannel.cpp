#include "cs/bridge/CS_BridgeChannel.h"

#include <algorithm>
#include <mutex>

#include "Streams/Exception.h"
#include "Streams/RingAccess.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeOutbound.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/connection/CS_LocalConsumerWaits.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

// Serves the channels that have no listener of their own; made when first needed, and again
// after the framework's last shutdown has stopped it.
std::mutex g_sharedDispatcherMutex;
CS_RCPtr<corvane::MultiChannelRequestDispatcher*> g_sharedDispatcher;

CS_ChannelListener* sharedDispatcher(CS_Channel* channel)
{
    std::lock_guard<std::mutex> lock(g_sharedDispatcherMutex);
    if (!g_sharedDispatcher || g_sharedDispatcher->isStopSignalSet()) {
        CS_RCPtr<corvane::MultiChannelRequestDispatcher*> made(new (std::nothrow) corvane::MultiChannelRequestDispatcher());
        if (!made)
            corvane::throwCode(corvane::msg::OutOfMemory, channel->getProgramMonitor());
        made->initialize(channel);
        g_sharedDispatcher = made;
    }
    return static_cast<corvane::MultiChannelRequestDispatcher*>(g_sharedDispatcher);
}

}  // namespace

void CS_BridgeChannel::releaseSharedDispatcher()
{
    CS_RCPtr<corvane::MultiChannelRequestDispatcher*> stopped;
    {
        std::lock_guard<std::mutex> lock(g_sharedDispatcherMutex);
        if (g_sharedDispatcher && g_sharedDispatcher->isStopSignalSet()) {
            stopped = g_sharedDispatcher;
            g_sharedDispatcher.reset();
        }
    }
    // The last count goes here, outside the lock.
}

namespace {

bool stopSharedDispatcher()
{
    CS_BridgeChannel::releaseSharedDispatcher();
    return true;
}

// The component server's last shutdown lets the stopped shared dispatcher go; there is nothing
// to start.
CS_ServerFacilityRegistration const g_dispatcherRegistration(CS_ServerFacilities::BridgeChannelDispatcher,
                                                             {nullptr, &stopSharedDispatcher});

// A reply travels as data type 3; on a channel that the peer opened, towards a bridge of the
// lower id range, as data type 5.
constexpr int ReplyDataType = 3;
constexpr int PeerReplyDataType = 5;
constexpr int PeerOpenedIds = 0x20000000;
constexpr unsigned int LowerBridgeIds = 0x10000000;

}  // namespace

CS_BridgeChannel::CS_BridgeChannel() : CS_BridgeChannel(RingWaits()) {}

CS_BridgeChannel::CS_BridgeChannel(RingWaits waits)
    : m_waits(waits), m_ringInput(waits.reader), m_ringOutput(waits.writer)
{
}

CS_BridgeChannel::~CS_BridgeChannel()
{
    // A listener still set is not handed the channel: it could no longer take a reference to
    // it. Listeners that queue work hold references, so none can be waiting for this channel.
    Synchronized lock(m_mutex);
    m_listener = nullptr;
    m_previousListener = nullptr;
}

void CS_BridgeChannel::initialize(CS_RCPtr<CS_Bridge*> const& bridge, int id)
{
    try {
        m_replyPending = false;
        m_channelId = id;
        m_bridge = bridge;
        m_ringStorage.reset(new (std::nothrow) unsigned char[RingSize]);
        if (!m_ringStorage)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        m_ring = tagBUFFERINFO{0, 0, RingSize, 0, m_ringStorage.get(), 0};
        m_ringInput.init(&m_ringMutex, &m_ringSpace, &m_ringData, &m_ring);
        m_ringOutput.init(&m_ringMutex, &m_ringSpace, &m_ringData, &m_ring);
        m_dataType = 0;
        if (!CS_Channel::initialize(CS_RCPtr<CS_Component*>(bridge), &m_input))
            corvane::throwRecorded(getProgramMonitor());
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeChannel::initialize()");
    }
}

CS_RCPtr<CS_Bridge*> CS_BridgeChannel::getBridge() const
{
    return m_bridge;
}

// ---- writing ----

void CS_BridgeChannel::writeComponent(CS_RCPtr<CS_Component*> const& component, int requestId)
{
    if (component) {
        int dataType = component->getDataType(requestId);
        CS_RCPtr<CS_Bridge*> bridge = m_bridge;
        if (dataType == ReplyDataType && getId() > PeerOpenedIds && bridge && bridge->getId() <= LowerBridgeIds)
            dataType = PeerReplyDataType;
        if (m_dataType != 0 && m_dataType != dataType) {
            // The earlier request goes out alone; this request starts at the mark again.
            flush();
            markOutputStream();
        }
        m_dataType = dataType;
    }
    CS_Channel::writeComponent(component, requestId);
}

bool CS_BridgeChannel::writeToBridge(unsigned char const* bytes, int length, bool final, bool)
{
    try {
        CS_RCPtr<CS_Bridge*> bridge = m_bridge;
        if (!bridge)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (m_loopback) {
            enqueue(length, bytes, true);
            return false;
        }
        if (length == 0 && !final)
            return holdsOutbound();
        if (!holdsOutbound()) {
            if (stageForHolder(bridge->outbound(), bytes, length, final)) {
                if (!final || sendStaged(bridge->outbound()))
                    return false;
                // Handed back, or the holder left before the request was queued: it is sent
                // under this thread's own hold, its last bytes among those staged.
                length = 0;
            }
            takeOutboundHold(bridge->outbound());
        }
        bridge->outbound().setDataType(m_dataType);
        if (!bridge->outbound().enqueue(this, bytes, length, final))
            corvane::throwRecorded(getProgramMonitor());
        m_outputMark = -1;
        return true;
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeChannel::writeToBridge ()");
    }
}

bool CS_BridgeChannel::stageForHolder(CS_BridgeOutbound& outbound, unsigned char const* bytes, int length, bool final)
{
    if (!m_queued.isStaged()) {
        // Only a request that has not reached the bridge yet is staged, so that its bytes follow
        // all the channel sent before; and not on a channel whose request another thread holds:
        // that hold is the other thread's, and this one waits for the bridge's lock like any
        // other writer instead of writing past it.
        if (m_holdingThread.load() != std::thread::id() || !outbound.mayQueue(final && length > 0))
            return false;
        // A request with nothing in it has nothing to send.
        if (final && length == 0)
            return true;
    }
    if (!m_queued.stage(bytes, length))
        return false;
    m_outputMark = -1;
    return true;
}

bool CS_BridgeChannel::sendStaged(CS_BridgeOutbound& outbound)
{
    using Outcome = CS_BridgeQueuedRequest::Outcome;
    if (!m_queued.isStaged())
        return true;
    Outcome outcome = outbound.queue(m_queued);
    if (outcome == Outcome::Waiting || outcome == Outcome::YourTurn)
        return false;
    int failure = static_cast<int>(m_queued.failureCode());
    m_queued.clear();
    if (outcome == Outcome::Sent)
        return true;
    m_partLeftUnended = outcome == Outcome::FailedAfterPart;
    corvane::throwCode(failure, getProgramMonitor());
}

void CS_BridgeChannel::takeOutboundHold(CS_BridgeOutbound& outbound)
{
    if (!outbound.lock(m_dataType))
        corvane::throwRecorded(getProgramMonitor());
    m_holdingThread = std::this_thread::get_id();
    m_holdMark = outbound.mark();
    if (!m_queued.isStaged())
        return;
    outbound.setDataType(m_dataType);
    bool appended = outbound.appendStaged(m_queued);
    m_queued.clear();
    if (!appended)
        corvane::throwRecorded(getProgramMonitor());
}

void CS_BridgeChannel::flushOutputBuffer()
{
    int pending = m_outputLength;
    m_outputLength = 0;
    if (pending > 0)
        writeToBridge(m_outputBuffer, pending, false);
}

void CS_BridgeChannel::writeLargeByteArray(unsigned char const* data, int n)
{
    flushOutputBuffer();
    for (int offset = 0; offset < n; offset += BufferSize)
        writeToBridge(data + offset, std::min(BufferSize, n - offset), false);
    m_outputLength = 0;
}

void CS_BridgeChannel::flush()
{
    CS_RCPtr<CS_Bridge*> bridge = m_bridge;
    if (!bridge)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    int pending = m_outputLength;
    m_outputLength = 0;
    if (writeToBridge(m_outputBuffer, pending, true)) {
        m_holdingThread = std::thread::id();
        if (!bridge->outbound().unlock())
            corvane::throwRecorded(getProgramMonitor());
    }
}

bool CS_BridgeChannel::startWriting(unsigned int)
{
    return true;
}

bool CS_BridgeChannel::stopWriting()
{
    return true;
}

// ---- reading and listeners ----

bool CS_BridgeChannel::startReading(unsigned int ms)
{
    return m_readLock.lock(ms) == 0;
}

bool CS_BridgeChannel::stopReading()
{
    return m_readLock.unlock() != 0;
}

// The overflow takes a delivery whole or not at all.
static_assert(CS_BridgeChannel::DeliveryPiece <= CS_BridgeChannelInput::OverflowLimit);

void CS_BridgeChannel::enqueue(int count, unsigned char const* bytes, bool notify)
{
    for (int offset = 0; offset < count;) {
        if (m_closing)
            return;
        int piece = std::min(DeliveryPiece, count - offset);
        try {
            if (!m_input.overflow(bytes + offset, piece, m_replyPending.load())) {
                // A piece that finds no room goes at the pace of the channel's reader: on the
                // connection's reading thread that counts as a wait for a local consumer, which
                // keeps the pinger from taking the peer's unread answers for silence.
                CS_LocalConsumerWaits::Wait wait(ringRoom() < piece);
                m_ringOutput.write(bytes, offset, piece);
            }
        } catch (::Exception&) {
            // Released while the write waited for room: dropped like any delivery to a closing
            // channel.
            if (m_closing)
                return;
            throw;
        }
        offset += piece;
        if (notify)
            notifyListener(piece);
    }
}

bool CS_BridgeChannel::notifyListener(int count)
{
    Synchronized lock(m_mutex);
    if (m_listener != nullptr) {
        m_listener->dataAvailable(this, count);
        return true;
    }
    if (m_closing)
        return false;
    CS_ChannelListener* shared = sharedDispatcher(this);
    swapListener(shared);
    shared->dataAvailable(this, count);
    return true;
}

CS_ChannelListener* CS_BridgeChannel::selectListener(CS_ChannelListener* listener)
{
    Synchronized lock(m_mutex);
    return swapListener(listener);
}

CS_ChannelListener* CS_BridgeChannel::swapListener(CS_ChannelListener* listener)
{
    if (listener == nullptr && m_replyPending)
        cancelWait();
    if (listener != nullptr) {
        int waiting = available();
        if (waiting > 0)
            listener->dataAvailable(this, waiting);
    }
    CS_ChannelListener* old = m_listener;
    m_listener = listener;
    m_previousListener = listener != nullptr ? old : nullptr;
    return old;
}

void CS_BridgeChannel::cancelWait()
{
    m_releasedWhileWaiting = true;
    m_replyPending = false;
    m_wake.set();
}

void CS_BridgeChannel::dataAvailable(CS_Channel* channel, int)
{
    if (channel != this) {
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    }
    m_wake.set();
}

bool CS_BridgeChannel::channelClosed(CS_Channel* channel)
{
    return channel == this && m_releasedWhileWaiting;
}

// A reader told of bytes before the wait began (the shared dispatcher, whose notice of a
// reply's last piece can come after the waiter has read that piece and released its request)
// may be served while the next wait runs: were it shown the bytes, it would read the waiter's
// reply as a request of its own. The waiter is told of every byte that arrives meanwhile, and
// the bytes still waiting when its request is released go to the listener then.
int CS_BridgeChannel::available()
{
    std::thread::id const waiter = m_waitingThread.load();
    if (waiter != std::thread::id() && waiter != std::this_thread::get_id())
        return 0;
    return CS_Channel::available();
}

int CS_BridgeChannel::unreadRingBytes()
{
    int const overflowed = m_input.overflowBytes();
    std::lock_guard<Mutex> lock(m_ringMutex);
    if (m_ring.data == nullptr)
        return 0;
    return ring::used(ring::peek(m_ring.readPosition), ring::peek(m_ring.writePosition), m_ring.size) + overflowed;
}

// The reader only ever gives room back, and only this delivering thread takes it: the room
// seen here is there for the write that follows, or more.
int CS_BridgeChannel::ringRoom()
{
    return ring::freeSpace(ring::peek(m_ring.readPosition), ring::peek(m_ring.writePosition), m_ring.size);
}

bool CS_BridgeChannel::isDeliveryWaitingForRoom()
{
    if (m_input.isWaitingForRoom())
        return true;
    std::lock_guard<Mutex> lock(m_ringMutex);
    return m_ring.writerWaiting != 0;
}

int CS_BridgeChannel::exchangeInboundSequence(int sequence)
{
    int previous = m_inboundSequence;
    m_inboundSequence = sequence;
    return previous;
}

// ---- ending ----

void CS_BridgeChannel::onRelease()
{
    try {
        CS_RCPtr<CS_Bridge*> bridge = m_bridge;
        if (!bridge)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (holdsOutbound() || m_outputLength > 0 || m_queued.isStagedByThisThread() || m_partLeftUnended)
            abandonRequest(bridge->outbound());
        bool destroy;
        {
            Synchronized lock(m_mutex);
            if (!m_replyPending)
                m_waitingThread = std::thread::id();
            if (m_listener == this && !m_replyPending) {
                swapListener(m_previousListener);
                // Bytes that came after the reply were told to the wait, which is over: a
                // channel without a listener of its own hands them to the shared dispatcher.
                int waiting = m_listener == nullptr && !m_closing ? available() : 0;
                if (waiting > 0)
                    notifyListener(waiting);
            }
            destroy = m_releasedWhileWaiting;
        }
        if (destroy)
            bridge->destroyChannel(getId());
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeChannel::onRelease ()")
            ->respondToSituation(true);
    }
}

void CS_BridgeChannel::abandonRequest(CS_BridgeOutbound& outbound)
{
    // Without a hold nothing of the request has reached the bridge: it is all in the output
    // buffer, behind the mark when the request set one, or staged. Only a staged request whose
    // batch failed after part of it had left has bytes at the peer.
    if (!holdsOutbound()) {
        m_outputLength = m_outputMark >= 0 ? std::min(m_outputLength, m_outputMark) : 0;
        if (m_queued.isStagedByThisThread())
            m_queued.clear();
        bool partLeft = m_partLeftUnended;
        m_partLeftUnended = false;
        if (partLeft)
            release();
        return;
    }
    m_outputLength = 0;
    bool withdrawn = outbound.withdraw(m_holdMark);
    m_holdingThread = std::thread::id();
    outbound.unlock();
    if (!withdrawn)
        release();
}

bool CS_BridgeChannel::release()
{
    {
        Synchronized lock(m_mutex);
        m_closing = true;
        CS_ChannelListener* listener = selectListener(nullptr);
        if (listener != nullptr) {
            m_input.close();
            bool takenOver = listener->channelClosed(this);
            m_ringOutput.close();
            if (takenOver)
                return true;
        }
    }
    CS_RCPtr<CS_Bridge*> bridge = m_bridge;
    if (bridge && getOwner())
        return bridge->destroyChannel(getId());
    return true;
}

// The channel's own release (the base close would call this class's release, which takes the
// channel out of service instead of letting go of the owner).
bool CS_BridgeChannel::close()
{
    bool closed = CS_Channel::release();
    m_bridge.reset();
    return closed;
}
