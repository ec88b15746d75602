// The inbound half of the bridge: the peer's batches handed to the batch reader, and the
// channels their messages name.

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeBatchReader.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/ObjectMap.h"

using corvane::FrameworkModule;

bool CS_Bridge::isBatchInProgress() const
{
    return m_reader->inProgress();
}

CS_RCPtr<CS_ProgramMonitor*> CS_Bridge::inboundMonitor() const
{
    return getProgramMonitor();
}

void CS_Bridge::onRouteRequests(CS_InRequest& request, int dataType)
{
    CS_Channel* channel = request.channel();
    try {
        if (channel == nullptr || !m_reader->isReady())
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        m_reader->read(*channel, dataType);
    } catch (...) {
        if (CS_BridgeBatchReader::caughtWouldBlock())
            throw;
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtOnce(getProgramMonitor());
        m_reader->abandon(channel);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::onRouteRequests ()");
        monitor->respondToSituation(true);
    }
}

CS_RCPtr<CS_BridgeChannel*> CS_Bridge::channelOpenedByPeer(int id, bool& refused)
{
    refused = false;
    // Channel ids are above 0 on both sides; any other value names no channel, and its bytes
    // are passed over like those of a channel that is gone.
    if (id < 1 || !m_liveChannels)
        return CS_RCPtr<CS_BridgeChannel*>();
    CS_RCPtr<CS_BridgeChannel*> channel;
    {
        ChannelMap::Iter lock(m_liveChannels.get());
        if (!m_liveChannels->lookup(id, &channel) || !channel) {
            try {
                channel = createChannel(id, m_peerChannelListenerId);
            } catch (CS_Exception&) {
                // createChannel has recorded why.
            }
            refused = !channel;
        }
    }
    if (channel && channel->isLoopback())
        channel.reset();
    return channel;
}

CS_RCPtr<CS_BridgeChannel*> CS_Bridge::channelForPeer(int id)
{
    CS_RCPtr<CS_BridgeChannel*> channel = lookupChannel(id);
    if (channel && channel->isLoopback())
        channel.reset();
    return channel;
}
