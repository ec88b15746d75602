#pragma once
// A bridge's virtual channel: what a thread writes on it goes into the bridge's batches, and
// what the peer sends for it arrives in a 32 KB ring that the bridge's demultiplexer fills. It
// tells its listener of arriving bytes; while a thread waits for a reply on it, the channel is
// its own listener and that thread serves what arrives.

#include <atomic>
#include <memory>
#include <thread>

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/tagBUFFERINFO.h"
#include "cs/bridge/CS_BridgeBatchWriter.h"
#include "cs/bridge/CS_BridgeChannelInput.h"
#include "cs/bridge/CS_BridgeQueuedRequest.h"
#include "cs/bridge/CS_BridgeRingWaits.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelListener.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "jutl/TimedMutex.h"

class CS_Bridge;
class CS_BridgeOutbound;

class CS_BridgeChannel : public CS_Channel, public CS_ChannelListener {
public:
    // Lets go of the dispatcher that serves the channels without a listener of their own, once
    // the framework's shutdown has stopped it: its ended thread is given back to the system now
    // rather than at the next start (or never, in a process that ends without its destructors).
    static void releaseSharedDispatcher();

    static constexpr int RingSize = 32768;
    // The largest piece written into the ring, and told to the listener, at once.
    static constexpr int DeliveryPiece = 16384;
    using RingWaits = CS_BridgeRingWaits;

    CS_BridgeChannel();
    explicit CS_BridgeChannel(RingWaits waits);
    // Forgets its listener; the locks, signals and the ring go with the object.
    ~CS_BridgeChannel() override;

    using CS_Channel::initialize;
    // Binds the channel to the bridge (its owner) under id, with the ring as its input. Throws
    // CS_Exception after recording.
    virtual void initialize(CS_RCPtr<CS_Bridge*> const& bridge, int id);
    CS_RCPtr<CS_Bridge*> getBridge() const;

    // ---- writing ----

    // Gives the request the data type of its target and writes the header; a request of
    // another data type than the one being written is flushed first.
    void writeComponent(CS_RCPtr<CS_Component*> const& component, int requestId) override;
    void flushOutputBuffer() override;
    // The pending output, then the block in pieces of at most BufferSize bytes.
    void writeLargeByteArray(unsigned char const* data, int n) override;
    // Ends the request: the output goes to the bridge as a final write and the bridge's
    // outbound lock is given up. CS_Exception MissingObject without a bridge.
    void flush() override;
    // Hands bytes to the bridge under its outbound lock (taken at the first write of a request
    // and held until flush or onRelease); a loopback channel puts them into its own ring. A
    // request that finds the lock taken (or being taken) by another thread is staged instead
    // and, at its final write, sent by the holder in its batch; the final write returns once
    // that batch has gone out. True when the channel holds the outbound lock. Throws CS_Exception after recording
    // (for a staged request: the failure of the batch that carried it).
    bool writeToBridge(unsigned char const* bytes, int length, bool final, bool unused = false);
    int getDataType() const { return m_dataType; }
    // The outbound lock is taken at the first write that reaches the bridge: both are no-ops.
    bool startWriting(unsigned int ms) override;
    bool stopWriting() override;

    // ---- reading and listeners ----

    bool startReading(unsigned int ms) override;
    bool stopReading() override;
    // Delivery from the demultiplexer (or a loopback write): the bytes go into the ring in
    // pieces of at most DeliveryPiece, each told to the listener when notify is set; this blocks
    // while the ring is full, and on a connection's reading thread such a piece counts among the
    // connection's waits for local consumers (CS_LocalConsumerWaits). While a reply wait runs on
    // the channel, bytes that find no room in the ring go into the input's overflow instead, so
    // that a reply larger than the ring reaches its waiter without the delivery sleeping for room
    // (see CS_BridgeChannelInput). A closing channel drops them.
    void enqueue(int count, unsigned char const* bytes, bool notify);
    // Tells the listener of count new bytes; a channel without one is given the process-wide
    // shared dispatcher. False when nobody was told.
    bool notifyListener(int count);
    // Installs listener (null allowed) and returns the one it replaces; a new listener is told
    // of bytes already waiting, and null cancels a pending reply wait.
    virtual CS_ChannelListener* selectListener(CS_ChannelListener* listener);
    // As its own listener: wakes the thread that waits for a reply. CS_Exception MissingObject for any
    // other channel.
    void dataAvailable(CS_Channel* channel, int count) override;
    // As its own listener: true when the channel was released during a wait, so that the
    // waiting thread destroys it.
    bool channelClosed(CS_Channel* channel) override;
    // Bytes readable without blocking. While a reply wait runs on the channel, only its waiting
    // thread sees them (any other thread 0): what arrives then is the waiter's to serve.
    int available() override;
    // Bytes in the ring and its overflow that the channel's reader has not taken yet; 0 once
    // the ring is gone.
    int unreadRingBytes();
    // Whether a delivery waits for the reader to make room in the full ring (or overflow).
    bool isDeliveryWaitingForRoom();

    // ---- replies ----

    // Sends the request and serves what arrives on the channel until its reply comes; returns
    // with the read lock held through reply. One wait per channel at a time (WaitRunning); NoReply when
    // no reply comes within ms; ChannelReleased when the channel is released meanwhile.
    bool waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms) override;
    bool waitForReply(CS_Component* component, unsigned int ms) override;
    // Ends the reply wait that runs on this channel.
    void postReply(CS_InRequest& reply) override;

    // ---- ending ----

    // An out request on the channel is released: the listener from before a reply wait
    // returns, and is told of bytes that wait in the ring. A request that was not ended by flush
    // is abandoned: what it wrote is taken back, or, when part of it has left for the peer, the
    // channel is released so that nothing is read as its continuation; the outbound lock is
    // given up. Records and reports failures.
    void onRelease() override;
    // Takes the channel out of service: no more bytes are taken into the ring and the listener
    // (or the bridge) destroys the channel. A pending reply wait fails.
    bool release() override;
    // The channel's close, then the bridge is let go.
    bool close() override;
    bool isClosing() const { return m_closing.load(); }

    // Routers mark their loopback channel, whose writes go into its own ring.
    void setLoopback(bool loopback) { m_loopback = loopback; }
    bool isLoopback() const { return m_loopback; }
    // Per-channel sequence numbers of the batch messages.
    int nextOutboundSequence() { return ++m_outboundSequence; }
    // Stores the inbound sequence number and returns the previous one.
    int exchangeInboundSequence(int sequence);

private:
    // selectListener for a caller that holds m_mutex already: the channel's own paths (a
    // delivery, a reply wait, a release) change the listener inside their own hold of it.
    CS_ChannelListener* swapListener(CS_ChannelListener* listener);
    // The bytes that the ring can take now without waiting for its reader.
    int ringRoom();
    void cancelWait();
    void abandonRequest(CS_BridgeOutbound& outbound);
    // Stages the bytes for the holder of the bridge's lock; false, staging nothing, when the
    // request is to take the lock itself.
    bool stageForHolder(CS_BridgeOutbound& outbound, unsigned char const* bytes, int length, bool final);
    // Has the holder send the staged request; false when the writer is to send it itself.
    bool sendStaged(CS_BridgeOutbound& outbound);
    // Takes the bridge's lock for the request; what was staged goes into the batch first.
    void takeOutboundHold(CS_BridgeOutbound& outbound);

    CS_ChannelListener* m_listener = nullptr;
    CS_ChannelListener* m_previousListener = nullptr;
    Signal m_wake;
    Signal m_dataAvailable;
    // Written under m_mutex; the waiting thread also reads them without it.
    std::atomic<bool> m_replyPending{false};
    // The thread of the reply wait, from its start until its request is released (none
    // otherwise); written under m_mutex, read by available() without it.
    std::atomic<std::thread::id> m_waitingThread{};
    CriticalSection m_mutex;  // the listener fields and the flags
    TimedMutex m_readLock;
    CS_RCPtr<CS_Bridge*> m_bridge;

    RingWaits m_waits;
    Mutex m_ringMutex;
    Signal m_ringSpace;
    Signal m_ringData;
    tagBUFFERINFO m_ring{0, 0, RingSize, 0, nullptr, 0};
    std::unique_ptr<unsigned char[]> m_ringStorage;
    CircularByteArrayInputStream m_ringInput;
    CircularByteArrayOutputStream m_ringOutput;
    // The channel's input: the ring, and behind it what a delivery for a reply wait found no
    // room for in the ring.
    CS_BridgeChannelInput m_input{m_ringInput, m_ring, m_waits.writer};

    int m_dataType = 0;
    // The thread whose request being written holds a level of the bridge's outbound lock, and
    // where the batch stood when it took it. The lock is the thread's, so the hold is too.
    bool holdsOutbound() const { return m_holdingThread.load() == std::this_thread::get_id(); }
    std::atomic<std::thread::id> m_holdingThread{};
    CS_BridgeBatchWriter::Mark m_holdMark;
    // The request staged for another thread's batch, and whether a staged request's batch
    // failed after part of it had reached the peer (the channel is released with the request).
    CS_BridgeQueuedRequest m_queued{*this};
    bool m_partLeftUnended = false;
    std::atomic<bool> m_releasedWhileWaiting{false};
    bool m_loopback = false;
    std::atomic<bool> m_closing{false};
    int m_outboundSequence = 0;
    int m_inboundSequence = 0;
};
