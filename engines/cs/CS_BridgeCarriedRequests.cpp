#include "cs/CS_BridgeCarriedRequests.h"

#include "cs/CS_MessageCodes.h"

using Outcome = CS_BridgeQueuedRequest::Outcome;

CS_BridgeCarriedRequests::~CS_BridgeCarriedRequests()
{
    failed(corvane::msg::UnexpectedFailure, 0);
}

void CS_BridgeCarriedRequests::add(CS_BridgeQueuedRequest& request, unsigned long batchesSent)
{
    m_carried.push_back({&request, batchesSent});
}

void CS_BridgeCarriedRequests::sent()
{
    settle([](Carried const&) { return Outcome::Sent; }, 0);
}

void CS_BridgeCarriedRequests::failed(unsigned int code, unsigned long batchesSent)
{
    settle([&](Carried const& c) { return c.batchesSent < batchesSent ? Outcome::FailedAfterPart : Outcome::Failed; },
           code);
}

template <typename OutcomeOf>
void CS_BridgeCarriedRequests::settle(OutcomeOf const& outcomeOf, unsigned int code)
{
    if (m_carried.empty())
        return;
    // Only the first writer is woken here, and each wakes the next once it sees its outcome; so
    // every outcome is published, the last first, before the first writer can wake: a writer
    // woken early would otherwise see nothing yet and sleep with nobody left to wake it. The
    // links are set before any outcome, while every writer is still waiting.
    for (size_t i = 0; i + 1 < m_carried.size(); ++i)
        m_carried[i].request->setWakeNext(m_carried[i + 1].request);
    m_carried.back().request->setWakeNext(nullptr);
    std::atomic<std::uint32_t>* first = nullptr;
    for (size_t i = m_carried.size(); i-- > 0;)
        first = m_carried[i].request->settle(outcomeOf(m_carried[i]), code);
    m_carried.clear();
    corvane::FutexWord::wake(first, 1);
}
