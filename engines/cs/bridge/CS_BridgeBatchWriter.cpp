/*
 * Gathers messages of several channels in one buffer and sends them as a single request 1, laid
 * out in the order the batch reader expects. append adds a message, send writes the batch's header
 * fields and payload and then empties the buffer, and withdraw takes back what was appended since
 * a mark. A message too large for the buffer goes through sendOversized, which swaps in a
 * temporary one.
 */
#include "cs/bridge/CS_BridgeBatchWriter.h"

#include <cstring>
#include <new>

#include "Streams/WireEncoding.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeWire.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace {

// fits counts body bytes against the limit alone; the header of the last message spills into the
// extra room.
constexpr int BufferSize = CS_BridgeWire::BatchPayloadLimit + CS_BridgeWire::MessageHeaderRoom;

}  // namespace

CS_BridgeBatchWriter::CS_BridgeBatchWriter() = default;

bool CS_BridgeBatchWriter::initialize()
{
    m_buffer.reset(new (std::nothrow) unsigned char[BufferSize]);
    m_target = m_buffer.get();
    m_capacity = m_buffer ? BufferSize : 0;
    return m_buffer != nullptr;
}

// Summed as long long, so that a huge length cannot wrap round and seem to fit.
bool CS_BridgeBatchWriter::fits(int length) const
{
    return static_cast<long long>(m_size) + length <= CS_BridgeWire::BatchPayloadLimit;
}

void CS_BridgeBatchWriter::writeInt(int value)
{
    unsigned char bytes[wire::kMaxIntBytes];
    writeBytes(bytes, wire::encodeInt(value, bytes));
}

void CS_BridgeBatchWriter::writeBytes(unsigned char const* bytes, int length)
{
    // Compared by subtraction to avoid overflow. Nothing is copied on failure, but header ints
    // that append wrote earlier stay until withdraw or drop.
    if (length < 0 || length > m_capacity - m_size)
        corvane::throwCode(corvane::msg::ArgumentTooLong, CS_ProgramMonitor::getDefaultMonitor());
    if (length > 0)
        std::memcpy(m_target + m_size, bytes, static_cast<size_t>(length));
    m_size += length;
}

void CS_BridgeBatchWriter::writeHeader(CS_BridgeChannel& channel)
{
    writeInt(m_sequenceNumbers ? channel.nextOutboundSequence() : CS_BridgeWire::ChannelMarker);
    writeInt(channel.getId());
}

void CS_BridgeBatchWriter::append(CS_BridgeChannel& channel, unsigned char const* bytes, int length)
{
    // An empty message leaves no trace in the batch and uses up no sequence number.
    if (length == 0)
        return;
    ++m_messages;
    writeHeader(channel);
    writeInt(length);
    writeBytes(bytes, length);
}

// The batch must be empty on entry: append writes behind m_size, and bytes gathered earlier would
// stay in the regular buffer.
void CS_BridgeBatchWriter::sendOversized(CS_Component& sender, CS_Channel& channel, CS_BridgeChannel& writer,
                                         unsigned char const* bytes, int length)
{
    std::unique_ptr<unsigned char[]> own(new (std::nothrow) unsigned char[static_cast<size_t>(length) + CS_BridgeWire::MessageHeaderRoom]);
    if (!own)
        corvane::throwCode(corvane::msg::OutOfMemory, sender.getProgramMonitor());
    m_target = own.get();
    m_capacity = length + CS_BridgeWire::MessageHeaderRoom;
    try {
        append(writer, bytes, length);
        send(sender, channel, false);
    } catch (...) {
        // m_target must point back to m_buffer before own is freed on the way out.
        drop();
        m_target = m_buffer.get();
        m_capacity = BufferSize;
        throw;
    }
    m_target = m_buffer.get();
    m_capacity = BufferSize;
}

bool CS_BridgeBatchWriter::send(CS_Component& sender, CS_Channel& channel, bool final)
{
    bool partial = !final && m_peerAcceptsPartialBatches;
    // After a partial batch even an empty one is sent: 100 bytes sent partial, then a final send
    // with nothing gathered, give a batch of size 0 and 0 messages that flushes.
    if (m_size == 0 && (m_lastBatchFinal || !m_peerAcceptsPartialBatches))
        return false;
    try {
        channel.writeComponent(CS_RCPtr<CS_Component*>(&sender), CS_BridgeWire::RouteRequests);
        channel.writeInt(partial ? m_dataType + CS_BridgeWire::PartialBatch : m_dataType);
        channel.writeInt(m_size);
        channel.writeInt(m_messages);
        // A final batch leaves with its frame's end: on a connection channel, one send.
        if (!partial)
            channel.writeAndFlush(m_target, m_size);
        else if (m_size > 0)
            channel.write(m_target, m_size);
    } catch (...) {
        drop();
        throw;
    }
    m_lastBatchFinal = !partial;
    ++m_batchesSent;
    drop();
    return true;
}

void CS_BridgeBatchWriter::drop()
{
    m_size = 0;
    m_messages = 0;
}

// With a mark at 40 bytes and 2 messages, a batch grown to 65 and 3 goes back to 40 and 2. Once a
// batch was sent since the mark, the bytes are gone and the answer is false. Sequence numbers
// already used are not given back.
bool CS_BridgeBatchWriter::withdraw(Mark const& mark)
{
    if (mark.batchesSent != m_batchesSent || mark.size > m_size)
        return false;
    m_size = mark.size;
    m_messages = mark.messages;
    return true;
}
