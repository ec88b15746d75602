#pragma once
// The inbound half of a bridge's batches: request 1 from the peer split into its messages, the
// bytes of each channel gathered in a staging buffer and delivered into that channel's ring in
// wire order. The parse is resumable: a read that would block keeps every field read so far,
// and the next call goes on with the first field not yet read. Used only by the thread that
// reads the bridge's connection.

#include <atomic>
#include <memory>

#include "cs/CS_RCPtr.h"

class CS_BridgeChannel;
class CS_BridgeInboundChannels;
class CS_Channel;
class ChannelWrapperInputStream;
class DataInputStream;

class CS_BridgeBatchReader {
public:
    // The channels come from channels, which outlives the reader.
    explicit CS_BridgeBatchReader(CS_BridgeInboundChannels& channels);
    ~CS_BridgeBatchReader();
    CS_BridgeBatchReader(CS_BridgeBatchReader const&) = delete;
    CS_BridgeBatchReader& operator=(CS_BridgeBatchReader const&) = delete;

    // Inside a catch block: whether the failure is a read that would block, the one failure
    // that read passes on for the caller to resume later.
    static bool caughtWouldBlock();

    // The payload and message streams and the staging buffer; false when they cannot be had,
    // naming in failure what was missing.
    bool initialize(wchar_t const*& failure);
    bool isReady() const;

    // Reads one batch from channel (dataType 0: its data type comes first) and delivers its
    // messages. Channel ids that are not live and leftover payload are noted and reported at the
    // batch's end. What the reads throw passes on; after anything but a read that would block,
    // abandon must be called.
    void read(CS_Channel& channel, int dataType);
    // Forgets the batch and passes over what is left of its payload on channel.
    void abandon(CS_Channel* channel);
    bool inProgress() const { return m_in.started(); }
    // The next message that names a channel looks that channel up afresh.
    void forgetLastChannel() { m_lastChannelId = 0; }

private:
    struct Progress {
        int dataType = 0;
        int messagesLeft = 0;
        int marker = 0;
        int bytesLeft = 0;
        bool dataTypeRead = false;
        bool payloadSizeRead = false;
        bool messageCountRead = false;
        bool markerRead = false;
        bool channelHandled = false;
        bool lengthRead = false;
        bool bytesChecked = false;  // channel looked up and sequence tested for this message
        bool dropping = false;      // this message's bytes have no channel
        bool largeMessage = false;  // this message is delivered piece by piece

        bool started() const { return dataTypeRead || payloadSizeRead || messageCountRead; }
        void endMessage();
    };

    // A situation that does not end the batch; it is reported when the batch ends.
    void note(unsigned int flags, int situation);
    int readMessageInt();
    void switchChannel(int id);
    void readMessageBytes(CS_Channel& channel);
    int readPayloadPiece(CS_Channel& channel, unsigned char* target, int want);
    void deliverStaged();
    void discardRestOfPayload(CS_Channel& channel);

    CS_BridgeInboundChannels& m_channels;
    std::unique_ptr<ChannelWrapperInputStream> m_payload;
    std::unique_ptr<DataInputStream> m_messages;
    std::unique_ptr<unsigned char[]> m_staging;
    int m_stagedCount = 0;
    CS_RCPtr<CS_BridgeChannel*> m_channel;  // the channel the current message belongs to
    std::atomic<int> m_lastChannelId{0};    // outlives a batch
    Progress m_in;
    bool m_notes = false;
};
