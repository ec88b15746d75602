/*
 * Sends and receives route-requests batches over a component channel and stores the received ones
 * for the test. processRequest adds to the list under the mutex and signals the condition
 * variable; waitFor and batches read the list under the same mutex, so a test can wait on one
 * thread while requests arrive on another.
 */
#include "tests/support/BatchEnd.h"

#include <chrono>

#include "cs/bridge/CS_Bridge.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"

void BatchEnd::processRequest(CS_InRequest& request)
{
    if (request.getRequestId() != CS_Bridge::RouteRequests) {
        CS_Component::processRequest(request);
        return;
    }
    CS_Channel* channel = request.channel();
    // The fields are read in the order send writes them: data type, payload length, count, then
    // the payload bytes. The two methods must change together.
    Batch batch{channel->readInt(), 0, {}};
    batch.payload.resize(static_cast<size_t>(channel->readInt()));
    batch.count = channel->readInt();
    if (!batch.payload.empty())
        channel->readFully(batch.payload.data(), 0, static_cast<int>(batch.payload.size()));
    // Released before the batch is published, so a test woken by waitFor finds this request
    // already finished with.
    request.release();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batches.push_back(batch);
    m_arrived.notify_all();
}

void BatchEnd::send(int dataType, int count, std::vector<unsigned char> const& payload)
{
    CS_OutRequest out(CS_RCPtr<CS_Component*>(this), CS_RCPtr<CS_Channel*>(getChannel(true)), CS_Bridge::RouteRequests);
    out.channel()->writeInt(dataType);
    out.channel()->writeInt(static_cast<int>(payload.size()));
    out.channel()->writeInt(count);
    out.channel()->write(payload.data(), static_cast<int>(payload.size()));
    out.execute();
    out.release();
}

bool BatchEnd::waitFor(size_t n)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is also tested before waiting, so batches that came earlier count.
    return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_batches.size() >= n; });
}

std::vector<BatchEnd::Batch> BatchEnd::batches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batches;
}
