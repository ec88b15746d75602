#pragma once
// A component that stands where a router's peer bridge stands on the client: it sends batches
// (the route-requests request) and keeps every batch it is sent, as read off the wire.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "cs/component/CS_Component.h"

class BatchEnd : public CS_Component {
public:
    struct Batch {
        int dataType;
        int count;
        std::vector<unsigned char> payload;
    };

    void processRequest(CS_InRequest& request) override;

    // The route-requests request to the peer router with the batch fields as given.
    void send(int dataType, int count, std::vector<unsigned char> const& payload);
    // Waits up to 10 s until at least n batches have come.
    bool waitFor(size_t n);
    std::vector<Batch> batches();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Batch> m_batches;
};
