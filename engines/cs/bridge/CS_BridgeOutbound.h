#pragma once
// The outbound half of a bridge: its outbound lock (CS_BridgeOutboundLock) with the requests
// that other writers queue for the holder, the batches that the lock guards
// (CS_BridgeBatchWriter) and the dedicated outbound channel over a handed-over socket. The
// bridge's channels write through it directly; the bridge itself only sets it up and keeps the
// calls that its users make. Failures are recorded on the bridge's monitor, under the bridge's
// own trace lines.

#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/bridge/CS_BridgeBatchWriter.h"
#include "cs/bridge/CS_BridgeQueuedRequest.h"

class CS_BridgeCarriedRequests;
class CS_BridgeChannel;
class CS_BridgeOutboundLock;
class CS_Channel;
class CS_Component;
class DuplicatedSocketOutputStream;
struct DuplicatedSocketInfo;

class CS_BridgeOutbound {
public:
    // How long a writer waits for the connection channel's write lock, and how long a queued
    // request waits for a holder to take it.
    static constexpr unsigned int LockWait = 60000;
    static constexpr unsigned int QueuedRequestWait = 1000;
    // How many rounds a holder goes on sending what other writers queue while its batches go
    // out, after the one that carries its own request. A holder that leaves while writers still
    // queue hands the claim to the oldest one's writer, asleep by then, and nothing is sent until
    // that writer has woken: in the throughput bench (eight writers of 64 B) 8 rounds left that
    // way at 86 % of the holds, 64 rounds at 19 %. A round takes one batch's send (24-29 us median
    // there), so the holder's own flush ends within about 2 ms of its batch under such traffic.
    static constexpr int HolderRounds = 64;

    // bridge is the component that sends the batches (on its own connection channel) and whose
    // monitor records the failures; it outlives this object.
    explicit CS_BridgeOutbound(CS_Component& bridge);
    ~CS_BridgeOutbound();
    CS_BridgeOutbound(CS_BridgeOutbound const&) = delete;
    CS_BridgeOutbound& operator=(CS_BridgeOutbound const&) = delete;

    // Allocates the batch buffer; false when it cannot be had.
    bool initialize() { return m_writer.initialize(); }
    // The bridge's end: the chosen channel is forgotten, the dedicated ones are released.
    void releaseChannels();
    // The peer's abilities, learnt with its class versions.
    CS_BridgeBatchWriter& writer() { return m_writer; }

    // ---- the outbound lock ----

    // Makes the calling thread the only writer of batches: takes the write lock of the channel
    // the data type travels on (the dedicated outbound channel's first, when there is one). A
    // holder that locks again is counted, and only its last unlock gives the lock up. False
    // after recording.
    bool lock(int dataType);
    // Ends one level of the calling thread's hold; the last closes a run of batches with a final
    // one and gives the lock up. False after recording; a thread that holds nothing leaves the
    // holder's hold.
    bool unlock();
    bool isOwner() const;
    // The channel the holder's batches travel on (null while nobody holds the lock).
    CS_RCPtr<CS_Channel*> channel() const;

    // ---- requests queued for the holder (no dedicated outbound channel) ----

    // Whether a writer that finds the lock claimed by another thread may stage its request for
    // the holder instead of waiting for the lock (a hint; queue decides); a whole request (its
    // last bytes at hand) also while nobody has claimed it, so that it queues behind a writer
    // that claims it first instead of waiting for the connection's write lock.
    bool mayQueue(bool whole) const;
    // Queues the staged request for the thread that has claimed the lock, which sends it in its
    // batch, and waits until it is settled (see CS_BridgeQueuedRequest::Outcome). Waiting when
    // no other thread has claimed the lock (nothing was queued), or when no holder took it
    // within QueuedRequestWait (it was taken back); on Waiting and YourTurn the writer takes the
    // lock itself.
    CS_BridgeQueuedRequest::Outcome queue(CS_BridgeQueuedRequest& request);
    // How many requests wait in the queue now.
    int waiting() const;
    // A writer that takes the lock after staging appends what it staged. False after recording.
    bool appendStaged(CS_BridgeQueuedRequest& request) { return appendMessages(request, nullptr); }

    // ---- the dedicated outbound channel ----

    // Batches other than the bridge's own (data types 5 and 6) go out on a new dedicated channel
    // over the described socket from now on. Throws CS_Exception.
    void useSocket(DuplicatedSocketInfo const* info, unsigned int number);
    // The one in use is forgotten (before a new one is made).
    void dropDedicated();
    // The channel that setAside put away is the dedicated one again.
    void restoreSetAside();
    // Sets the dedicated channel aside once its writer is done; true when none remains in use.
    bool setAside();

    // ---- batches (only the holder of the lock) ----

    // The data type that the next batch carries.
    void setDataType(int dataType) { m_writer.setDataType(dataType); }
    // Appends one message for channel (none for length 0); with flush ends the batch with a final
    // flush. True when nothing was recorded.
    bool enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush);
    // Sends the batch buffer as request 1 when there is something to send. False after
    // reporting; the pending batch is then dropped.
    bool flushBuffer(bool final);
    // Where the batch stands, and taking back what was appended since (false, changing nothing,
    // once a batch has gone out meanwhile).
    CS_BridgeBatchWriter::Mark mark() const { return m_writer.mark(); }
    bool withdraw(CS_BridgeBatchWriter::Mark const& mark) { return m_writer.withdraw(mark); }

private:
    bool sendOversizedMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length);
    // Ends the holder's request with a final batch. When this ends the holder's hold, the
    // requests that other writers queued meanwhile go into the batch behind it first. False when
    // the batch that carried the holder's request failed (after reporting).
    bool endBatch();
    // Sends the queued requests behind the holder's own, each whole and in arrival order, and
    // those queued meanwhile in up to HolderRounds rounds of their own. False when the
    // batch that carried the holder's own request failed.
    bool sendQueuedRequests();
    // Appends the staged request's messages to the batch being built; with carried, the request
    // is carried from its first message on. False when a batch failed meanwhile.
    bool appendMessages(CS_BridgeQueuedRequest& request, CS_BridgeCarriedRequests* carried);
    // Inside a catch block of a batch's failure: remembers the code that queued writers throw.
    void noteBatchFailure();

    CS_Component& m_bridge;
    // The outbound lock with the requests queued for its holder, and the channel it chose.
    std::unique_ptr<CS_BridgeOutboundLock> m_lock;
    unsigned int m_batchFailure = 0;  // the code of the last failed batch (holder only)
    bool m_batchWritten = false;  // a batch went out during the current hold
    CS_BridgeBatchWriter m_writer;
    // The stream of the dedicated outbound channel over a handed-over socket.
    std::unique_ptr<DuplicatedSocketOutputStream> m_dedicatedStream;
};
