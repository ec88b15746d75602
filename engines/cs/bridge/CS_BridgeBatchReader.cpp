/*
 * Takes a batch apart and hands each channel its bytes in wire order. Data type, payload size and
 * message count come straight from the connection channel; markers, ids, lengths and bodies then
 * come through the payload stream that read binds to that channel. Bodies gather in the staging
 * buffer and leave for the current channel when the channel changes, when the next body would not
 * fit, and at the batch's end. Progress remembers what was read, so read can be called again after
 * a blocked read, while other failures call for abandon. initialize must succeed before the first
 * read.
 */
#include "cs/bridge/CS_BridgeBatchReader.h"

#include <algorithm>

#include "Streams/DataInputStream.h"
#include "Streams/IOException.h"
#include "Streams/WireEncoding.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeInboundChannels.h"
#include "cs/bridge/CS_BridgeWire.h"
#include "cs/bridge/ChannelWrapperInputStream.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

// Clears the per-message fields only; messagesLeft and the batch's own flags stay, so the loop in
// read goes on with the next marker.
void CS_BridgeBatchReader::Progress::endMessage()
{
    marker = 0;
    bytesLeft = 0;
    markerRead = channelHandled = lengthRead = bytesChecked = dropping = largeMessage = false;
}

CS_BridgeBatchReader::CS_BridgeBatchReader(CS_BridgeInboundChannels& channels) : m_channels(channels) {}

// Rethrows the exception being handled to examine its type; with none being handled, the bare
// throw would call std::terminate.
bool CS_BridgeBatchReader::caughtWouldBlock()
{
    try {
        throw;
    } catch (corvane::Exception& e) {
        return e.getMessageCode() == corvane::msg::WouldBlock;
    } catch (...) {
        return false;
    }
}

// Defined here because the stream types held by unique_ptr are complete here and only
// forward-declared in the header.
CS_BridgeBatchReader::~CS_BridgeBatchReader() = default;

bool CS_BridgeBatchReader::initialize(wchar_t const*& failure)
{
    m_payload.reset(new (std::nothrow) ChannelWrapperInputStream());
    // The message stream keeps reading through m_payload's raw pointer; being declared after it in
    // the class, it is also destroyed before it.
    if (m_payload)
        m_messages.reset(new (std::nothrow) DataInputStream(m_payload.get()));
    m_staging.reset(new (std::nothrow) unsigned char[CS_BridgeWire::StagingSize]);
    failure = !m_payload    ? L"Failed to create channel input stream"
              : !m_messages ? L"Failed to create data input stream"
              : !m_staging  ? L"Failed to create staging buffer"
                            : nullptr;
    return failure == nullptr;
}

bool CS_BridgeBatchReader::isReady() const
{
    return m_payload && m_messages && m_staging;
}

void CS_BridgeBatchReader::note(unsigned int flags, int situation)
{
    m_channels.inboundMonitor()->recordSituation(flags, FrameworkModule, situation, nullptr);
    m_notes = true;
}

void CS_BridgeBatchReader::abandon(CS_Channel* channel)
{
    // Saved before the reset below: only once the size was read does the payload stream know how
    // many bytes of this batch remain.
    bool payloadBound = m_in.payloadSizeRead;
    m_in = Progress();
    m_channel.reset();
    m_stagedCount = 0;
    m_notes = false;
    // The rest of the batch belongs to this request: passing over it keeps the connection
    // reading at the next request the peer sent.
    if (payloadBound && channel != nullptr && m_payload)
        discardRestOfPayload(*channel);
    if (m_payload)
        m_payload->reset(nullptr, 0);
}

void CS_BridgeBatchReader::read(CS_Channel& channel, int dataType)
{
    // A resumed batch skips this and ignores the dataType argument. A fresh one drops m_channel
    // although m_lastChannelId stays, so a batch that begins with the same id looks its channel up
    // again in readMessageBytes.
    if (!m_in.started()) {
        m_channel.reset();
        m_stagedCount = 0;
        m_notes = false;
        m_in = Progress();
        m_in.dataType = dataType;
    }
    if (!m_in.dataTypeRead) {
        if (m_in.dataType == 0)
            m_in.dataType = channel.readInt();
        m_in.dataTypeRead = true;
    }
    if (!m_in.payloadSizeRead) {
        int size = channel.readInt();
        // From here, what is read through m_payload counts against size; the message count that
        // follows is read from the channel itself and is not part of it.
        m_payload->reset(&channel, size);
        m_in.payloadSizeRead = true;
    }
    if (!m_in.messageCountRead) {
        m_in.messagesLeft = channel.readInt();
        m_in.messageCountRead = true;
    }
    while (m_in.messagesLeft != 0) {
        if (!m_in.markerRead) {
            m_in.marker = readMessageInt();
            m_in.markerRead = true;
        }
        // A positive marker is a sequence number. One that is neither positive nor ChannelMarker
        // brings no id and no length, so that message is the marker alone.
        bool namesChannel = m_in.marker == CS_BridgeWire::ChannelMarker || m_in.marker > 0;
        if (!m_in.channelHandled) {
            if (namesChannel)
                switchChannel(readMessageInt());
            m_in.channelHandled = true;
        }
        if (!m_in.lengthRead) {
            if (namesChannel) {
                int length = readMessageInt();
                if (length < 0)
                    corvane::throwCode(corvane::msg::BadInput, m_channels.inboundMonitor());
                // Tested before a byte of the body is taken, so that a message cannot run past its
                // batch into the peer's next request.
                if (length > m_payload->available())
                    throw IOException("End of file");
                // Keeps a message that fits the buffer in one piece: with StagingSize - 5 bytes
                // gathered and a length of 10, the gathered bytes leave first and the message
                // starts at the buffer's beginning.
                if (m_stagedCount > 0 && m_stagedCount + length > CS_BridgeWire::StagingSize)
                    deliverStaged();
                m_in.bytesLeft = length;
                m_in.largeMessage = length > CS_BridgeWire::StagingSize;
            }
            m_in.lengthRead = true;
        }
        if (m_in.bytesLeft != 0)
            readMessageBytes(channel);
        m_in.endMessage();
        --m_in.messagesLeft;
    }
    // Must come before the leftover payload is passed over, which overwrites the staging buffer.
    deliverStaged();
    if (m_payload->available() > 0) {
        note(corvane::RecordError, corvane::msg::PayloadLeftOver);
        discardRestOfPayload(channel);
    }
    // The reader's state is cleared before the report is made, so it is ready for the next batch
    // whatever the report does.
    bool notes = m_notes;
    m_in = Progress();
    m_payload->reset(nullptr, 0);
    m_notes = false;
    if (notes) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = m_channels.inboundMonitor();
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_BridgeWire::onRouteRequests ()");
        monitor->respondToSituation(true);
    }
}

// The message stream's readInt, with the bytes taken from the payload stream straight rather
// than through the message stream's virtual reads: three ints a message. An int that the
// connection channel's buffer holds whole within the payload is decoded there; otherwise a byte
// a call. A failure is passed on as the message stream passes it, as a stream exception with the
// same text.
int CS_BridgeBatchReader::readMessageInt()
{
    int value = 0;
    if (m_payload->readBufferedInt(value))
        return value;
    try {
        return wire::decodeInt([this] { return m_payload->read(); });
    } catch (::Exception const& e) {
        throw ::Exception(e.getMessage());
    }
}

// The next channel takes its bytes at once: the previous channel's reader is not waited for.
void CS_BridgeBatchReader::switchChannel(int id)
{
    if (id == m_lastChannelId)
        return;
    // The staged bytes belong to the channel m_channel still names, so they leave before it is
    // replaced.
    deliverStaged();
    bool refused = false;
    m_channel = m_channels.channelOpenedByPeer(id, refused);
    if (refused)
        note(corvane::RecordError, corvane::msg::NoChannelMade);
    // Remembered after a refusal too: a directly following message for this id does not ask for
    // the channel to be made again, and its bytes are dropped if channelForPeer finds none.
    m_lastChannelId = id;
}

void CS_BridgeBatchReader::readMessageBytes(CS_Channel& channel)
{
    // Done once a message, however often reading its body is resumed; a second pass would compare
    // the marker with itself and warn.
    if (!m_in.bytesChecked) {
        if (!m_channel)
            m_channel = m_channels.channelForPeer(m_lastChannelId);
        if (!m_channel) {
            note(corvane::TraceDetail, corvane::msg::NoSuchChannel);
            m_in.dropping = true;
        } else if (m_in.marker > 0) {
            int previous = m_channel->exchangeInboundSequence(m_in.marker);
            // After sequence number 7, a marker of 7 or 5 is reported at once and 9 is not; the
            // bytes are delivered either way.
            if (m_in.marker <= previous) {
                CS_RCPtr<CS_ProgramMonitor*> monitor = m_channels.inboundMonitor();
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
            // Bytes without a channel are still read, so that the next marker is found where it
            // starts.
            m_in.bytesLeft -= readPayloadPiece(channel, m_staging.get(), std::min(m_in.bytesLeft, CS_BridgeWire::StagingSize));
            continue;
        }
        int room = CS_BridgeWire::StagingSize - m_stagedCount;
        if (room == 0) {
            deliverStaged();
            continue;
        }
        int count = readPayloadPiece(channel, m_staging.get() + m_stagedCount, std::min(m_in.bytesLeft, room));
        m_stagedCount += count;
        m_in.bytesLeft -= count;
        // A message of StagingSize + 10 bytes leaves as StagingSize and then 10. Smaller messages
        // stay staged, so that several in a row for one channel share one enqueue.
        if (m_in.largeMessage && (m_stagedCount == CS_BridgeWire::StagingSize || m_in.bytesLeft == 0))
            deliverStaged();
    }
}

// Reads at most what the channel holds already (one byte when it holds none, which refills
// it), so that a read that would block never loses bytes taken before it.
int CS_BridgeBatchReader::readPayloadPiece(CS_Channel& channel, unsigned char* target, int want)
{
    int held = channel.bufferedInputBytes();
    int count = held > 0 ? std::min(want, held) : 1;
    return m_messages->read(target, 0, count);
}

void CS_BridgeBatchReader::deliverStaged()
{
    int count = m_stagedCount;
    // Cleared before the enqueue, so that a failure there cannot lead to the same bytes being
    // delivered twice.
    m_stagedCount = 0;
    if (count > 0 && m_channel)
        m_channel->enqueue(count, m_staging.get(), true);
}

// Uses the staging buffer as scratch space, so nothing in it may still await delivery. A failure
// is recorded and ends the loop instead of reaching the caller.
void CS_BridgeBatchReader::discardRestOfPayload(CS_Channel& channel)
{
    try {
        for (int left = m_payload->available(); left > 0; left = m_payload->available())
            readPayloadPiece(channel, m_staging.get(), std::min(left, CS_BridgeWire::StagingSize));
    } catch (...) {
        corvane::recordCaughtOnce(m_channels.inboundMonitor());
    }
}
