// The outbound half of the bridge: the outbound lock and the batches it guards.

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "cs/CS_Bridge.h"
#include "cs/CS_Exception.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_MessageCodes.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/ChannelWrapperInputStream.h"

using corvane::FrameworkModule;

// ---- the outbound lock ----

bool CS_Bridge::lockOutboundResources(int)
{
    try {
        if (isOutboundOwner())
            return !m_outboundChannel.isNull();
        CS_RCPtr<CS_Channel*> channel = CS_Component::getChannel(true);
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        if (!channel->startWriting(OutboundLockWait))
            corvane::throwRecorded(channel->getProgramMonitor());
        m_outboundChannel = channel;
        m_outboundOwner = std::this_thread::get_id();
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::lockOutboundResources ()");
        return false;
    }
}

bool CS_Bridge::unlockOutboundResources()
{
    wchar_t const* const trace = L"Stack Trace: CS_Bridge::unlockOutboundResources ()";
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
    if (!channel) {
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::MissingArgument, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
        return false;
    }
    if (!isOutboundOwner()) {
        monitor->respondToSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::NotTheOutboundOwner,
                                    nullptr);
        return false;
    }
    bool ok = true;
    if (m_batchWritten)
        ok = flushBuffer(true);
    m_batchWritten = false;
    m_outboundOwner = std::thread::id();
    channel->stopWriting();
    if (!ok)
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
    return ok;
}

// ---- batches ----

bool CS_Bridge::initializeBufferingStreams()
{
    struct Part {
        bool made;
        wchar_t const* failure;
    };
    m_batchArray.reset(new (std::nothrow) unsigned char[BatchPayloadLimit + MessageHeaderRoom]);
    if (m_batchArray)
        m_batchBuffer.reset(new (std::nothrow) ByteArrayOutputStream(m_batchArray.get(), BatchPayloadLimit + MessageHeaderRoom));
    if (m_batchBuffer)
        m_batchStream.reset(new (std::nothrow) DataOutputStream(m_batchBuffer.get()));
    m_payload.reset(new (std::nothrow) ChannelWrapperInputStream());
    if (m_payload)
        m_messages.reset(new (std::nothrow) DataInputStream(m_payload.get()));
    Part const parts[] = {
        {m_batchBuffer != nullptr, L"Failed to create batching output stream"},
        {m_batchStream != nullptr, L"Failed to create data output stream"},
        {m_payload != nullptr, L"Failed to create channel input stream"},
        {m_messages != nullptr, L"Failed to create data input stream"},
    };
    for (Part const& part : parts) {
        if (part.made)
            continue;
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, part.failure);
        monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::OutOfMemory, nullptr);
        m_messages.reset();
        m_payload.reset();
        m_batchStream.reset();
        m_batchBuffer.reset();
        m_batchArray.reset();
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::initializeBufferingStreams");
        return false;
    }
    return true;
}

void CS_Bridge::writeHeader(CS_BridgeChannel* channel)
{
    m_batchStream->writeInt(m_sequenceNumbers ? channel->nextOutboundSequence() : ChannelMarker);
    m_batchStream->writeInt(channel->getId());
}

void CS_Bridge::appendMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length)
{
    if (length == 0)
        return;
    ++m_messageCount;
    writeHeader(channel);
    m_batchStream->writeInt(length);
    m_batchStream->write(bytes, length);
}

// A message larger than a whole batch goes out as a batch of its own from an array of its size.
bool CS_Bridge::sendOversizedMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordWarning, FrameworkModule, L"CS_Bridge::enqueue () - Obsolete condition encountered.");
    monitor->respondToSituation(true);
    std::unique_ptr<unsigned char[]> oversized(new (std::nothrow) unsigned char[static_cast<size_t>(length) + MessageHeaderRoom]);
    if (!oversized)
        corvane::throwCode(corvane::msg::OutOfMemory, monitor);
    m_batchBuffer->setByteArray(oversized.get(), length + MessageHeaderRoom);
    bool sent = false;
    try {
        appendMessage(channel, bytes, length);
        sent = flushBuffer(false);
    } catch (...) {
        m_batchBuffer->reset();
        m_batchBuffer->setByteArray(m_batchArray.get(), BatchPayloadLimit + MessageHeaderRoom);
        throw;
    }
    m_batchBuffer->reset();
    m_batchBuffer->setByteArray(m_batchArray.get(), BatchPayloadLimit + MessageHeaderRoom);
    return sent;
}

bool CS_Bridge::enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush)
{
    try {
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (!m_batchBuffer || !m_batchStream) {
            getProgramMonitor()->respondToSituation(0xC, FrameworkModule, corvane::msg::MissingArgument, nullptr);
            return false;
        }
        CS_BridgeChannel* writer = dynamic_cast<CS_BridgeChannel*>(channel);
        if (writer == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (m_batchBuffer->size() == 0 && length == 0)
            return flush ? flushBuffer(true) : true;
        if (!m_outboundChannel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        if (m_batchBuffer->size() + length > BatchPayloadLimit) {
            if (!flushBuffer(false))
                return false;
            if (length > BatchPayloadLimit)
                return sendOversizedMessage(writer, bytes, length);
        }
        appendMessage(writer, bytes, length);
        if (flush)
            return flushBuffer(true);
        m_batchStream->flush();
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::enqueue ()");
        return false;
    }
}

bool CS_Bridge::flushBuffer(bool final)
{
    try {
        if (!m_batchBuffer || !m_batchStream)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        m_batchStream->flush();
        int size = m_batchBuffer->size();
        bool partial = !final && m_peerAcceptsPartialBatches;
        if (size == 0 && (m_lastBatchFinal || !m_peerAcceptsPartialBatches))
            return true;
        CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        channel->writeComponent(CS_RCPtr<CS_Component*>(this), RouteRequests);
        channel->writeInt(partial ? m_batchDataType + PartialBatch : m_batchDataType);
        channel->writeInt(size);
        channel->writeInt(m_messageCount);
        if (size > 0)
            channel->write(m_batchBuffer->getByteArray(nullptr), size);
        if (partial) {
            m_lastBatchFinal = false;
        } else {
            channel->flush();
            m_lastBatchFinal = true;
        }
        m_batchBuffer->reset();
        m_messageCount = 0;
        m_batchWritten = true;
        return true;
    } catch (...) {
        if (m_batchBuffer)
            m_batchBuffer->reset();
        m_messageCount = 0;
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::flushBuffer()")
            ->respondToSituation(true);
        return false;
    }
}
