/*
 * Stands for one message being written to a channel. The constructors that send a header take the
 * write lock in open and keep it, so the caller can write the arguments, call execute and then
 * release. One form takes no lock and writes no header, and serves only to wait for a reply. An
 * object destroyed without release is recorded as not sent and released at that point.
 */
#include "cs/component/CS_OutRequest.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

namespace {

// The sender's own channel; MissingArgument without a sender.
CS_RCPtr<CS_Channel*> channelOf(CS_RCPtr<CS_Component*> const& sender)
{
    // This runs while the base class is being initialised, before a constructor body could test
    // the sender, so the test has to stand before the call through it.
    if (!sender)
        corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
    return sender->getChannel(true);
}

}  // namespace

CS_OutRequest::CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RequestId requestId)
    : CS_Request(channelOf(sender), sender.get(), requestId)
{
    if (!m_channel)
        corvane::throwCode(corvane::msg::NoChannel, sender->getProgramMonitor());
    open(true, L"Stack Trace: CS_OutRequest::CS_OutRequest(CS_Component*, CS_RequestId)");
}

CS_OutRequest::CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RCPtr<CS_Channel*> const& channel,
                             CS_RequestId requestId)
    : CS_Request(channel.get(), sender.get(), requestId)
{
    // Both are tested before open, which uses the channel without a check of its own.
    if (!sender || !channel)
        corvane::throwCode(corvane::msg::MissingArgument, CS_Request_GetProgramMonitor(channel));
    open(true, L"Stack Trace: CS_OutRequest::CS_OutRequest(CS_Component*, CS_Channel*, CS_RequestId)");
}

CS_OutRequest::CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RCPtr<CS_Channel*> const& channel)
    : CS_Request(channel.get(), sender.get())
{
    if (!sender || !channel)
        corvane::throwCode(corvane::msg::MissingArgument, CS_Request_GetProgramMonitor(channel));
    open(false, L"Stack Trace: CS_OutRequest::CS_OutRequest(CS_Component*, CS_Channel*)");
}

CS_OutRequest::CS_OutRequest(CS_InRequest const& request)
    : CS_Request(request.channel(), request.getComponent().get(), corvane::ReplyRequestId)
{
    if (!m_channel || !m_component)
        corvane::throwCode(corvane::msg::NoChannel, CS_Request_GetProgramMonitor(m_channel));
    open(true, L"Stack Trace: CS_OutRequest::CS_OutRequest (CS_InRequest&)");
}

// Binds the lock, checks the owner, then (with the lock) marks the output and writes the
// header. A failure withdraws the partial header and gives the lock up before throwing.
void CS_OutRequest::open(bool takeLock, wchar_t const* trace)
{
    CS_Channel* ch = channel();
    m_writeLock.setChannel(ch);
    if (!m_channelOwner)
        corvane::throwCode(corvane::msg::ChannelWithoutOwner, ch->getProgramMonitor());
    // The owner check above holds for this form too. The lock stays untaken, which release allows
    // for by asking isHeld.
    if (!takeLock)
        return;
    // Taken outside the try block: if locking throws, there is no header to withdraw and no lock
    // to give up.
    m_writeLock.lock(-1);
    try {
        // Marked before the first byte of the header, so that the reset below can withdraw what
        // was written since.
        ch->markOutputStream();
        ch->writeComponent(m_component, m_requestId);
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(ch->getProgramMonitor());
        // A failing reset is recorded and goes no further, so the lock is still given up and the
        // first failure is the one reported.
        try {
            ch->resetOutputStream();
        } catch (...) {
            corvane::recordCaughtFailure(monitor);
        }
        // The destructor of this class does not run when its constructor throws, so the lock is
        // given up here.
        m_writeLock.unlock();
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
        corvane::throwRecorded(monitor);
    }
}

CS_OutRequest::~CS_OutRequest()
{
    if (m_complete)
        return;
    try {
        {
            CS_Component* sender = m_component;
            // The name goes into a %s argument, so a missing sender or class name is replaced by a
            // text and not passed as null.
            wchar_t const* name = sender != nullptr && sender->getLocalClassName() != nullptr
                                      ? sender->getLocalClassName() : L"null";
            CS_Request_GetProgramMonitor(channel())->recordSituation(
                corvane::RecordError, FrameworkModule, corvane::msg::RequestNotSent, L"%d%s", m_requestId, name);
        }
        release();
    } catch (...) {
        corvane::recordCaughtFailure(CS_Request_GetProgramMonitor(channel()));
    }
}

void CS_OutRequest::execute()
{
    // The request is not marked complete here; without a later release the destructor records
    // RequestNotSent even though the data was flushed.
    channel()->flush();
}

void CS_OutRequest::execute(CS_InRequest& reply, int ms)
{
    CS_Channel* ch = channel();
    // A wait of -1 is passed on as 0xFFFFFFFF; 5000 stays 5000.
    unsigned int timeout = ms == -1 ? 0xFFFFFFFFu : static_cast<unsigned int>(ms);
    // The wait reports a missing reply by returning false, which is turned into an exception here,
    // so a normal return means that reply can be read.
    if (!ch->waitForReply(*this, reply, timeout))
        corvane::throwCode(corvane::msg::NoReply, ch->getProgramMonitor());
}

void CS_OutRequest::release()
{
    if (!m_complete) {
        // Not held in the form that only waits for a reply, so the test is needed before
        // unlocking.
        if (m_writeLock.isHeld())
            m_writeLock.unlock();
        m_complete = true;
    }
    // Outside the test for completion, so the channel is told at each call, also when the lock was
    // given up earlier.
    if (CS_Channel* ch = channel())
        ch->onRelease();
}
