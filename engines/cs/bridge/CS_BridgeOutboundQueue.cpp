/*
 * Keeps the owner, the claimant and a linked list of waiting requests in step under one mutex. A
 * writer either becomes the claimant or is linked behind it; the claimant's thread then detaches
 * the whole list, or passes the claim on when it leaves or is refused the lock. Requests are
 * linked in place and not owned here, so each must stay alive while it is in the list.
 */
#include "cs/bridge/CS_BridgeOutboundQueue.h"

#include "cs/bridge/CS_BridgeQueuedRequest.h"

void CS_BridgeOutboundQueue::claim()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_claimant.load() == std::thread::id())
        m_claimant = std::this_thread::get_id();
}

void CS_BridgeOutboundQueue::ownerArrived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::thread::id self = std::this_thread::get_id();
    m_owner = self;
    // A claim that another thread already has is left alone, so owner and claimant can differ for
    // a while.
    if (m_claimant.load() == std::thread::id())
        m_claimant = self;
}

CS_BridgeQueuedRequest* CS_BridgeOutboundQueue::ownerLeaving()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A writer that took the lock without the claim (a request too large to queue) may already
    // own it once the write locks are free.
    if (m_owner.load() == std::this_thread::get_id())
        m_owner = std::thread::id();
    return handOnClaimLocked();
}

CS_BridgeQueuedRequest* CS_BridgeOutboundQueue::lockRefused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return handOnClaimLocked();
}

// Needs m_mutex held. Popping the head and naming its writer claimant in one step leaves no moment
// when requests wait without a claimant. With A and B queued, A is returned, its writer has the
// claim and B stays queued behind it.
CS_BridgeQueuedRequest* CS_BridgeOutboundQueue::handOnClaimLocked()
{
    if (m_claimant.load() != std::this_thread::get_id())
        return nullptr;
    CS_BridgeQueuedRequest* request = popLocked();
    m_claimant = request != nullptr ? request->writer() : std::thread::id();
    return request;
}

bool CS_BridgeOutboundQueue::joinBehindClaimant(CS_BridgeQueuedRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::thread::id claimant = m_claimant.load();
    if (claimant == std::thread::id()) {
        m_claimant = std::this_thread::get_id();
        return false;
    }
    // A claimant queued behind itself would wait for its own batch.
    if (claimant == std::this_thread::get_id())
        return false;
    request.queueNext = nullptr;
    if (m_tail != nullptr)
        m_tail->queueNext = &request;
    else
        m_head = &request;
    m_tail = &request;
    ++m_count;
    return true;
}

// The claim is untouched, so requests that arrive afterwards start a new list behind the same
// claimant.
CS_BridgeQueuedRequest* CS_BridgeOutboundQueue::takeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CS_BridgeQueuedRequest* all = m_head;
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
    return all;
}

bool CS_BridgeOutboundQueue::withdraw(CS_BridgeQueuedRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CS_BridgeQueuedRequest* before = nullptr;
    for (CS_BridgeQueuedRequest* at = m_head; at != nullptr; before = at, at = at->queueNext) {
        if (at != &request)
            continue;
        (before != nullptr ? before->queueNext : m_head) = at->queueNext;
        // When the newest request goes, the tail moves back to its predecessor, or to null if it
        // was alone.
        if (m_tail == at)
            m_tail = before;
        --m_count;
        return true;
    }
    return false;
}

CS_BridgeQueuedRequest* CS_BridgeOutboundQueue::popLocked()
{
    CS_BridgeQueuedRequest* request = m_head;
    if (request == nullptr)
        return nullptr;
    m_head = request->queueNext;
    if (m_head == nullptr)
        m_tail = nullptr;
    --m_count;
    request->queueNext = nullptr;
    return request;
}
