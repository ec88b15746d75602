// The inbound half of the bridge: splitting the peer's batches into the channels' rings.

#include <algorithm>

#include "Streams/DataInputStream.h"
#include "Streams/IOException.h"
#include "cs/CS_Bridge.h"
#include "cs/CS_Exception.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_InRequest.h"
#include "cs/CS_MessageCodes.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/ChannelWrapperInputStream.h"

using corvane::FrameworkModule;

namespace {

// Limits the checks in syncChannels, which do not pause between them, so a slow reader delays the
// connection only briefly.
constexpr int SyncPolls = 101;

}  // namespace

// Clears only what belongs to one message. The data type, payload size and message count stay, so
// readBatch can go on to the next message of the batch.
void CS_Bridge::Inbound::endMessage()
{
    marker = 0;
    bytesLeft = 0;
    markerRead = channelHandled = lengthRead = bytesChecked = dropping = largeMessage = false;
}

// Rethrows the exception being handled to look at its type, so it may be called only from within a
// catch block; a bare throw with nothing in flight ends the process.
bool CS_Bridge::caughtWouldBlock()
{
    try {
        throw;
    } catch (corvane::Exception& e) {
        return e.getMessageCode() == corvane::msg::WouldBlock;
    } catch (...) {
        return false;
    }
}

// Also needs an exception in flight. The monitor it returns is the one the caller goes on to add
// its trace to and respond on.
CS_RCPtr<CS_ProgramMonitor*> CS_Bridge::recordCaught(CS_RCPtr<CS_ProgramMonitor*> const& monitor)
{
    try {
        throw;
    } catch (CS_Exception&) {
        return corvane::recordCaughtFailure(monitor);
    } catch (corvane::Exception&) {
        // Its situation is on the monitor already.
        return monitor;
    } catch (...) {
        return corvane::recordCaughtFailure(monitor);
    }
}

// Only records and sets the flag; readBatch responds once at the end of the batch, however many
// messages had something to note.
void CS_Bridge::noteInbound(unsigned int flags, int situation)
{
    getProgramMonitor()->recordSituation(flags, FrameworkModule, situation, nullptr);
    m_batchNotes = true;
}

// A would-block exception leaves with the progress kept in m_in, so that the next call resumes the
// same batch. Any other failure is recorded and the batch abandoned; messages already handed to
// their channels stay delivered.
void CS_Bridge::onRouteRequests(CS_InRequest& request, int dataType)
{
    CS_Channel* channel = request.channel();
    try {
        if (channel == nullptr || !m_payload || !m_messages || !m_staging)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        readBatch(*channel, dataType);
    } catch (...) {
        if (caughtWouldBlock())
            throw;
        CS_RCPtr<CS_ProgramMonitor*> monitor = recordCaught(getProgramMonitor());
        // Must be taken before m_in is reset: only once the size has been read is m_payload bound
        // to this batch, with a rest to pass over.
        bool payloadBound = m_in.payloadSizeRead;
        m_in = Inbound();
        m_inboundChannel.reset();
        m_stagedCount = 0;
        // The rest of the batch belongs to this request: passing over it keeps the connection
        // reading at the next request the peer sent.
        if (payloadBound && channel != nullptr)
            discardRestOfPayload(*channel);
        if (m_payload)
            m_payload->reset(nullptr, 0);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::onRouteRequests ()");
        monitor->respondToSituation(true);
    }
}

// Every step sets its flag in m_in once its value has been read, so a call after a would-block
// exception skips the finished steps and continues where the last one stopped.
void CS_Bridge::readBatch(CS_Channel& channel, int dataType)
{
    if (!m_in.started()) {
        m_inboundChannel.reset();
        m_stagedCount = 0;
        m_batchNotes = false;
        m_in = Inbound();
        m_in.dataType = dataType;
    }
    if (!m_in.dataTypeRead) {
        if (m_in.dataType == 0)
            m_in.dataType = channel.readInt();
        m_in.dataTypeRead = true;
    }
    if (!m_in.payloadSizeRead) {
        int size = channel.readInt();
        m_payload->reset(&channel, size);
        m_in.payloadSizeRead = true;
    }
    if (!m_in.messageCountRead) {
        m_in.messagesLeft = channel.readInt();
        m_in.messageCountRead = true;
    }
    while (m_in.messagesLeft != 0) {
        if (!m_in.markerRead) {
            m_in.marker = m_messages->readInt();
            m_in.markerRead = true;
        }
        // These markers are followed by a channel id and a length. Any other marker has neither,
        // so its message carries no bytes and is merely counted off.
        bool namesChannel = m_in.marker == ChannelMarker || m_in.marker > 0;
        if (!m_in.channelHandled) {
            if (namesChannel)
                switchInboundChannel(m_messages->readInt());
            m_in.channelHandled = true;
        }
        if (!m_in.lengthRead) {
            if (namesChannel) {
                int length = m_messages->readInt();
                if (length < 0)
                    corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
                if (length > m_payload->available())
                    throw IOException("End of file");
                // Small messages for one channel gather in the staging buffer and go out together.
                // Delivering first when the next one does not fit keeps a small message from being
                // split over two deliveries.
                if (m_stagedCount > 0 && m_stagedCount + length > StagingSize)
                    deliverStaged();
                m_in.bytesLeft = length;
                m_in.largeMessage = length > StagingSize;
            }
            m_in.lengthRead = true;
        }
        // An empty message skips the channel lookup and the sequence check too.
        if (m_in.bytesLeft != 0)
            readMessageBytes(channel);
        m_in.endMessage();
        --m_in.messagesLeft;
    }
    deliverStaged();
    if (m_payload->available() > 0) {
        noteInbound(corvane::RecordError, corvane::msg::PayloadLeftOver);
        discardRestOfPayload(channel);
    }
    // Saved because the state is cleared before the monitor responds.
    bool notes = m_batchNotes;
    m_in = Inbound();
    m_payload->reset(nullptr, 0);
    m_batchNotes = false;
    if (notes) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::onRouteRequests ()");
        monitor->respondToSituation(true);
    }
}

void CS_Bridge::switchInboundChannel(int id)
{
    if (id == m_lastInboundChannelId)
        return;
    // The staged bytes belong to the old channel, so they must go out before m_inboundChannel
    // changes.
    deliverStaged();
    CS_RCPtr<CS_BridgeChannel*> previous = m_inboundChannel;
    CS_RCPtr<CS_BridgeChannel*> next;
    // Channel ids are above 0 on both sides; any other value names no channel, and its bytes
    // are passed over like those of a channel that is gone.
    if (id > 0) {
        ChannelMap::Iter lock(m_liveChannels.get());
        if (!m_liveChannels->lookup(id, &next) || !next) {
            try {
                next = createChannel(id, m_peerChannelListenerId);
            } catch (CS_Exception&) {
                // createChannel has recorded why.
            }
            if (!next)
                noteInbound(corvane::RecordError, corvane::msg::NoChannelMade);
        }
        // A loopback channel carries its router's own hand-over; the peer cannot write into it.
        if (next && next->isLoopback())
            next.reset();
    }
    m_inboundChannel = next;
    // Kept even when no channel came of it, so further messages with the same id do not attempt
    // creation again; readMessageBytes only looks the id up and drops their bytes if there is
    // still none.
    m_lastInboundChannelId = id;
    if (previous && next)
        syncChannels(previous, next);
}

void CS_Bridge::syncChannels(CS_BridgeChannel* previous, CS_BridgeChannel* next)
{
    if (previous == nullptr || next == nullptr)
        return;
    // Gives the previous channel's reader a moment to take what it was sent, without waiting.
    int polls = 0;
    while (polls < SyncPolls && previous->unreadRingBytes() > 0)
        ++polls;
}

void CS_Bridge::readMessageBytes(CS_Channel& channel)
{
    // Done once per message: a resumed message that exchanged its sequence number again would find
    // its own number as the previous one and raise a false warning.
    if (!m_in.bytesChecked) {
        // Empty also when a batch begins with the channel the last batch ended on: the batch start
        // cleared the reference, but switchInboundChannel returned early because the id had not
        // changed.
        if (!m_inboundChannel) {
            m_inboundChannel = lookupChannel(m_lastInboundChannelId);
            if (m_inboundChannel && m_inboundChannel->isLoopback())
                m_inboundChannel.reset();
        }
        if (!m_inboundChannel) {
            noteInbound(corvane::TraceDetail, corvane::msg::NoSuchChannel);
            m_in.dropping = true;
        } else if (m_in.marker > 0) {
            int previous = m_inboundChannel->exchangeInboundSequence(m_in.marker);
            // After 7, a marker of 7 or 5 gives the warning and 8 does not. The message is
            // delivered either way.
            if (m_in.marker <= previous) {
                CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
                monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                                         L"WARNING: Request sequence error. The sequence number of this request is %d. "
                                         L"The sequence number of the last request was %d.",
                                         m_in.marker, previous);
                monitor->respondToSituation(true);
            }
        }
        m_in.bytesChecked = true;
    }
    while (m_in.bytesLeft > 0) {
        if (m_in.dropping) {
            // The staging buffer serves as scratch space here. Nothing staged is overwritten,
            // because bytes are staged only while there is a channel to take them.
            m_in.bytesLeft -= readPayloadPiece(channel, m_staging.get(), std::min(m_in.bytesLeft, StagingSize));
            continue;
        }
        int room = StagingSize - m_stagedCount;
        if (room == 0) {
            deliverStaged();
            continue;
        }
        int count = readPayloadPiece(channel, m_staging.get() + m_stagedCount, std::min(m_in.bytesLeft, room));
        m_stagedCount += count;
        m_in.bytesLeft -= count;
        // A message larger than the buffer goes out in full buffers, and its tail at once instead
        // of waiting to be joined by the next message.
        if (m_in.largeMessage && (m_stagedCount == StagingSize || m_in.bytesLeft == 0))
            deliverStaged();
    }
}

// Reads at most what the channel holds already (one byte when it holds none, which refills
// it), so that a read that would block never loses bytes taken before it.
int CS_Bridge::readPayloadPiece(CS_Channel& channel, unsigned char* target, int want)
{
    int held = channel.bufferedInputBytes();
    // With 300 bytes held and 1000 wanted this reads 300; the callers loop for the rest.
    int count = held > 0 ? std::min(want, held) : 1;
    return m_messages->read(target, 0, count);
}

void CS_Bridge::deliverStaged()
{
    int count = m_stagedCount;
    // Zeroed before the hand-over, so an exception from enqueue cannot lead to the same bytes
    // being delivered twice. Without a channel they are dropped.
    m_stagedCount = 0;
    if (count > 0 && m_inboundChannel)
        m_inboundChannel->enqueue(count, m_staging.get(), true);
}

// Overwrites the staging buffer, so callers must have delivered or given up its contents first. A
// failure is recorded and goes no further.
void CS_Bridge::discardRestOfPayload(CS_Channel& channel)
{
    try {
        for (int left = m_payload->available(); left > 0; left = m_payload->available())
            readPayloadPiece(channel, m_staging.get(), std::min(left, StagingSize));
    } catch (...) {
        recordCaught(getProgramMonitor());
    }
}
