#include "cs/bridge/CS_BridgeCarriedRequests.h"

#include "cs/bridge/CS_BridgeQueuedRequest.h"
#include "cs/runtime/CS_MessageCodes.h"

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
    // Every writer whose request the batch carried is told, and woken when it sleeps, by the
    // holder itself: none waits for another writer to pass the wake-up on.
    for (Carried const& carried : m_carried)
        carried.request->settle(outcomeOf(carried), code);
    m_carried.clear();
}
