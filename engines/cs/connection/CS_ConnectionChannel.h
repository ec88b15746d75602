#pragma once
// The channel that carries every request of one connection over the stream stack of its
// protocol handler: packet framing of the 4096-byte buffers, the connection form of the request
// header, the read loop of the reading thread, the read and write locks, and the hand-over of
// replies to the threads that wait for them.

#include <atomic>
#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Channel.h"
#include "cs/connection/CS_FrameWriter.h"

class CS_Connection;
class CS_Mutex;
class CS_ReplyQueue;
class OutputStream;
class TimedMutex;

class CS_ConnectionChannel : public CS_Channel {
public:
    // Output packet types: unframed, framed with the frame going on, framed with the next packet
    // ending the frame. Inbound, ErrorState marks a failed header read.
    enum PacketType { Unframed = 0, FrameContinues = 1, FrameEnds = 2, ErrorState = 3 };
    static constexpr int HeaderSize = CS_FrameWriter::HeaderSize;
    static constexpr int MaxPathLength = 10;
    // Framed input is taken from the stream in reads of this size: a 64 KB reply in its packets
    // and their headers arrives in one read when the stream has it.
    static constexpr int ReadAheadSize = 131072;

    CS_ConnectionChannel();
    ~CS_ConnectionChannel() override;

    // Binds the owner (the connection) and the two streams (not owned) and makes the locks and
    // the reply queue. False after recording on failure; the last argument is not used.
    bool initialize(CS_RCPtr<CS_Component*> const& owner, InputStream* input, OutputStream* output, void* unused);
    using CS_Channel::initialize;
    // Also forgets the output stream, once a writer on another thread is done with it (see
    // forgetOutputStream); writes after it fail with a stream failure.
    bool release() override;

    // Framing: switched on once, after the handshake, when the options ask for it. The reading
    // thread asks while the writer changes the output packet type, so the switch has a flag of
    // its own.
    bool isFramed() const { return m_framed.load(); }
    void startFraming();

    // Write side (the holder of the write lock). flushOutputBuffer makes the buffer one packet,
    // which a framed channel holds back until the next packet or the frame's end goes with it;
    // a large block leaves in its packets with what was held, in one gathered write; flush ends
    // the frame, sends every held byte and pushes the stream stack; writeAndFlush sends a large
    // block with the frame's end in one gathered write. Stream failures are CS_Exception.
    void flush() override;
    void flushOutputBuffer() override;
    void writeLargeByteArray(unsigned char const* data, int n) override;
    void writeAndFlush(unsigned char const* data, int n) override;

    // Read side (the holder of the read lock). fill reads the next packet's header when the
    // current one is used up and then as much of its payload as fits; a framed channel reads the
    // stream in blocks of the buffer's size and keeps what lies past the packet for later.
    // Large reads always pass through the buffer, so readLargeByteArray reads nothing.
    void fill(int requested) override;
    int available() override;
    int readLargeByteArray(unsigned char* buffer, int offset, int n) override;
    // The skips count the skipped bytes as read; BadInput in the error state.
    int skipInput(int n);
    int skipCurrentInputPacket();
    int skipCurrentInputFrame();

    // Request header in the connection form: request id, count of ids, the ids from the
    // connection's child down to the target.
    void writeComponent(CS_RCPtr<CS_Component*> const& target, int requestId) override;
    // Throws CS_Exception on failure.
    CS_RCPtr<CS_Component*> readComponent(int* requestId) override;

    // One pass of the read loop of the connection's reading thread: the requests in hand, at
    // least one. Throws CS_Exception when the connection must end; a protocol error inside a
    // frame is recovered from.
    void processData();

    // The locks: recursive, timed (0xFFFFFFFF without limit). A stop gives up every hold of the
    // calling thread; false when it held the lock more than 100 times (or, for reading, when
    // there is no read lock).
    bool startWriting(unsigned int ms) override;
    bool stopWriting() override;
    bool startReading(unsigned int ms) override;
    bool stopReading() override;

    // Sends the request and waits for its reply: through the reply queue while another thread
    // reads the connection, otherwise by reading the connection itself. True when the reply has
    // arrived; CS_Exception on failure.
    bool waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms) override;
    // For a request the component has written itself; false after recording on failure.
    bool waitForReply(CS_Component* component, unsigned int ms) override;
    // Hands a reply read on the connection to the thread that waits for it.
    void postReply(CS_InRequest& reply) override;
    // Whether the thread that reads the connection itself has been handed its reply.
    bool receivedReply();

    // Wakes every thread that waits for a reply through the queue; each of them fails. Used when
    // the connection ends, so that no requester waits on a connection that can answer no more.
    void cancelWaiters();

    // Inbound packet state, for diagnostics and tests.
    int getInputPacketType() const { return m_inputPacketType; }
    int getPacketLength() const { return m_packetLength; }
    int getPacketPosition() const { return m_packetPosition; }

private:
    // One attempt at the next inbound header; true when a packet with bytes (or, not blocking,
    // an empty one) is current. Failures are recorded and answered, not thrown.
    bool readPacketHeader(bool blocking);
    void readHeaderBytes(unsigned char* bytes, int count);
    // The input bytes in hand, and whether they begin another request; neither asks the stream.
    int heldInputBytes() const;
    bool requestInHand();
    // The read-ahead of framed input: one read of the buffer's size into an empty read-ahead
    // buffer (the stream's result), what it holds taken in order, and payload bytes of the
    // current packet from it, read first when it is empty. See the definitions.
    int readAhead();
    int takeAhead(unsigned char* bytes, int n);
    int readFramed(unsigned char* bytes, int n);
    int heldOrAvailable();
    // The output buffer's bytes and a block (n may be 0) through the framing writer; see the
    // definition.
    void sendPending(unsigned char const* block, int n, bool endsFrame);
    void payloadTaken();
    // The output stream, or IOException "No output stream" once released.
    OutputStream& outputStream() const;
    void forgetOutputStream();
    CS_RCPtr<CS_Connection*> connection() const;
    // stopReading for a caller that holds the connection (null when none); needs the read lock.
    bool finishReading(CS_Connection* owner);
    // The read-loop body for one request, and the recovery or end after a failure.
    void dispatchNextRequest(CS_RCPtr<CS_Component*>& target, int& requestId);
    void endFailedPass();
    bool readSelf(CS_OutRequest& request, CS_InRequest& reply);
    bool isReadingThread() const;
    static bool unlockAll(TimedMutex& mutex);

    // Framed input read past the current packet's payload, in wire order; the reader's. Made at
    // the first read ahead, so that a channel that never reads framed input does without it.
    std::unique_ptr<unsigned char[]> m_ahead;
    int m_aheadStart = 0;
    int m_aheadEnd = 0;
    int m_packetLength = 0;
    int m_packetPosition = 0;
    int m_inputPacketType = Unframed;
    CS_FrameWriter m_frames;  // the writer's (the holder of the write lock)
    std::atomic<bool> m_framed{false};
    std::atomic<OutputStream*> m_outputStream{nullptr};  // not owned
    std::unique_ptr<TimedMutex> m_readLock;
    std::unique_ptr<CS_Mutex> m_writeLock;
    std::unique_ptr<CS_ReplyQueue> m_replyQueue;
    CS_InRequest* m_replyWaiter = nullptr;     // the innermost thread reading the connection itself
    CS_RCPtr<CS_Component*> m_lastComponent;  // target of the last header with a path
    std::atomic<int> m_lastRequestId{-1};  // written by the reader and by teardown
    CS_RCPtr<CS_Component*> m_pendingComponent;  // a request interrupted by a would-block failure
    int m_pendingRequestId = 0;
    std::atomic<CS_Connection*> m_ownerConnection{nullptr};  // the owner at initialisation, when a connection
};
