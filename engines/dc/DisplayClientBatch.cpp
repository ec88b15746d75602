// The batch request (-43): many requests of the host in one, with the session's throughput and
// lag measurement around them and the user's events pumped while a long batch runs.

#include <cstdint>
#include <stdexcept>

#include "cs/component/CS_Channel.h"
#include "dc/DCObjectFactory.h"
#include "dc/DCThroughput.h"
#include "dc/DCTickSource.h"
#include "dc/DisplayClient.h"
#include "dc/SessionData.h"

namespace {

constexpr int EndOfBatch = -44;
// The events wait at most this long (ms) while a batch runs.
constexpr uint64_t PumpInterval = 25;
// Revisions of the peer from which the batch carries the acknowledged lag and the reset flag.
constexpr int AcknowledgingRevision = 4;

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

}  // namespace

void DisplayClient::runBatch(CS_Channel& channel)
{
    // A batch inside batches deeper than the bound fails as a request; the batch around it reads on.
    if (m_batchDepth >= MaxBatchDepth)
        throw std::runtime_error("display batches nested too deeply");
    DepthGuard depth(m_batchDepth);

    uint64_t lastPump = DCTickCount();
    const uint32_t hostTime = static_cast<uint32_t>(channel.readInt());
    const uint64_t afterStamp = DCTickCount();
    const unsigned int bytesBefore = channel.getBytesRead();
    int acknowledged = 0;
    int resetBaseline = 0;
    if (m_revision >= AcknowledgingRevision) {
        acknowledged = channel.readInt();
        resetBaseline = channel.readInt();
    }
    const bool measured = m_sessionId != 0 && m_state != nullptr;
    DCBatchLag lag;
    if (measured)
        lag = DCPrepareLag(*m_state->getProcessingData(), hostTime, acknowledged, resetBaseline, afterStamp);

    uint64_t requests = 0;
    for (int id = channel.readInt(); id != EndOfBatch;) {
        processRequest(id, &channel);
        id = channel.readInt();
        ++requests;
        if (DCElapsed(lastPump, DCTickCount()) > PumpInterval) {
            nativePumpBatchEvents();
            lastPump = DCTickCount();
        }
    }

    // The component may have been released by what the pumped events did.
    if (!measured || m_state == nullptr)
        return;
    DCProcessingData& processing = *m_state->getProcessingData();
    const unsigned int bytes = channel.getBytesRead() - bytesBefore;
    if (auto report = DCSampleBatch(processing, lag, afterStamp, DCTickCount(), bytes, requests))
        processChangeNotification(static_cast<long>(report->lag), static_cast<long>(report->byteRate),
                                  static_cast<long>(report->requestRate), report->stale);
    m_state->ProcessInvalidRect();
    processing.lastBatchEnd = DCTickCount();
}
