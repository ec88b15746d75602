#pragma once
// A bridge's outbound lock: the one thread at a time that writes batches, holding the write lock
// of the connection channel they travel on (the dedicated outbound channel's first, when there
// is one), and the requests that other writers queue for the thread that has claimed it, with
// the bound after which a queued writer stops waiting for a holder and takes the lock itself.
// The bridge's outbound half (CS_BridgeOutbound) does the batch work under it; this class
// knows nothing of batches.

#include <atomic>

#include "cs/CS_RCPtr.h"
#include "cs/bridge/CS_BridgeOutboundQueue.h"
#include "cs/bridge/CS_BridgeQueuedRequest.h"
#include "cs/component/CS_Channel.h"

class CS_ConnectionChannel;
class CS_ProgramMonitor;

class CS_BridgeOutboundLock {
public:
    // lockWait: how long a writer waits for a connection channel's write lock; queuedWait: how
    // long a queued request waits for a holder to take it.
    CS_BridgeOutboundLock(unsigned int lockWait, unsigned int queuedWait);
    ~CS_BridgeOutboundLock();
    CS_BridgeOutboundLock(CS_BridgeOutboundLock const&) = delete;
    CS_BridgeOutboundLock& operator=(CS_BridgeOutboundLock const&) = delete;

    // ---- the hold (take, leave and giveUp only on the holder's thread) ----

    bool isHeldHere() const { return m_queue.isOwner(); }
    // The holder takes the lock again: one level more, and true. False on any other thread.
    bool reenter();
    // Makes the calling thread the holder: batches of dataType travel on own (the bridge's own
    // channel) for the bridge's own traffic or without a dedicated channel, otherwise on the
    // dedicated one. Throws CS_Exception (recorded on
    // monitor) when a set-aside dedicated channel blocks it, there is no channel, or a write lock
    // is refused; the claim then goes on to the oldest queued writer.
    void take(int dataType, CS_RCPtr<CS_Channel*> const& own, CS_RCPtr<CS_ProgramMonitor*> const& monitor);
    // Ends one level of the hold; true when that was the last, and the holder then closes its
    // run of batches and calls giveUp.
    bool leave() { return --m_depth == 0; }
    // Whether the hold is the holder's outermost one (its end gives the lock up).
    bool isOutermost() const { return m_depth == 1; }
    // Gives the connection channels' write locks up; the claim goes on to the writer of the
    // oldest request still queued, which takes the lock and sends it.
    void giveUp();
    // The channel that the lock chose last; it stays after the hold ends.
    CS_RCPtr<CS_Channel*> channel() const { return m_channel; }

    // ---- the dedicated outbound channel ----

    // Batches other than the bridge's own travel on channel from now on; one set aside is
    // forgotten.
    void useDedicated(CS_RCPtr<CS_ConnectionChannel*> const& channel);
    // The channel that setAside put away is the dedicated one again.
    void restoreSetAside();
    // Sets the dedicated channel aside once its writer is done; true when none remains in use.
    bool setAside();
    // The bridge's end: the chosen channel is forgotten, the dedicated ones are released.
    void releaseChannels();

    // ---- requests queued for the claimant ----

    // Whether a writer that finds the lock claimed by another thread may stage its request for
    // the holder (a hint; queue decides); a whole request also while nobody has claimed it.
    // Never with a dedicated channel: batches of different data types then travel on different
    // channels, and every writer takes the lock of its own.
    bool mayQueue(bool whole) const;
    // Queues the staged request for the claimant and waits until it is settled. Waiting when no
    // other thread had claimed the lock (nothing was queued, and the calling thread has the claim
    // now) or when no holder took it within queuedWait (it was taken back); on Waiting and
    // YourTurn the writer takes the lock itself.
    CS_BridgeQueuedRequest::Outcome queue(CS_BridgeQueuedRequest& request);
    // How many requests wait now (a hint), and the holder's taking of them all, oldest first
    // (see CS_BridgeOutboundQueue::takeAll).
    int waiting() const { return m_queue.waiting(); }
    CS_BridgeQueuedRequest* takeAll() { return m_queue.takeAll(); }

private:
    // Wakes the writer of a queued request handed back to send itself.
    static void handBack(CS_BridgeQueuedRequest* request);
    // A queued writer's look for its outcome before it sleeps.
    CS_BridgeQueuedRequest::Outcome lookForOutcome(CS_BridgeQueuedRequest& request);

    unsigned int const m_lockWait;
    unsigned int const m_queuedWait;
    // The owner and claimant with the queued requests; the depth is touched only by the holder.
    CS_BridgeOutboundQueue m_queue;
    int m_depth = 0;
    CS_RCPtr<CS_Channel*> m_channel;
    // Written by the thread that installs or sets aside a dedicated channel; read by writers.
    CS_RCPtr<CS_ConnectionChannel*> m_dedicated;
    CS_RCPtr<CS_ConnectionChannel*> m_setAside;
    // Whether a queued writer is looking for its outcome now.
    std::atomic<bool> m_spinning{false};
};
