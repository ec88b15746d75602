// The router's relaying: a batch from the peer read once into a shared buffer and sent on to the
// linked routers, and the hand-over of a batch through the loopback channel (request 3).

#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/bridge/CS_RCBuffer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

namespace {

constexpr int LocalTypes[] = {5, 6};
// The most payload a batch can carry: a full buffer and the header of its last message.
constexpr int LargestPayload = CS_Bridge::BatchPayloadLimit + CS_Bridge::MessageHeaderRoom;

// The mask drops everything above the low 16 bits, so a type carrying the partial-batch flag is
// classed like its full form: 0x10005 & 0xffff is 5, which stays local.
bool staysLocal(int dataType)
{
    int type = dataType & 0xffff;
    return type == LocalTypes[0] || type == LocalTypes[1];
}

// Drops a reference to a shared buffer when the scope ends: the caller's own, or a router's hold.
class BufferReference {
public:
    // Takes over a reference that already exists and never adds one. The holder must match the way
    // it was taken: null for one from create or getBuffer, the router's pointer for one from
    // addRef with that router.
    explicit BufferReference(CS_RCBuffer* buffer = nullptr, CS_RCPtr<CS_BridgeRouter*>* holder = nullptr)
        : m_buffer(buffer), m_holder(holder)
    {
    }
    ~BufferReference() { reset(); }
    BufferReference(BufferReference const&) = delete;
    BufferReference& operator=(BufferReference const&) = delete;

    CS_RCBuffer* get() const { return m_buffer; }
    void reset(CS_RCBuffer* buffer = nullptr)
    {
        // The old reference goes before the new one is stored. A reset without an argument leaves
        // null behind, so the destructor cannot drop the same reference twice.
        if (m_buffer != nullptr)
            m_buffer->removeRef(m_holder);
        m_buffer = buffer;
    }

private:
    CS_RCBuffer* m_buffer;
    CS_RCPtr<CS_BridgeRouter*>* m_holder;
};

}  // namespace

// A dataType of 0 means that the type is still unread in the channel. Batches that stay local go
// to the base class; others are read whole, then sent to each linked router that the filter
// allows.
void CS_BridgeRouter::onRouteRequests(CS_InRequest& request, int dataType)
{
    // A local split interrupted by a read that would block resumes where it stopped.
    if (dataType == 0 && isBatchInProgress()) {
        CS_Bridge::onRouteRequests(request, 0);
        return;
    }
    // Declared outside the try so that the handler can drop the reference before it throws on.
    BufferReference buffer;
    try {
        CS_Channel* channel = request.channel();
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (dataType == 0)
            dataType = channel->readInt();
        if (staysLocal(dataType) || m_terminal) {
            // The type has already been taken from the channel, so it is passed along; the size
            // and count are still unread.
            CS_Bridge::onRouteRequests(request, dataType);
            return;
        }
        int size = channel->readInt();
        int count = channel->readInt();
        // The size comes from the peer: it sizes the shared buffer.
        if (size < 0 || size > LargestPayload)
            corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
        if (size > 0) {
            // create returns the buffer with its first reference, which this scope now owns. An
            // empty batch gets no buffer, and routeRequests accepts null for a size of 0.
            buffer.reset(CS_RCBuffer::create(static_cast<unsigned int>(size)));
            channel->readFully(buffer.get()->getData(), 0, size);
        }
        // The payload is completely in the buffer by now, so the incoming request need not stay
        // open while the links send.
        request.release();
        for (CS_RCPtr<CS_BridgeRouter*> const& linked : linkedRouters()) {
            // The filter sees the bare type, while the link gets dataType with its upper bits, so
            // a partial batch stays marked as partial.
            if (isAllowedTransfer(this, linked, dataType & 0xffff))
                linked->routeRequests(dataType, size, count, buffer.get());
        }
    } catch (...) {
        buffer.reset();
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::onRouteRequests ()");
        monitor->respondToSituation(false);
        corvane::throwRecorded(monitor);
    }
}

// Writes type, size, count and payload in the order in which onRouteRequests reads them. Failures
// pass to the caller, and payload may be null when payloadSize is 0.
void CS_BridgeRouter::sendBatch(int dataType, int payloadSize, int messageCount, unsigned char const* payload)
{
    CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CS_Component::getChannel(true), RouteRequests);
    CS_Channel* channel = request.channel();
    channel->writeInt(dataType);
    channel->writeInt(payloadSize);
    channel->writeInt(messageCount);
    if (payloadSize > 0)
        channel->write(payload, payloadSize);
    request.execute();
    request.release();
}

void CS_BridgeRouter::routeRequests(int dataType, int payloadSize, int messageCount, CS_RCBuffer* buffer)
{
    // A CS_Exception ends here with the release of this router alone, so the relaying loop goes on
    // to the next link.
    try {
        if (payloadSize > 0 && (buffer == nullptr || buffer->getLength() < static_cast<unsigned int>(payloadSize)))
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        sendBatch(dataType, payloadSize, messageCount, payloadSize > 0 ? buffer->getData() : nullptr);
    } catch (CS_Exception&) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::sendRequests")
            ->respondToSituation(true);
        release();
    }
}

// Only the buffer's id travels through the loopback channel, not the payload. On success the hold
// taken here stays in place for onSendRequests to drop; on failure it is taken back here.
void CS_BridgeRouter::requestReceived(int dataType, int payloadSize, int messageCount, CS_RCBuffer* buffer)
{
    CS_RCPtr<CS_BridgeRouter*> self(this);
    bool held = false;
    bool locked = false;
    try {
        if (m_requestLock.lock(RequestLockWait) != 0)
            corvane::throwCode(corvane::msg::RequestsCancelled, getProgramMonitor());
        locked = true;
        CS_RCPtr<CS_BridgeChannel*> loopback = lookupChannel(m_loopbackChannelId);
        if (!loopback)
            corvane::throwCode(corvane::msg::NoSuchChannel, getProgramMonitor());
        if (buffer != nullptr) {
            // The hold must exist before the id is sent, because onSendRequests uses the buffer
            // only if this router holds it. A negative result means the count had already fallen
            // to 0.
            if (buffer->addRef(&self) < 0)
                corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
            held = true;
        }
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CS_RCPtr<CS_Channel*>(loopback), SendRequests);
        request.channel()->writeInt(dataType);
        request.channel()->writeInt(payloadSize);
        request.channel()->writeInt(messageCount);
        // 0 can stand for no buffer because a registered buffer never has that id.
        request.channel()->writeInt(buffer != nullptr ? static_cast<int>(buffer->getId()) : 0);
        request.execute();
        request.release();
        m_requestLock.unlock();
    } catch (...) {
        if (locked)
            m_requestLock.unlock();
        // If the hold was already given up through cancelPendingRequests, removeRef finds no entry
        // for this router and leaves the count alone.
        if (held)
            buffer->removeRef(&self);
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::requestReceived")
            ->respondToSituation(true);
        CS_RCPtr<CS_Component*> root = getRootOwner();
        if (auto* connection = dynamic_cast<CS_Connection*>(root.get()))
            connection->postCloseMessage();
    }
}

void CS_BridgeRouter::processRequest(CS_InRequest& request)
{
    // Request 3 names a shared buffer by id: only this router's own hand-over may do that.
    if (request.getRequestId() == SendRequests && request.channel()->getId() != m_loopbackChannelId) {
        try {
            // Thrown and caught on the spot so that the refusal leaves with a trace entry naming
            // the request id.
            throw corvane::Exception(corvane::msg::NotOffered, nullptr);
        } catch (...) {
            corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                      L"Stack Trace: CS_Bridge::processRequest(requestId: %d)", SendRequests);
        }
    }
    CS_Bridge::processRequest(request);
}

void CS_BridgeRouter::onSendRequests(int dataType, int payloadSize, int messageCount, int bufferId)
{
    CS_RCPtr<CS_BridgeRouter*> self(this);
    // The lookup's reference, and the hold that requestReceived took for this router, which goes
    // first once the hand-over is done (or has failed).
    BufferReference found(bufferId != 0 ? CS_RCBuffer::getBuffer(static_cast<unsigned int>(bufferId)) : nullptr);
    // Without a hold of this router, held stays null and drops nothing. With a creator's
    // reference, the hold and the lookup, the count is 3; leaving the scope takes it to 2, then 1,
    // so the lookup keeps the buffer alive while the hold is removed.
    BufferReference held(found.get() != nullptr && found.get()->isHeldBy(this) ? found.get() : nullptr, &self);
    try {
        // The sign is tested first, since a negative size cast to unsigned would look huge. A
        // payload of 500 bytes naming a 400-byte buffer is refused here.
        if (payloadSize < 0 || (payloadSize > 0 && held.get() == nullptr) ||
            (held.get() != nullptr && held.get()->getLength() < static_cast<unsigned int>(payloadSize)))
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        sendBatch(dataType, payloadSize, messageCount, payloadSize > 0 ? held.get()->getData() : nullptr);
    } catch (CS_Exception&) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::onSendRequests")
            ->respondToSituation(true);
        release();
    }
}
