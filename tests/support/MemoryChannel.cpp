/*
 * Carries requests and replies between two component trees in memory. Written bytes gather in the
 * output buffer until a flush passes them to the joined peer's inbox, with a copy kept for the
 * test if wanted. Delivery runs nothing by itself: serve or a reply wait has to read the inbox. A
 * waiting channel serves its peer, then dispatches its own input until postReply notifies the
 * reply registered in m_waiter.
 */
#include "tests/support/MemoryChannel.h"

#include <algorithm>
#include <utility>

#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "jutl/Signal.h"

bool ChannelMutex::lock()
{
    // A lock held by another thread is refused at once; the time-outs given to startReading and
    // startWriting are not used.
    if (m_depth > 0 && m_owner != std::this_thread::get_id())
        return false;
    m_owner = std::this_thread::get_id();
    ++m_depth;
    return true;
}

bool ChannelMutex::unlockAll()
{
    if (m_depth > 0 && m_owner == std::this_thread::get_id())
        m_depth = 0;
    // Also true for a caller that does not hold the lock, whose call changes nothing.
    return true;
}

MemoryChannel::MemoryChannel(int chunk) : m_inbox({}, chunk)
{
    m_inbox.setAvailable(FragmentingInputStream::Available::Everything);
}

void MemoryChannel::join(MemoryChannel& a, MemoryChannel& b)
{
    a.m_peer = &b;
    b.m_peer = &a;
}

bool MemoryChannel::initialize(CS_RCPtr<CS_Component*> const& owner)
{
    return CS_Channel::initialize(owner, &m_inbox);
}

void MemoryChannel::deliver(std::vector<unsigned char> const& bytes)
{
    m_inbox.append(bytes);
}

std::vector<unsigned char> MemoryChannel::takeSent()
{
    std::vector<unsigned char> sent;
    sent.swap(m_sent);
    return sent;
}

void MemoryChannel::passOn(unsigned char const* data, int n)
{
    if (m_keepSent)
        m_sent.insert(m_sent.end(), data, data + n);
    if (m_peer != nullptr)
        m_peer->m_inbox.append(data, static_cast<size_t>(n));
}

void MemoryChannel::flushOutputBuffer()
{
    passOn(m_outputBuffer, m_outputLength);
    m_outputLength = 0;
    // The mark is a position in the buffer just emptied, so it goes too; -1 means no mark.
    m_outputMark = -1;
}

void MemoryChannel::flush()
{
    ++m_flushes;
    flushOutputBuffer();
}

int MemoryChannel::takeFlushes()
{
    return std::exchange(m_flushes, 0);
}

void MemoryChannel::writeLargeByteArray(unsigned char const* data, int n)
{
    // Buffered bytes were written earlier and must reach the peer before this block, which
    // bypasses the buffer.
    flushOutputBuffer();
    if (m_dropLargeBlocks)
        m_droppedBytes += n;
    else
        passOn(data, n);
}

int64_t MemoryChannel::takeDroppedBytes()
{
    int64_t dropped = m_droppedBytes;
    m_droppedBytes = 0;
    return dropped;
}

bool MemoryChannel::startWriting(unsigned int)
{
    return m_writeLock.lock();
}

bool MemoryChannel::stopWriting()
{
    return m_writeLock.unlockAll();
}

bool MemoryChannel::startReading(unsigned int)
{
    return m_readLock.lock();
}

bool MemoryChannel::stopReading()
{
    return m_readLock.unlockAll();
}

void MemoryChannel::onRelease()
{
    ++m_onReleaseCalls;
    // With 30 bytes buffered and the mark at 20, 20 remain; without a mark, none do.
    if (m_takeBack)
        m_outputLength = m_outputMark >= 0 ? std::min(m_outputLength, m_outputMark) : 0;
}

bool MemoryChannel::hasInput()
{
    return available() > 0;
}

void MemoryChannel::dispatchOne()
{
    CS_InRequest::dispatch(CS_RCPtr<CS_Channel*>(this));
}

int MemoryChannel::serve()
{
    int served = 0;
    // Input is checked again after each request, so requests that arrive while one runs are served
    // too.
    while (hasInput()) {
        dispatchOne();
        ++served;
    }
    return served;
}

bool MemoryChannel::waitForReply(CS_Component* component, unsigned int ms)
{
    CS_OutRequest request(CS_RCPtr<CS_Component*>(component), CS_RCPtr<CS_Channel*>(this));
    CS_InRequest reply(request);
    bool received = waitForReply(request, reply, ms);
    reply.release();
    request.release();
    return received;
}

bool MemoryChannel::waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms)
{
    m_lastReplyWait = ms;
    request.execute();
    Signal arrived;
    reply.setDataAvailableEvent(&arrived);
    // Waits can nest, since a request dispatched below may wait on this channel itself; the outer
    // waiter is put back on both ways out.
    CS_InRequest* outer = m_waiter;
    m_waiter = &reply;
    bool received = false;
    try {
        // The peer is served only while this inbox is empty. If that brings nothing, no reply can
        // be expected on this thread, so the wait ends false without using up ms.
        while (!(received = reply.wait(0))) {
            if (!hasInput() && m_peer != nullptr)
                m_peer->serve();
            if (!hasInput())
                break;
            dispatchOne();
        }
    } catch (...) {
        m_waiter = outer;
        // The signal is a local, so the reply must not keep its address past this call.
        reply.setDataAvailableEvent(nullptr);
        throw;
    }
    m_waiter = outer;
    reply.setDataAvailableEvent(nullptr);
    return received;
}

void MemoryChannel::postReply(CS_InRequest& reply)
{
    // Only the innermost waiter is considered, matched by component; a reply for an outer wait
    // throws like one nobody waits for.
    if (m_waiter == nullptr || !(m_waiter->getComponent() == reply.getComponent()))
        throw CS_Exception(3014, nullptr);
    m_waiter->notify();
    reply.release();
}
