#pragma once
// The outbound half of a bridge's batches: the messages that the bridge's channels hand over
// are gathered, each behind a small header naming its channel, in one buffer that goes to the
// peer bridge as request 1; a buffer sent only because it is full is a partial batch when the
// peer accepts those. Used only by the thread that holds the bridge's outbound lock.

#include <atomic>
#include <memory>

class CS_BridgeChannel;
class CS_Channel;
class CS_Component;

class CS_BridgeBatchWriter {
public:
    // Where the batch stood; withdrawing to it takes back what was appended since, as long as
    // no batch has gone out meanwhile.
    struct Mark {
        int size = 0;
        int messages = 0;
        unsigned long batchesSent = 0;
    };

    CS_BridgeBatchWriter();
    CS_BridgeBatchWriter(CS_BridgeBatchWriter const&) = delete;
    CS_BridgeBatchWriter& operator=(CS_BridgeBatchWriter const&) = delete;

    // Allocates the buffer; false when it cannot be had.
    bool initialize();
    bool isReady() const { return m_buffer != nullptr; }

    // The data type of the next batch, and the peer's abilities.
    void setDataType(int dataType) { m_dataType = dataType; }
    int dataType() const { return m_dataType; }
    // How many batches have gone out so far.
    unsigned long batchesSent() const { return m_batchesSent; }
    void setPeerAcceptsPartialBatches(bool accepts) { m_peerAcceptsPartialBatches = accepts; }
    bool peerAcceptsPartialBatches() const { return m_peerAcceptsPartialBatches.load(); }
    void setSequenceNumbers(bool on) { m_sequenceNumbers = on; }

    int size() const { return m_size; }
    // Whether a message of length bytes still fits behind what the buffer holds.
    bool fits(int length) const;
    // The message's marker and channel id.
    void writeHeader(CS_BridgeChannel& channel);
    // One message: header, length, bytes. Nothing for length 0.
    void append(CS_BridgeChannel& channel, unsigned char const* bytes, int length);
    // A message larger than a whole batch, sent as a partial batch of its own from an array of
    // its size; the bridge's buffer is empty before and after.
    void sendOversized(CS_Component& sender, CS_Channel& channel, CS_BridgeChannel& writer, unsigned char const* bytes,
                       int length);
    // Sends the buffer as request 1 from sender on channel when there is something to send (an
    // empty final batch only closes a run of partial ones). The buffer is empty afterwards, also
    // when the send throws. True when a batch went out.
    bool send(CS_Component& sender, CS_Channel& channel, bool final);
    // Empties the buffer without sending it.
    void drop();

    Mark mark() const { return Mark{m_size, m_messages, m_batchesSent}; }
    // False, changing nothing, when a batch went out since the mark.
    bool withdraw(Mark const& mark);

private:
    void writeInt(int value);
    void writeBytes(unsigned char const* bytes, int length);

    std::unique_ptr<unsigned char[]> m_buffer;
    unsigned char* m_target = nullptr;  // the buffer, or an oversized message's own array
    int m_capacity = 0;
    int m_size = 0;
    int m_messages = 0;
    int m_dataType = 0;
    bool m_lastBatchFinal = true;
    // Set by the thread that learns the peer's versions.
    std::atomic<bool> m_peerAcceptsPartialBatches{false};
    std::atomic<bool> m_sequenceNumbers{false};
    unsigned long m_batchesSent = 0;
};
