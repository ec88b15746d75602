#pragma once
// The queued requests that the batch a bridge's holder is building carries, settled together
// when that batch goes out or fails. Used only by the thread that holds the outbound lock.

#include <vector>

class CS_BridgeQueuedRequest;

class CS_BridgeCarriedRequests {
public:
    CS_BridgeCarriedRequests() = default;
    CS_BridgeCarriedRequests(CS_BridgeCarriedRequests const&) = delete;
    CS_BridgeCarriedRequests& operator=(CS_BridgeCarriedRequests const&) = delete;
    // A holder that leaves by an exception fails what it carried: no writer is left asleep.
    ~CS_BridgeCarriedRequests();

    // The request's first message is in the batch, and batchesSent batches had gone out when it
    // was.
    void add(CS_BridgeQueuedRequest& request, unsigned long batchesSent);
    bool empty() const { return m_carried.empty(); }
    // The final batch carrying them has gone out.
    void sent();
    // Their batch failed with code; a request of which an earlier batch took part out (fewer
    // than batchesSent batches had gone out when it was added) is told so.
    void failed(unsigned int code, unsigned long batchesSent);

private:
    struct Carried {
        CS_BridgeQueuedRequest* request;
        unsigned long batchesSent;
    };
    template <typename OutcomeOf>
    void settle(OutcomeOf const& outcomeOf, unsigned int code);

    std::vector<Carried> m_carried;
};
