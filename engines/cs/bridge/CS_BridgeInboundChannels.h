#pragma once
// What the reader of a bridge's batches takes from its bridge: the channel that a message
// names, made when the peer opens it, and the monitor that failures are recorded on. The
// bridge is the one implementation; tests give the reader a fake.

#include "cs/CS_RCPtr.h"

class CS_BridgeChannel;
class CS_ProgramMonitor;

class CS_BridgeInboundChannels {
public:
    // The live channel that a message of the peer names, made when the id is new (refused tells
    // that making it failed); null for ids that name no channel of the peer's.
    virtual CS_RCPtr<CS_BridgeChannel*> channelOpenedByPeer(int id, bool& refused) = 0;
    // The live channel with that id, without making one; null when there is none.
    virtual CS_RCPtr<CS_BridgeChannel*> channelForPeer(int id) = 0;
    // Where the reader records what it notes and what it catches.
    virtual CS_RCPtr<CS_ProgramMonitor*> inboundMonitor() const = 0;

protected:
    ~CS_BridgeInboundChannels() = default;
};
