#pragma once
// Who holds a bridge's outbound lock, who has claimed it, and the requests that other writers
// queued for the claimant to send in its batch.
//
// A writer claims the lock before it waits for the connection channel's write lock, so that
// writers coming meanwhile queue their requests for it instead of lining up at that lock. Every
// change of claim is made under the queue's mutex: the claimant gives its claim up only in
// ownerLeaving or lockRefused, which see every request queued behind it and hand the claim to
// the oldest one's writer when some remain. So every queued request has a sender.
//
// A claimant that waits for the connection's lock may wait for a thread that holds that lock
// outside the bridge; if that thread then queues a bridge request, each waits for the other. A
// queued writer therefore gives up waiting for a request that nobody has taken within a bound
// and takes the lock itself (see CS_BridgeOutbound::queue).

#include <atomic>
#include <mutex>
#include <thread>

class CS_BridgeQueuedRequest;

class CS_BridgeOutboundQueue {
public:
    // ---- owner and claim ----

    bool isOwner() const { return m_owner.load() == std::this_thread::get_id(); }
    // Whether a thread other than the calling one has claimed the lock (a hint for staging; only
    // joinBehindClaimant decides).
    bool isClaimedElsewhere() const
    {
        std::thread::id claimant = m_claimant.load();
        return claimant != std::thread::id() && claimant != std::this_thread::get_id();
    }
    // Before the calling thread waits for the lock: it claims it when nobody has.
    void claim();
    // The calling thread has taken the lock (and claims it when nobody has).
    void ownerArrived();
    // The owner gives the lock up. When it held the claim, the claim goes to the writer of the
    // oldest queued request, which is taken out and returned to be handed back; null when none
    // is queued or the claim is another thread's.
    CS_BridgeQueuedRequest* ownerLeaving();
    // The calling thread could not take the lock: its claim is handed on as in ownerLeaving.
    CS_BridgeQueuedRequest* lockRefused();

    // ---- the queue ----

    // Queues the request for the claimant; false, queuing nothing, when no other thread has
    // claimed the lock: the calling thread then holds the claim, so that writers coming while it
    // takes the lock queue behind it instead of waiting for the lock too.
    bool joinBehindClaimant(CS_BridgeQueuedRequest& request);
    // The owner takes every queued request at once: the oldest, linked through queueNext to
    // the newest (whose link is null); null when none.
    CS_BridgeQueuedRequest* takeAll();
    // How many requests are queued now (read without the lock: a hint, as in isClaimedElsewhere).
    int waiting() const { return m_count.load(std::memory_order_relaxed); }
    // Takes the request out of the queue; false when it is not there (taken meanwhile).
    bool withdraw(CS_BridgeQueuedRequest& request);

private:
    CS_BridgeQueuedRequest* popLocked();
    CS_BridgeQueuedRequest* handOnClaimLocked();

    std::mutex m_mutex;
    // Both written under m_mutex; read without it by threads that compare them with their own id.
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    std::atomic<std::thread::id> m_claimant{std::thread::id()};
    CS_BridgeQueuedRequest* m_head = nullptr;
    CS_BridgeQueuedRequest* m_tail = nullptr;
    std::atomic<int> m_count{0};  // written under m_mutex
};
