#include "cs/component/CS_ReplyQueue.h"

#include <string>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"
#include "jutl/Signal.h"

using corvane::FrameworkModule;

namespace {

constexpr unsigned int Forever = 0xFFFFFFFFu;

std::wstring nameOf(CS_Component const* component, wchar_t const* none)
{
    if (component == nullptr || component->getLocalClassName() == nullptr)
        return none;
    return component->getLocalClassName();
}

}  // namespace

CS_ReplyQueue::CS_ReplyQueue(CS_Channel* channel)
    : m_channel(channel),
      m_waiters(20),
      m_handoverSignal(std::make_unique<Signal>()),
      m_enteredSignal(std::make_unique<Signal>())
{
}

CS_ReplyQueue::~CS_ReplyQueue()
{
    cancelAll();
}

CS_RCPtr<CS_ProgramMonitor*> CS_ReplyQueue::getProgramMonitor() const
{
    return m_channel != nullptr ? m_channel->getProgramMonitor() : CS_ProgramMonitor::getDefaultMonitor();
}

bool CS_ReplyQueue::finishedReadingReply()
{
    if (!m_handoverSignal)
        return false;
    m_handoverSignal->set();
    return true;
}

// Each waiter is taken out of the map before it is woken; whoever takes an entry out (this, the
// reading thread handing a reply over, or the waiter giving up) is the only one to touch it.
void CS_ReplyQueue::cancelAll()
{
    m_cancelled = true;
    TObjectMap<CS_Component*, CS_InRequest*>::IdIterator keys(&m_waiters);
    for (CS_Component* key = nullptr; keys.next(&key);) {
        CS_InRequest* waiter = nullptr;
        if (m_waiters.remove(key, &waiter) && waiter != nullptr) {
            waiter->release();
            waiter->notify();
        }
    }
}

void CS_ReplyQueue::waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms)
{
    CS_Component* key = reply.getComponent();
    Signal arrived;
    reply.setDataAvailableEvent(&arrived);
    bool entered = false;
    bool sent = false;
    try {
        {
            // One waiter per component: a second one would take the first one's place and reply.
            TObjectMap<CS_Component*, CS_InRequest*>::Iter lock(&m_waiters);
            if (m_cancelled || m_waiters.lookup(key))
                corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
            if (!m_waiters.add(key, &reply))
                corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
            entered = true;
            m_enteredSignal->set();
        }
        request.execute();
        sent = true;
        request.release();
        if (!reply.wait(static_cast<int>(ms))) {
            if (m_waiters.remove(key)) {
                entered = false;
                corvane::throwCode(corvane::msg::NoReply, getProgramMonitor());
            }
            // Taken out by a hand-over or a cancellation that is waking this thread now.
            reply.wait(static_cast<int>(Forever));
        }
        entered = false;
        if (reply.isComplete()) {
            corvane::Logger::Default::recordError(L"Request %d from a %ls component was cancelled.",
                                                  reply.getRepliedRequestId(), nameOf(key, L"null").c_str());
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        }
        reply.reset();
        reply.setDataAvailableEvent(nullptr);
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        try {
            throw;
        } catch (CS_Exception& e) {
            monitor = e.record(0x40000002, FrameworkModule, monitor);
        } catch (...) {
            monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure,
                                     nullptr);
        }
        CS_InRequest* entry = nullptr;
        if (entered && m_waiters.lookup(key, &entry) && entry == &reply)
            m_waiters.remove(key);
        reply.setDataAvailableEvent(nullptr);
        corvane::Logger::Default::recordDebug(sent ? L"Failed to receive a response to request %d from a %ls component."
                                                   : L"Failed to send request %d from a %ls component.",
                                              reply.getRepliedRequestId(), nameOf(key, L"null").c_str());
        corvane::throwRecorded(monitor);
    }
}

CS_InRequest* CS_ReplyQueue::takeWaiter(CS_Component* target)
{
    CS_InRequest* waiter = nullptr;
    if (m_waiters.remove(target, &waiter))
        return waiter;
    if (target == nullptr || m_expected.load() != target)
        return nullptr;
    m_enteredSignal->reset();
    if (m_waiters.remove(target, &waiter))
        return waiter;
    if (m_enteredSignal->wait(HandoverWait) == WAIT_OBJECT_0 && m_waiters.remove(target, &waiter))
        return waiter;
    return nullptr;
}

void CS_ReplyQueue::postReply(CS_InRequest& reply)
{
    CS_Component* target = reply.getComponent();
    try {
        CS_InRequest* waiter = takeWaiter(target);
        if (waiter == nullptr) {
            if (target == nullptr)
                corvane::Logger::Default::recordError(L"A component is no longer waiting for a reply to a request it sent.");
            else
                corvane::Logger::Default::recordError(
                    L"The %ls component is no longer waiting for the reply to a request it sent.",
                    nameOf(target, L"null").c_str());
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        }
        // The waiter may be gone as soon as it is woken; what the time-out text needs is taken first.
        std::wstring name = nameOf(waiter->getComponent(), L"Unknown");
        int repliedId = waiter->getRepliedRequestId();
        m_handoverSignal->reset();
        waiter->setCompletionEvent(m_handoverSignal.get());
        waiter->notify();
        // The receiver reads the reply from the channel's input: until it is done, the reading
        // thread must not touch the channel (skipping the frame under it would hand it another
        // request's bytes). A slow receiver is logged and waited for.
        if (m_handoverSignal->wait(HandoverWait) != 0) {
            corvane::Logger::Default::logError(L"The %ls component failed to process the response to request %d.",
                                               name.c_str(), repliedId);
            m_handoverSignal->wait(0xFFFFFFFF);
        }
        reply.release();
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        if (target != nullptr)
            corvane::Logger::Default::recordDebug(
                L"Failed to process the response to a request that was sent by a %ls component.",
                nameOf(target, L"null").c_str());
        corvane::throwRecorded(monitor);
    }
}
